// Path completion of the command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "driver/command_line.h"
#include "support/run_program.h"

namespace {

// The drive table is read once per process, so the tree is mapped before any test runs.
struct MappedTree : ::testing::Environment {
    // Lives as long as the environment, so the mapped folder is there for all tests of the
    // program.
    TempTree tree;
    void SetUp() override {
        tree.folder("sub/deeper");
        setenv("VXDIR_DRIVES", ("T=" + tree.path()).c_str(), 1);
    }
};
// Registered during static initialisation, so it is in place before the tests start. The framework
// takes ownership and deletes the object; the pointer is kept only to reach the tree.
MappedTree* mapped = static_cast<MappedTree*>(::testing::AddGlobalTestEnvironment(new MappedTree));

}  // namespace

// Relative names start from the current folder, here T:\SUB. Steps above the root stay at the
// root, a final backslash is kept but not added to a folder's name, and a closing point survives,
// so "read." does not become "READ".
TEST(CompletePath, DriveFolderPointsAndCase) {
    // The current folder belongs to the process and stays changed after this test; a test that
    // depends on it has to set it for itself.
    ASSERT_EQ(chdir(mapped->tree.at("sub").c_str()), 0);
    const struct {
        const char* typed;
        const char* full;
    } cases[] = {
        {"", "T:\\SUB\\"},
        {"read.txt", "T:\\SUB\\READ.TXT"},
        {"deeper", "T:\\SUB\\DEEPER"},
        {"deeper\\", "T:\\SUB\\DEEPER\\"},
        {"..", "T:\\"},
        {"..\\other\\*.gif", "T:\\OTHER\\*.GIF"},
        {"\\a\\.\\b\\..\\c", "T:\\A\\C"},
        {"..\\..\\..\\..", "T:\\"},
        {"t:", "T:\\SUB\\"},
        {"t:x.txt", "T:\\SUB\\X.TXT"},
        {"T:\\", "T:\\"},
        {"c:\\tmp", "C:\\TMP"},
        {"read.", "T:\\SUB\\READ."},
    };
    for (const auto& c : cases) EXPECT_EQ(completePath(c.typed), c.full) << c.typed;
}

namespace {

// The options that differ from those of an empty command line, in a fixed
// order, so that a row names only what it changes.
std::string changedOptions(const Options& o, const Screen& screen) {
    // These lines must give what an empty command line gives for the same screen. If that starting
    // point changes in the program, it has to change here, or each row would report differences it
    // did not ask for.
    Options base;
    base.screenRows = screen.rows;
    base.screenCols = screen.cols;
    // 80 columns stay below the limit and 132 lie above it, so the wide terminal's row expects no
    // change.
    base.wideOutput = screen.cols >= 92;
    std::string text;
    // Writes the name when an option was turned on and "no-" with the name when it was turned off,
    // so /D shows as "no-colour".
    const auto flag = [&text](bool now, bool before, const char* name) {
        if (now != before) text += std::string(text.empty() ? "" : " ") + (now ? "" : "no-") + name;
    };
    // Keys and attributes in hexadecimal, as bits; the screen in decimal.
    const auto number = [&text](unsigned now, unsigned before, const char* name, const char* format = "%02X") {
        if (now == before) return;
        char digits[8];
        std::snprintf(digits, sizeof digits, format, now);
        text += std::string(text.empty() ? "" : " ") + name + "=" + digits;
    };
    // Rows are compared as text, so their names must stand in the order of these calls, not in the
    // order typed. An option without a call here can change unnoticed by the rows.
    flag(o.pauseOutput, base.pauseOutput, "pause");
    flag(o.bareOutput, base.bareOutput, "bare");
    flag(o.wideList, base.wideList, "wide-list");
    flag(o.recurseSubdirs, base.recurseSubdirs, "recurse");
    flag(o.colourOutput, base.colourOutput, "colour");
    flag(o.descriptIonOutput, base.descriptIonOutput, "descript.ion");
    flag(o.filesBbsOutput, base.filesBbsOutput, "files.bbs");
    flag(o.traceOutput, base.traceOutput, "trace");
    flag(o.wideOutput, base.wideOutput, "wide-descriptions");
    flag(o.extraTests, base.extraTests, "extra-tests");
    flag(o.realNames, base.realNames, "real-names");
    flag(o.fourDigitYears, base.fourDigitYears, "four-digit-years");
    flag(o.catalogOutput, base.catalogOutput, "catalog");
    flag(o.nulTerminated, base.nulTerminated, "nul");
    flag(o.sortRequested, base.sortRequested, "sort");
    // The first sort letter sets the right-hand digit and the next one the left: /ON gives 02 and
    // /ONT gives 42.
    number(o.sortKeys, base.sortKeys, "keys");
    flag(o.dirsFirst, base.dirsFirst, "dirs-first");
    flag(o.attrFilter, base.attrFilter, "filter");
    // The usual DOS attribute bits apply: 01 read-only, 02 hidden, 08 volume label, 10 directory.
    // Plain /A searches with B7, and an excluded attribute is taken out of it: /A-D leaves A7 and
    // /A:R-H leaves B5.
    number(o.searchAttr, base.searchAttr, "search");
    // The mask holds 08 and the bits that were named, and the value holds those that must be set.
    // For /A:R-H that is 08 + 01 + 02 = 0B with the value 01.
    number(o.attrMask, base.attrMask, "mask");
    number(o.attrValue, base.attrValue, "value");
    number(o.screenRows, base.screenRows, "rows", "%u");
    number(o.screenCols, base.screenCols, "cols", "%u");
    return text;
}

constexpr Screen terminal{25, 80};
// Differs from the terminal in its rows alone, yet /XW widens this one to 96 columns and leaves
// the 25-row screen unchanged.
constexpr Screen redirected{60, 80};
constexpr Screen wideTerminal{50, 132};

}  // namespace

// Each row passes parameters, a DIRCMD text and a screen, and is checked for its outcome first.
// Options and paths count only for a listing, and the message only for an invalid option. A line
// without paths is expected to give a single empty one, not an empty list.
TEST(ReadCommandLine, EachCommandLineGivesItsOptionsOrItsDiagnostic) {
    TempTree& tree = mapped->tree;
    // A real file whose name looks like an option. The row with "-l.gif" expects it as a path
    // because it exists in the current folder.
    tree.file("-l.gif", "GIF89a");
    const std::string folder = tree.at("sub");  // a host path holding "/"
    // Needed for that file to be found, since the earlier test leaves the process in another
    // folder.
    ASSERT_EQ(chdir(tree.path().c_str()), 0);
    using Outcome = CommandLine::Outcome;
    const struct {
        std::vector<std::string> params;
        // Paths from here are used only when the command line names none: with "C:\X /B" and a
        // typed D:, the row keeps /B but lists D: alone.
        std::string dircmd;
        Screen screen;
        Outcome outcome;
        std::string options;  // what changed, or the diagnostic of an invalid option
        std::vector<std::string> paths;
    } cases[] = {
        {{}, "", terminal, CommandLine::list, "", {""}},
        {{"/B", "/S"}, "", terminal, CommandLine::list, "bare recurse", {""}},
        {{"/b/s"}, "", terminal, CommandLine::list, "bare recurse", {""}},
        {{"-b", "-S"}, "", terminal, CommandLine::list, "bare recurse", {""}},
        {{"/BS"}, "", terminal, CommandLine::list, "bare recurse", {""}},
        {{"/W", "/B"}, "", terminal, CommandLine::list, "bare", {""}},
        {{"/W"}, "", terminal, CommandLine::list, "wide-list", {""}},
        {{"/P", "/-P"}, "", terminal, CommandLine::list, "", {""}},
        {{"/D"}, "", terminal, CommandLine::list, "no-colour", {""}},
        {{"/XD"}, "", terminal, CommandLine::list, "no-colour descript.ion", {""}},
        {{"/XF"}, "", terminal, CommandLine::list, "no-colour files.bbs wide-descriptions", {""}},
        {{"/XLYZ"}, "", terminal, CommandLine::list, "real-names four-digit-years nul", {""}},
        {{"/X-L"}, "/XL", terminal, CommandLine::list, "", {""}},
        {{"/-XL"}, "/XL", terminal, CommandLine::list, "", {""}},
        {{"/XJ", "/P", "/W", "/XT"}, "", terminal, CommandLine::list, "no-colour real-names catalog", {""}},
        {{"/XW"}, "", redirected, CommandLine::list, "wide-descriptions cols=96", {""}},
        {{"/XW"}, "", terminal, CommandLine::list, "", {""}},
        {{}, "", wideTerminal, CommandLine::list, "", {""}},
        {{"/ON"}, "", terminal, CommandLine::list, "sort keys=02", {""}},
        {{"/O-D"}, "", terminal, CommandLine::list, "sort keys=05", {""}},
        {{"/O:-S"}, "", terminal, CommandLine::list, "sort keys=07", {""}},
        {{"/OGK"}, "", terminal, CommandLine::list, "sort keys=10 dirs-first", {""}},
        {{"/ONT"}, "", terminal, CommandLine::list, "sort keys=42", {""}},
        {{"/-O"}, "/OS", terminal, CommandLine::list, "", {""}},
        {{"/A"}, "", terminal, CommandLine::list, "search=B7", {""}},
        {{"/AH"}, "", terminal, CommandLine::list, "filter search=B7 mask=0A value=02", {""}},
        {{"/A-D"}, "", terminal, CommandLine::list, "filter search=A7 mask=18", {""}},
        {{"/A:R-H"}, "", terminal, CommandLine::list, "filter search=B5 mask=0B value=01", {""}},
        {{"/-A"}, "/AH", terminal, CommandLine::list, "", {""}},
        // DIRCMD's options come first, and the command line overrides them.
        {{"/-W", "/S"}, "/W /P", terminal, CommandLine::list, "pause recurse", {""}},
        {{}, "\t/B  /XL ", terminal, CommandLine::list, "bare real-names", {""}},
        {{}, "C:\\X /B", terminal, CommandLine::list, "bare", {"C:\\X"}},
        {{"D:"}, "C:\\X /B", terminal, CommandLine::list, "bare", {"D:"}},
        // Paths: after "--", a host path that exists, and slashes that do not all parse.
        {{"--", "/B", "-l.gif"}, "", terminal, CommandLine::list, "", {"/B", "-l.gif"}},
        {{"-l.gif", "/B"}, "", terminal, CommandLine::list, "bare", {"-l.gif"}},
        {{folder}, "", terminal, CommandLine::list, "", {folder}},
        {{"/tmp/none-such"}, "", terminal, CommandLine::list, "", {"/tmp/none-such"}},
        {{"a.txt", "", "b.txt"}, "", terminal, CommandLine::list, "", {"a.txt", "b.txt"}},
        // Help and version end the reading; what comes after them is not read.
        {{"/?"}, "", terminal, CommandLine::help, "", {}},
        {{"-h"}, "", terminal, CommandLine::help, "", {}},
        {{"--help", "/Q"}, "", terminal, CommandLine::help, "", {}},
        {{"/B?"}, "", terminal, CommandLine::help, "", {}},
        {{"--version"}, "", terminal, CommandLine::version, "", {}},
        // An invalid option: its message, the offending character as typed.
        {{"/Q"}, "", terminal, CommandLine::invalid, "Invalid option: Q", {}},
        {{"/B", "-q"}, "", terminal, CommandLine::invalid, "Invalid option: q", {}},
        {{"/Q", "/?"}, "", terminal, CommandLine::invalid, "Invalid option: Q", {}},
        {{"/OX"}, "", terminal, CommandLine::invalid, "Invalid order option: X", {}},
        {{"/AZ"}, "", terminal, CommandLine::invalid, "Invalid attribute option: Z", {}},
        {{"/Xq"}, "", terminal, CommandLine::invalid, "Invalid output format option: q", {}},
        {{"--frobnicate"}, "", terminal, CommandLine::invalid, "Invalid option: --frobnicate", {}},
        {{"/B"}, "/Q", terminal, CommandLine::invalid, "Invalid option: Q", {}},
    };
    for (const auto& c : cases) {
        // Puts the whole input into one text, so that a failing row can be recognised in the
        // output.
        std::string shown = "DIRCMD=\"" + c.dircmd + "\"";
        for (const std::string& p : c.params) shown += " " + p;
        const CommandLine line = readCommandLine(c.params, c.dircmd, c.screen, '/');
        EXPECT_EQ(line.outcome, c.outcome) << shown;
        // For this outcome the options column holds the expected message, which quotes the
        // character in the case it was typed.
        if (c.outcome == CommandLine::invalid) {
            EXPECT_EQ(line.diagnostic, c.options) << shown;
        }
        // Help, version and invalid rows leave options and paths unchecked, so their empty columns
        // promise nothing about them.
        if (c.outcome != CommandLine::list) continue;
        EXPECT_EQ(changedOptions(line.options, c.screen), c.options) << shown;
        EXPECT_EQ(line.paths, c.paths) << shown;
    }
}
