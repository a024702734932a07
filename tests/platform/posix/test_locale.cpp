// Country settings from the locale, the switch character, the command line,
// and output converted from the code page to UTF-8.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform_test.h"

namespace {

class Locale : public PlatformTest {};

void expectCountry(const HostCountry& c, uint16_t dateFormat, char dateSeparator, char timeSeparator,
                   uint8_t timeFormat, char decimal, const std::string& label) {
    EXPECT_EQ(c.dateFormat, dateFormat) << label;
    EXPECT_EQ(c.dateSeparator, dateSeparator) << label;
    EXPECT_EQ(c.timeSeparator, timeSeparator) << label;
    EXPECT_EQ(c.timeFormat, timeFormat) << label;
    EXPECT_EQ(c.decimalSeparator, decimal) << label;
}

TEST_F(Locale, DateOrderSeparatorsAndClockFollowTheFormats) {
    struct Case {
        const char* date;
        const char* time;
        char decimal;
        uint16_t dateFormat;
        char dateSeparator;
        char timeSeparator;
        uint8_t timeFormat;
    };
    const Case cases[] = {
        {"%m/%d/%Y", "%r", '.', 0, '/', ':', 0},          // en_US
        {"%d.%m.%Y", "%T", ',', 1, '.', ':', 1},          // de_DE
        {"%d/%m/%y", "%H:%M:%S", '.', 1, '/', ':', 1},    // en_GB
        {"%Y-%m-%d", "%H.%M.%S", ',', 2, '-', '.', 1},    // fi_FI style
        {"%F", "%R", '.', 2, '-', ':', 1},
        {"%D", "%I:%M:%S %p", '.', 0, '/', ':', 0},
        {"%e/%-m/%Y", "%l:%M %p", '.', 1, '/', ':', 0},
        {"%Ey.%Om.%Od", "%OH:%OM", '.', 2, '.', ':', 1},
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "%H\xe6\x99\x82%M", '.', 2, '-', ':', 1},  // ja_JP
        {"", "", '.', 0, '-', ':', 0},
        {"%d%m", "%H", '.', 0, '-', ':', 1},
    };
    for (const Case& c : cases)
        expectCountry(countryFromFormats(c.date, c.time, c.decimal), c.dateFormat, c.dateSeparator, c.timeSeparator,
                      c.timeFormat, c.decimal, std::string(c.date) + " " + c.time);
}

// A POSIX host has no DOS code page of its own.
TEST_F(Locale, WithoutAChoiceTheCodePageIs437) {
    env.set("VXDIR_CODEPAGE", "");
    EXPECT_EQ(hostCodePage(), 437);
}

TEST_F(Locale, TheCLocaleIsTheUnitedStatesRecord) {
    for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
        env.set("LC_ALL", name);
        HostCountry country;
        ASSERT_TRUE(readHostCountry(country));
        expectCountry(country, 0, '-', ':', 0, '.', name);
    }
}

// A German locale in a character set built for the test, since machines
// seldom have one.
std::string buildGermanLocale(const std::string& folder, const std::string& charset = "UTF-8") {
    const std::string name = "de_DE." + charset;
    const std::string command = "localedef -i de_DE -f " + charset + " '" + folder + "/" + name + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || !std::filesystem::exists(folder + "/" + name)) return {};
    return folder;
}

TEST_F(Locale, AUtf8LocaleGivesItsCountryAndConvertedOutput) {
    TempTree locales;
    REQUIRE_TOOLS("localedef", "/usr/share/i18n/locales/de_DE");
    const std::string path = buildGermanLocale(locales.path());
    ASSERT_FALSE(path.empty()) << "localedef could not build de_DE.UTF-8";
    env.set("LOCPATH", path);
    env.set("LC_ALL", "de_DE.UTF-8");
    HostCountry country;
    ASSERT_TRUE(readHostCountry(country));
    expectCountry(country, 1, '.', ':', 1, ',', "de_DE.UTF-8");
    EXPECT_TRUE(localeIsUtf8());
    // Reading the locale leaves the program's own formatting alone.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2.5");
}

// What writeOutput and flushOutput send to standard output.
std::string standardOutputOf(const std::string& text) {
    fflush(stdout);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "<pipe failed>";
    const int saved = dup(STDOUT_FILENO);
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[1]);
    writeOutput(text);
    flushOutput();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    return out;
}

TEST_F(Locale, OutputIsInTheLocalesCharacterSetAndNeverHoldsC1Controls) {
    struct Case {
        const char* locale;
        const char* codePage;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"C.UTF-8", "437", "CAF\x90 \x82t\xe9 \xb3\xc4\xda\r\n", "CAF\xc3\x89 \xc3\xa9t\xce\x98 \xe2\x94\x82\xe2\x94\x80\xe2\x94\x8c\r\n"},
        {"C.UTF-8", "850", "\x9b\x9d \xb5\xd5 \xe9", "\xc3\xb8\xc3\x98 \xc3\x81\xc4\xb1 \xc3\x9a"},
        {"C.UTF-8", "437", "plain ASCII\r\n", "plain ASCII\r\n"},
        // A line is looked at eight bytes at a time: one high byte further on, or in the last few, counts too.
        {"C.UTF-8", "437", "sixteen bytes on\x82 and more", "sixteen bytes on\xc3\xa9 and more"},
        {"C.UTF-8", "437", "ten bytes\x82", "ten bytes\xc3\xa9"},
        // Outside ASCII the C locale has no characters; 9Bh alone would be CSI.
        {"C", "437", "CAF\x90 \x82\x9b[2J\r\n", "CAF? ??[2J\r\n"},
        {"C", "437", "eight by\x9b[2J", "eight by?[2J"},
        {"POSIX", "850", "\x9b\x9d", "??"},
    };
    for (const Case& c : cases) {
        env.set("LC_ALL", c.locale);
        env.set("VXDIR_CODEPAGE", c.codePage);
        EXPECT_EQ(standardOutputOf(c.in), c.out) << c.locale << " " << c.codePage;
    }
}

TEST_F(Locale, ALatin1LocaleGetsLatin1AndQuestionMarksForTheRest) {
    REQUIRE_TOOLS("localedef", "/usr/share/i18n/locales/de_DE", "/usr/share/i18n/charmaps/ISO-8859-1.gz");
    // The case table comes from C.UTF-8 once per run, before any LOCPATH of a
    // test: the C library keeps what it allocates for a LOCPATH search.
    upperCaseHighChar(0x81);
    TempTree locales;
    const std::string path = buildGermanLocale(locales.path(), "ISO-8859-1");
    ASSERT_FALSE(path.empty()) << "localedef could not build de_DE.ISO-8859-1";
    env.set("LOCPATH", path);
    env.set("LC_ALL", "de_DE.ISO-8859-1");
    env.set("VXDIR_CODEPAGE", "437");
    // E acute, e acute and the cent sign (9Bh) are in Latin-1; box drawing is not.
    EXPECT_EQ(standardOutputOf("CAF\x90 \x82 \x9b \xb3\xc4\r\n"), "CAF\xc9 \xe9 \xa2 ??\r\n");
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
    for (char c : standardOutputOf(all)) {
        const auto b = static_cast<uint8_t>(c);
        EXPECT_FALSE(b >= 0x80 && b <= 0x9F) << "byte " << static_cast<int>(b);
    }
}

TEST_F(Locale, AllHighBytesOfEveryCodePageHaveAUtf8Form) {
    env.set("LC_ALL", "C.UTF-8");
    for (const char* cp : {"437", "850", "852", "857", "860", "861", "862", "863", "864", "865"}) {
        env.set("VXDIR_CODEPAGE", cp);
        std::string all;
        for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
        std::string back;
        const std::string out = standardOutputOf(all);
        // Every defined byte goes to UTF-8 and back unchanged; undefined ones show as "?".
        std::string utf8;
        size_t undefined = 0;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string one(1, static_cast<char>(b));
            if (!codePageToUtf8(one, utf8)) {
                ++undefined;
                continue;
            }
            EXPECT_TRUE(utf8ToCodePage(utf8, back) && back == one) << cp << " byte " << b;
        }
        EXPECT_LT(undefined, 16u) << cp;
        EXPECT_GE(out.size(), 2 * (128 - undefined)) << cp;
    }
}

TEST_F(Locale, EachArgumentIsOneParameterAndTypedTextComesInTheCodePage) {
    tree.folder("with blank");
    std::string a0 = "vxdir", a1 = "/S  *.TXT", a2 = "caf\xc3\xa9", a3 = tree.at("with blank"), a4 = "tab\there";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    EXPECT_EQ(commandParameters(5, argv), (std::vector<std::string>{a1, a2, a3, a4}));
    env.set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(typedInCodePage("caf\xc3\xa9"), "caf\x82");
    EXPECT_EQ(typedInCodePage("\xe2\x82\xac"), "\xe2\x82\xac");  // no euro sign in 437
    env.set("LC_ALL", "C");
    EXPECT_EQ(typedInCodePage("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST_F(Locale, SwitchCharacterAndEnvironmentValues) {
    char c = 0;
    env.set("SWITCHAR", "");
    ASSERT_TRUE(hostSwitchChar(c));
    EXPECT_EQ(c, '/');
    env.set("SWITCHAR", "-x");
    ASSERT_TRUE(hostSwitchChar(c));
    EXPECT_EQ(c, '-');
    env.set("VXDIR_TEST_LONG", std::string(300, 'v'));
    EXPECT_EQ(environmentValue("VXDIR_TEST_LONG"), std::string(255, 'v'));
    env.set("VXDIR_TEST_LONG", "");
    EXPECT_EQ(environmentValue("VXDIR_TEST_LONG"), "");
}

}  // namespace
