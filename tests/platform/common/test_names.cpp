// 8.3 names and aliases of host names, DOS wildcards, code-page case.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_variables.h"
#include "platform/common/layer.h"

namespace {

// dosNames[i] is the name expected for hostNames[i]. The names of one case share a folder, so they
// compete for the same aliases. codePage comes last so that most cases can leave it out.
struct NameCase {
    const char* label;
    std::vector<std::string> hostNames;  // in byte order
    std::vector<std::string> dosNames;
    const char* codePage = "437";
};

class Names : public ::testing::Test {
protected:
    // Pins the code page so that a value in the caller's environment cannot change the results;
    // env puts the old value back when the fixture is destroyed.
    void SetUp() override { env.set("VXDIR_CODEPAGE", "437"); }

    HostVariables env;
};

TEST_F(Names, HostNamesBecomeUpperCaseShortNamesOrNumberedAliases) {
    // An alias drops blanks and all points but the last, turns refused characters into _, and cuts
    // the base to make room for the number: x[1];y=2,z becomes X_1__Y_2_Z and then X_1__Y~1. A
    // valid character missing from the code page gives one _, while invalid UTF-8 gives one for
    // each byte. Literals are split after a hex escape because a following letter such as b would
    // be read as part of it.
    const NameCase cases[] = {
        {"valid names are upper-cased", {"A", "README.TXT", "a.b", "readme.md", "x_y-z!.{}~"},
         {"A", "README.TXT", "A.B", "README.MD", "X_Y-Z!.{}~"}},
        {"eight and three is the most", {"12345678.123", "123456789", "abc.defg"}, {"12345678.123", "123456~1", "ABC~1.DEF"}},
        {"several points keep the last as extension", {"a.b.c", "x.tar.gz"}, {"AB~1.C", "XTAR~1.GZ"}},
        {"blanks are dropped, refused characters become _",
         {"a+b.txt", "my file.txt", "x[1];y=2,z"}, {"A_B~1.TXT", "MYFILE~1.TXT", "X_1__Y~1"}},
        {"leading and trailing points", {".bashrc", ".config.json", "README.", "..."}, {"BASHRC~1", "CONFIG~1.JSO", "README~1", "_~1"}},
        {"control characters never reach an alias", {"a\x01" "b", "tab\there.\x7f" "x"}, {"A_B~1", "TAB_HE~1._X"}},
        {"the first of names equal but for case keeps it", {"README.TXT", "ReadMe.txt", "readme.txt"},
         {"README.TXT", "README~1.TXT", "README~2.TXT"}},
        {"an alias skips a name already in the folder", {"LONGFI~1.HTM", "longfile.html"}, {"LONGFI~1.HTM", "LONGFI~2.HTM"}},
        {"aliases are numbered in byte order", {"Long file A.html", "Long file B.html", "long file a.html"},
         {"LONGFI~1.HTM", "LONGFI~2.HTM", "LONGFI~3.HTM"}},
        {"UTF-8 in the code page is a valid name", {"caf\xc3\xa9.txt", "\xc3\xbc" "ber"}, {"CAF\x90.TXT", "\x9a" "BER"}},
        {"characters missing from the code page give aliases", {"\xce\xbb.txt", "\xe2\x82\xac" "uro"}, {"_~1.TXT", "_URO~1"}},
        {"invalid UTF-8 gives aliases", {"\xc3(", "\xed\xa0\x80" "x", "\xff.txt"}, {"_(~1", "___X~1", "_~1.TXT"}},
        {"an overlong encoding is invalid", {"\xc0\xae" "x"}, {"__X~1"}},
        {"code page 850 has other letters", {"\xc3\xa0", "\xc3\xb8.txt"}, {"\xb7", "\x9d.TXT"}, "850"},
        {"the same name under 437 has no such letter", {"\xc3\xb8.txt"}, {"_~1.TXT"}, "437"},
    };
    for (const NameCase& c : cases) {
        // Set for every case, or the 850 of one case would carry over into the next.
        env.set("VXDIR_CODEPAGE", c.codePage);
        EXPECT_EQ(dosNamesOf(c.hostNames), c.dosNames) << c.label;
    }
}

// A volume's own 8.3 names stand; an alias or a valid name that would take
// one moves on to the next free name.
TEST_F(Names, TheNamesAVolumeKeepsStandAndNoOtherTakesThem) {
    const std::vector<std::string> hostNames = {"Long file A.html", "Long file B.html", "longfi~1.htm", "x.txt"};
    const std::vector<std::string> volumeNames = {"LONGFI~2.HTM", "", "", "LONGFI~1.HTM"};
    // Numbers 1 and 2 belong to x.txt and Long file A.html, although x.txt comes last in the list.
    // Long file B.html therefore gets 3, and longfi~1.htm, valid as it stands, finds its name
    // taken and moves on to 4.
    EXPECT_EQ(dosNamesOf(hostNames, volumeNames),
              (std::vector<std::string>{"LONGFI~2.HTM", "LONGFI~3.HTM", "LONGFI~4.HTM", "LONGFI~1.HTM"}));
}

TEST_F(Names, ManySimilarLongNamesShortenTheBaseForLongerNumbers) {
    std::vector<std::string> hostNames;
    // Four-digit numbers from 1000 to 1119 keep the list in byte order, so the name at index i
    // gets alias number i + 1.
    for (int i = 0; i < 120; ++i) hostNames.push_back("picture-" + std::to_string(1000 + i) + ".jpeg");
    const std::vector<std::string> dos = dosNamesOf(hostNames);
    EXPECT_EQ(dos[0], "PICTUR~1.JPE");
    EXPECT_EQ(dos[8], "PICTUR~9.JPE");
    // Base, tilde and number share eight characters: six letters remain for ~9, five for ~10 and
    // four for ~100.
    EXPECT_EQ(dos[9], "PICTU~10.JPE");
    EXPECT_EQ(dos[99], "PICT~100.JPE");
    std::vector<std::string> sorted = dos;
    std::sort(sorted.begin(), sorted.end());
    // Sorting brings equal names together, so comparing neighbours is enough to find a duplicate.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "aliases must be unique";
    // Twelve is eight for the base, one for the point and three for the extension.
    for (const std::string& name : dos) EXPECT_LE(name.size(), 12u) << name;
}

TEST_F(Names, WildcardsMatchTheElevenCharacterForm) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Both sides are laid out as eight plus three characters filled up with blanks, and ? also
    // accepts a blank, so READ?.TXT matches READ.TXT. A * fills the rest of its field with ?, so
    // the D in R*D.TXT has no effect and RXXX.TXT matches. A pattern without a point leaves the
    // extension blank, which is why * refuses README.TXT.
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

TEST_F(Names, HighCharactersUpperCaseWithinTheCodePage) {
    struct Case {
        const char* codePage;
        uint8_t lower;
        uint8_t upper;
    };
    // A letter whose capital is absent from the page stays as it is, and the answer need not be a
    // high character: dotless i in 850 becomes plain I.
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
        // The cast to int prints the code as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(upperCaseHighChar(c.lower), c.upper) << c.codePage << " " << int(c.lower);
    }
}

TEST_F(Names, CodePageIsOneOfTheTenElse437) {
    // The whole value has to be a plain decimal number: a trailing letter or a plus sign falls
    // back to 437, but a leading zero does no harm.
    const std::pair<const char*, uint16_t> cases[] = {
        {"850", 850}, {"865", 865}, {"864", 864}, {"1252", 437}, {"850x", 437}, {"+850", 437}, {"0850", 850},
    };
    for (const auto& [value, expected] : cases) {
        env.set("VXDIR_CODEPAGE", value);
        EXPECT_EQ(hostCodePage(), expected) << "VXDIR_CODEPAGE=" << value;
    }
}

}  // namespace
