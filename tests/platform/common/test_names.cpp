// 8.3 names and aliases of host names, DOS wildcards, code-page case.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_variables.h"
#include "platform/common/layer.h"

namespace {

// Runs the naming functions on tables of host names, patterns and code-page bytes and compares
// what comes back by position or row by row. Where no fixed answer can be written down, the alias
// tests compare results of the same function: one folder against a larger one, or a name alone
// against a name with rivals. The code page decides which letters are valid and how they
// upper-case, so it is set through the environment before the function under test is called. Lists
// of host names go in sorted by bytes, since that order settles who gets a disputed name.
struct NameCase {
    const char* label;
    std::vector<std::string> hostNames;  // in byte order
    std::vector<std::string> dosNames;
    const char* codePage = "437";
};

class Names : public ::testing::Test {
protected:
    // Pins the code page before each test body, so a setting of the host cannot change which high
    // characters count as valid. Tests that need another page set it again themselves.
    void SetUp() override { env.set("VXDIR_CODEPAGE", "437"); }

    // Lives as long as the fixture object, which gtest builds anew for each test, so a page set by
    // one test does not reach the next.
    HostVariables env;
};

// An expected name where "#" stands for any hexadecimal digit: the digits
// of an alias are a hash of the host name, the rest is the name's own.
bool likeAlias(const std::string& expected, const std::string& actual) {
    // Equal lengths are settled first, which lets the loop index both strings with one counter.
    if (expected.size() != actual.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        const char a = actual[i];
        // A "#" accepts 0-9 and capital A-F, so "12####~1" fits "123A4F~1" but not "123a4f~1". Any
        // other expected character must be equal byte for byte.
        if (expected[i] == '#' ? !((a >= '0' && a <= '9') || (a >= 'A' && a <= 'F')) : expected[i] != a) return false;
    }
    return true;
}

// The label goes into every message, because the cases share one loop and a line number alone
// would not tell which of them failed.
void expectNames(const std::vector<std::string>& actual, const std::vector<std::string>& expected, const char* label) {
    // A fatal failure leaves this helper but not the caller, so a wrong count skips the indexing
    // below and the next case still runs.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(likeAlias(expected[i], actual[i])) << label << ": " << actual[i] << " is not " << expected[i];
}

TEST_F(Names, HostNamesBecomeUpperCaseShortNamesOrHashedAliases) {
    // An alias has up to two characters of the name, four hash digits, "~" with a number, and up
    // to three characters of extension. "abc.defg" has one letter too many in its extension and
    // becomes AB####~1.DEF; "a.b.c" loses its inner point and becomes AB####~1.C.
    const NameCase cases[] = {
        {"valid names are upper-cased", {"A", "README.TXT", "a.b", "readme.md", "x_y-z!.{}~"},
         {"A", "README.TXT", "A.B", "README.MD", "X_Y-Z!.{}~"}},
        {"eight and three is the most", {"12345678.123", "123456789", "abc.defg"}, {"12345678.123", "12####~1", "AB####~1.DEF"}},
        {"several points keep the last as extension", {"a.b.c", "x.tar.gz"}, {"AB####~1.C", "XT####~1.GZ"}},
        {"blanks are dropped, refused characters become _",
         {"a+b.txt", "my file.txt", "x[1];y=2,z"}, {"A_####~1.TXT", "MY####~1.TXT", "X_####~1"}},
        {"leading and trailing points", {".bashrc", ".config.json", "README.", "..."}, {"BA####~1", "CO####~1.JSO", "RE####~1", "_####~1"}},
        {"control characters never reach an alias", {"a\x01" "b", "tab\there.\x7f" "x"}, {"A_####~1", "TA####~1._X"}},
        {"the upper-case name keeps it, then the lower-case one", {"README.TXT", "ReadMe.txt", "readme.txt"},
         {"README.TXT", "RE####~1.TXT", "RE####~1.TXT"}},
        {"the lower-case name comes before other case forms", {"ReadMe.txt", "readme.txt"}, {"RE####~1.TXT", "README.TXT"}},
        {"the first of other case forms keeps it", {"ReadMe.txt", "Readme.txt"}, {"README.TXT", "RE####~1.TXT"}},
        {"UTF-8 in the code page is a valid name", {"caf\xc3\xa9.txt", "\xc3\xbc" "ber"}, {"CAF\x90.TXT", "\x9a" "BER"}},
        {"characters missing from the code page give aliases", {"\xce\xbb.txt", "\xe2\x82\xac" "uro"}, {"_####~1.TXT", "_U####~1"}},
        {"invalid UTF-8 gives aliases", {"\xc3(", "\xed\xa0\x80" "x", "\xff.txt"}, {"_(####~1", "__####~1", "_####~1.TXT"}},
        {"an overlong encoding is invalid", {"\xc0\xae" "x"}, {"__####~1"}},
        {"code page 850 has other letters", {"\xc3\xa0", "\xc3\xb8.txt"}, {"\xb7", "\x9d.TXT"}, "850"},
        {"the same name under 437 has no such letter", {"\xc3\xb8.txt"}, {"_####~1.TXT"}, "437"},
    };
    for (const NameCase& c : cases) {
        // Set for every case, so the row for page 850 leaves nothing behind: o slash is a valid
        // letter there, and the row after it expects an alias under 437.
        env.set("VXDIR_CODEPAGE", c.codePage);
        expectNames(dosNamesOf(c.hostNames), c.dosNames, c.label);
    }
}

// The alias of a name is the same whatever else the folder holds: adding or
// removing names changes none but where two names would make the same alias.
TEST_F(Names, AnAliasStaysWhenOtherNamesComeAndGo) {
    const std::vector<std::string> alone = {"report_final.txt"};
    const std::vector<std::string> withDraft = {"report_draft.txt", "report_final.txt"};
    // The same host name stands at index 1 in the pair and at index 0 alone.
    EXPECT_EQ(dosNamesOf(withDraft)[1], dosNamesOf(alone)[0]);
    // Both names give RE and .TXT, so the hash digits or the number have to tell them apart.
    EXPECT_NE(dosNamesOf(withDraft)[0], dosNamesOf(withDraft)[1]);
    std::vector<std::string> many;
    // All 300 names begin with "Ho" and share an extension, so their aliases differ in hash and
    // number alone. Four hexadecimal digits give 65536 values for 44850 pairs of names; an evenly
    // spread hash may well make two of them meet.
    for (int i = 0; i < 300; ++i) many.push_back("Holiday photo " + std::to_string(1000 + i) + ".jpeg");
    std::sort(many.begin(), many.end());
    const std::vector<std::string> all = dosNamesOf(many);
    std::vector<std::string> fewer = many;
    fewer.erase(fewer.begin() + 7);
    const std::vector<std::string> after = dosNamesOf(fewer);
    size_t changed = 0;
    // The index k runs over the shortened list. It stands still when i passes the removed name, so
    // from i = 8 on k is one behind and both still point to the same host name.
    for (size_t i = 0, k = 0; i < many.size(); ++i) {
        if (i == 7) continue;
        if (after[k++] != all[i]) ++changed;
    }
    // Only a name that shared its alias with the one removed may move.
    EXPECT_LE(changed, 1u);
}

// Two names whose aliases would be the same are numbered in byte order,
// and a name of the folder or of the volume is never taken.
TEST_F(Names, NamesSharingAnAliasAreNumberedAndTakenNamesSkipped) {
    // Searches for two names whose aliases agree when each is alone in its folder, so the test
    // does not depend on particular hash values. The outer loop ends at the first pair found.
    std::vector<std::string> single;
    std::string first, second;
    for (int i = 0; i < 20000 && second.empty(); ++i) {
        const std::string name = "file number " + std::to_string(i) + ".txt";
        const std::string alias = dosNamesOf(std::vector<std::string>{name}).front();
        for (const std::string& seen : single)
            if (dosNamesOf(std::vector<std::string>{seen}).front() == alias) first = seen, second = name;
        // Keeping 400 names bounds the work per candidate. Later names are still compared with
        // these, which gives millions of pairs against 65536 hash values.
        if (single.size() < 400) single.push_back(name);
    }
    ASSERT_FALSE(second.empty()) << "no two names of the same alias found";
    std::vector<std::string> pair = {first, second};
    // Order of discovery is not byte order: "file number 10.txt" is found after "file number
    // 9.txt" but sorts before it.
    std::sort(pair.begin(), pair.end());
    const std::string alias = dosNamesOf(std::vector<std::string>{pair[0]}).front();
    // Replaces the number between "~" and the point, so FI12AB~1.TXT would become FI12AB~2.TXT.
    const std::string numbered = alias.substr(0, alias.find('~')) + "~2" + alias.substr(alias.find('.'));
    EXPECT_EQ(dosNamesOf(pair), (std::vector<std::string>{alias, numbered}));
    // A plain name equal to the alias, of the folder or kept by the volume, stands.
    EXPECT_EQ(dosNamesOf(std::vector<std::string>{alias, pair[0]}), (std::vector<std::string>{alias, numbered}));
    // The second list runs parallel to the host names and holds the name the volume keeps for
    // each, empty for none. Here "x" already owns the alias, so the first name has to move to ~2
    // although it comes earlier.
    EXPECT_EQ(dosNamesOf(std::vector<std::string>{pair[0], "x"}, {"", alias}), (std::vector<std::string>{numbered, alias}));
}

TEST_F(Names, NumbersOfTwoDigitsShortenTheBase) {
    const std::string name = "long file name.html";
    const std::string alias = dosNamesOf(std::vector<std::string>{name}).front();  // XX####~1.HTM
    std::vector<std::string> hostNames = {name};
    // The long name has no kept name, so it is the one that needs a new alias.
    std::vector<std::string> volumeNames = {""};
    // Nine other files occupy ~1 to ~9 on the same six-character base, which leaves 10 as the
    // first free number.
    for (int n = 1; n <= 9; ++n) {
        hostNames.push_back("v" + std::to_string(n));
        volumeNames.push_back(alias.substr(0, 6) + "~" + std::to_string(n) + ".HTM");
    }
    // "~10" takes three of the eight places, so the base falls from six characters to five and
    // loses its last hash digit.
    EXPECT_EQ(dosNamesOf(hostNames, volumeNames).front(), alias.substr(0, 5) + "~10.HTM");
}

TEST_F(Names, WildcardsMatchTheElevenCharacterForm) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Name and extension are compared as fields of eight and three, padded with blanks. A "?" also
    // accepts a blank, so READ?.TXT finds READ.TXT. A "*" fills the rest of its field, so the D in
    // R*D.TXT counts for nothing and RXXX.TXT matches. A lone "*" leaves the extension blank and
    // refuses README.TXT.
    const Case cases[] = {
        {"*.*", "README.TXT", true},   {"*.*", "README", true},     {"*.*", ".", true},
        {"*.*", "..", true},           {"READ.*", "READ", true},    {"READ.*", "READ.TXT", true},
        {"READ.*", "READER.TXT", false}, {"READ.", "READ", true},   {"READ.", "READ.TXT", false},
        {"READ", "READ", true},        {"READ", "READ.TXT", false}, {"R?AD.TXT", "READ.TXT", true},
        {"READ?.TXT", "READ.TXT", true}, {"READ?.TXT", "READS.TXT", true}, {"READ?.TXT", "READSS.TXT", false},
        {"*.T?", "A.T", true},         {"*.T?", "A.TX", true},      {"*.T?", "A.TXT", false},
        {"*.TXT", "A.TXT", true},      {"*.TXT", "A.TX", false},    {"R*D.TXT", "RXXX.TXT", true},
        {"*", "README", true},         {"*", "README.TXT", false},  {"read.txt", "READ.TXT", true},
        {"????????.???", "ABCDEFGH.IJK", true}, {"?", "..", false}, {"??", "..", true},
        {"", "README", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

TEST_F(Names, TypedPatternsMatchWholeNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Here "*" spans points and the text after it counts: "*.tar" refuses stuff.tar.gz, and
    // "a*b*c" needs the final c. A "?" takes one character, not one byte, so it covers the two
    // bytes of e acute. A closing ".*" or "." still accepts a name without a point.
    const Case cases[] = {
        {"tone.*", "tone.flac", true},        {"tone.*", "tone", true},          {"tone.*", "tones.flac", false},
        {"*.webp", "clip.webm", false},       {"*.webp", "pic.webp", true},      {"*.tar.gz", "stuff.tar.gz", true},
        {"*.tar.gz", "stuff.tar", false},     {"*.tar", "stuff.tar.gz", false},  {"*", "a.b.c", true},
        {"*.*", "README", true},              {"READ.", "READ", true},           {"READ.", "READ.ME", false},
        {"TONE.FLAC", "tone.flac", true},     {"t?ne.*", "tune.mp3", true},      {"?", "\xc3\xa9", true},
        {"??", "\xc3\xa9", false},            {"*report*", "old report 2.txt", true},
        {"a*b*c", "aXbYc", true},             {"a*b*c", "aXbY", false},          {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesTyped(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

TEST_F(Names, HighCharactersUpperCaseWithinTheCodePage) {
    struct Case {
        const char* codePage;
        uint8_t lower;
        uint8_t upper;
    };
    // A letter whose capital the page lacks comes back unchanged. The capital may also lie below
    // 0x80, as for dotless i in 850.
    const Case cases[] = {
        {"437", 0x82, 0x90},  // e acute
        {"437", 0x81, 0x9A},  // u diaeresis
        {"437", 0x85, 0x85},  // a grave: 437 has no capital
        {"437", 0xE1, 0xE1},  // sharp s has no one-letter capital
        {"437", 0x90, 0x90},  // already capital
        {"850", 0x85, 0xB7},  // a grave
        {"850", 0x9B, 0x9D},  // o slash
        {"850", 0xD5, 'I'},   // dotless i
    };
    for (const Case& c : cases) {
        env.set("VXDIR_CODEPAGE", c.codePage);
        // The cast prints the byte as a number; a stream would write a uint8_t as a character.
        EXPECT_EQ(upperCaseHighChar(c.lower), c.upper) << c.codePage << " " << int(c.lower);
    }
}

TEST_F(Names, CodePageIsOneOfTheTenElse437) {
    // The whole value has to be digits, so "850x" and "+850" are refused while the leading zero of
    // "0850" does no harm. A refused value gives 437, not the page of the row before.
    const std::pair<const char*, uint16_t> cases[] = {
        {"850", 850}, {"865", 865}, {"864", 864}, {"1252", 437}, {"850x", 437}, {"+850", 437}, {"0850", 850},
    };
    for (const auto& [value, expected] : cases) {
        env.set("VXDIR_CODEPAGE", value);
        EXPECT_EQ(hostCodePage(), expected) << "VXDIR_CODEPAGE=" << value;
    }
}

}  // namespace
