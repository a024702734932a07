// Real names (/XL) on a terminal: no byte of a name reaches a terminal as a
// control. In a locale that is not UTF-8 a UTF-8 name's continuation bytes
// 9Bh, 9Dh and 9Ch would be CSI, OSC and ST to a terminal that honours 8-bit
// controls; in any locale the bidirectional controls reorder the line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

bool holdsC1Byte(const std::string& out) {
    for (char c : out)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return true;
    return false;
}

class TerminalNames : public ::testing::Test {
protected:
    void SetUp() override {
        // U+00DB, U+201D, U+015C: continuation bytes 9Bh, 9Dh, 9Ch; U+202E reverses what follows.
        for (const char* name : {"c\xC3\x9B.gif", "q\xE2\x80\x9D.gif", "s\xC5\x9C.gif", "r\xE2\x80\xAE" "fig.txt"})
            tree.file(name, "");
    }
    TempTree tree;
};

}  // namespace

TEST_F(TerminalNames, ATerminalGetsQuestionMarksWhereItsLocaleCouldTakeAControl) {
    const struct {
        const char* locale;
        std::string screen;
    } cases[] = {
        {"C", "c?.gif\nq?.gif\nr?fig.txt\ns?.gif\n"},
        {"C.UTF-8", "c\xC3\x9B.gif\nq\xE2\x80\x9D.gif\nr?fig.txt\ns\xC5\x9C.gif\n"},
    };
    for (const auto& c : cases) {
        PtyResult r = runInPty({"/B", "/XL", "/D"}, tree.path(), {{"LC_ALL", c.locale}});
        EXPECT_EQ(r.code, 0) << c.locale;
        EXPECT_EQ(r.out, c.screen) << c.locale;
    }
    PtyResult plain = runInPty({"/XL", "/D"}, tree.path(), {{"LC_ALL", "C"}});
    EXPECT_FALSE(holdsC1Byte(plain.out)) << plain.out;
    EXPECT_NE(plain.out.find(" q?.gif\n"), std::string::npos) << plain.out;
}

TEST_F(TerminalNames, ALatin1TerminalGetsTheNamesItsSetHolds) {
    REQUIRE_TOOLS("localedef", "/usr/share/i18n/locales/de_DE", "/usr/share/i18n/charmaps/ISO-8859-1.gz");
    TempTree locales;
    const int status = std::system(("localedef -i de_DE -f ISO-8859-1 " + shellQuoted(locales.at("de_DE.ISO-8859-1")) +
                                    " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status) && std::filesystem::exists(locales.at("de_DE.ISO-8859-1")));
    // The C library keeps what it allocates for a LOCPATH search, which LeakSanitizer would report.
    PtyResult r = runInPty({"/B", "/XL", "/D"}, tree.path(),
                           {{"LC_ALL", "de_DE.ISO-8859-1"}, {"LOCPATH", locales.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    // U+00DB is DBh in Latin-1; the rest is not in the set.
    EXPECT_EQ(r.out, "c\xDB.gif\nq?.gif\nr?fig.txt\ns?.gif\n");
}

TEST_F(TerminalNames, AFileOrAPipeGetsTheNamesOwnBytes) {
    RunResult r = runVxdir({"/B", "/XL"}, tree.path());
    EXPECT_EQ(r.out, "c\xC3\x9B.gif\nq\xE2\x80\x9D.gif\nr\xE2\x80\xAE" "fig.txt\ns\xC5\x9C.gif\n");
}
