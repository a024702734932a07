// The listing formats, options and the tree walk, as a user sees them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

// Plain text files carry the text type with an empty description (22 columns, 34 when wide).
const std::string textInfo = " PTXT" + std::string(22, ' ');
const std::string wideTextInfo = " PTXT" + std::string(34, ' ');

// Expected text as run() returns it, after maskVolatile: XXXX-XXXX here and "N bytes free" in the
// totals stand where real output varies.
const std::string header =
    " Volume in drive T has no label\n"
    " Volume serial number is XXXX-XXXX\n";

// The rows for the files SetUp makes, in listing order. Their sizes 1234 + 5 + 1 + 2 + 3 give the
// 1245 bytes in the totals; SUB counts as the sixth entry but adds no bytes. A file added to the
// root in SetUp changes this text and the totals.
const std::string rootLines =
    "LONGNAME TXT     1234  03-07-95   1:45p" + textInfo + "\n"
    "MAKEFILE            5  03-07-95   1:45p\n"
    "READ                1  03-07-95   1:45p\n"
    "READ     TXT        2  03-07-95   1:45p" + textInfo + "\n"
    "RO       DAT        3  03-07-95   1:45p\n"
    "SUB          <DIR>     03-07-95   1:45p\n";

// GoogleTest builds a new fixture object for each test, so every test starts from its own fresh
// tree and may change it freely.
class ListingTree : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("LONGNAME.TXT", std::string(1234, 'x'));
        tree.file("MAKEFILE", "all:\n");
        tree.file("READ", "r");
        tree.file("READ.TXT", "rt");
        tree.file("RO.DAT", "ro!");
        // The /AR case expects this file alone, and /A-R expects it gone, so no other entry may
        // lose its write permission.
        chmod(tree.at("RO.DAT").c_str(), 0444);
        tree.file("SUB/A.TXT", std::string(10, 'a'));
        tree.file("SUB/INNER/B.TXT", std::string(20, 'b'));
        // Creating an entry updates the modification time of the folder that holds it. The folders
        // are therefore touched after the last file is made; earlier, their rows would show the
        // current time and not the expected one.
        tree.touch("SUB/INNER");
        tree.touch("SUB");
        tree.touch("");
    }
    // Only standard output is masked; the exit code and standard error come back as they were.
    // Tests that call runVxdir directly must keep their expectations clear of the serial number
    // and the free space.
    RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        RunResult r = runVxdir(args, tree.path(), env);
        r.out = maskVolatile(r.out);
        return r;
    }
    TempTree tree;
};

struct Case {
    std::vector<std::string> args;
    std::string out;
};

}  // namespace

TEST_F(ListingTree, FormatsAndPatterns) {
    // The expected texts fix some rules that are easy to miss. A name without a dot matches any
    // extension (READ becomes READ.*), while READ. matches only the file that has none. /B wins
    // over /W and /XD. The . and .. rows count as entries, so SUB has 4. /W pads names to 16
    // columns, five to a line, and /XW fits all six on one. Several /A options narrow together:
    // /A-D /A-R leaves 6 - 2 = 4 files and 1245 - 3 = 1242 bytes.
    const Case cases[] = {
        {{}, header + " Directory of T:\\*.*\n" + rootLines + "    6 file(s), 1245 bytes, N bytes free\n"},
        {{"SUB"},
         header +
             " Directory of T:\\SUB\\*.*\n"
             ".            <DIR>     03-07-95   1:45p\n"
             "..           <DIR>     03-07-95   1:45p\n"
             "A        TXT       10  03-07-95   1:45p" + textInfo + "\n"
             "INNER        <DIR>     03-07-95   1:45p\n"
             "    4 file(s), 10 bytes, N bytes free\n"},
        {{"sub/inner\\b.txt"},
         header +
             " Directory of T:\\SUB\\INNER\\B.TXT\n"
             "B        TXT       20  03-07-95   1:45p" + textInfo + "\n"
             "    1 file(s), 20 bytes, N bytes free\n"},
        {{"READ"},
         header +
             " Directory of T:\\READ.*\n"
             "READ                1  03-07-95   1:45p\n"
             "READ     TXT        2  03-07-95   1:45p" + textInfo + "\n"
             "    2 file(s), 3 bytes, N bytes free\n"},
        {{"READ."},
         header +
             " Directory of T:\\READ.\n"
             "READ                1  03-07-95   1:45p\n"
             "    1 file(s), 1 bytes, N bytes free\n"},
        {{"/B"}, "LONGNAME.TXT\nMAKEFILE\nREAD\nREAD.TXT\nRO.DAT\nSUB\n"},
        {{"/W", "/B"}, "LONGNAME.TXT\nMAKEFILE\nREAD\nREAD.TXT\nRO.DAT\nSUB\n"},
        {{"/BW"}, "LONGNAME.TXT\nMAKEFILE\nREAD\nREAD.TXT\nRO.DAT\nSUB\n"},
        {{"/W"},
         header +
             " Directory of T:\\*.*\n"
             "LONGNAME.TXT    MAKEFILE        READ            READ.TXT        RO.DAT\n"
             "SUB             \n"
             "    6 file(s), 1245 bytes, N bytes free\n"},
        {{"/W", "/XW"},
         header +
             " Directory of T:\\*.*\n"
             "LONGNAME.TXT    MAKEFILE        READ            READ.TXT        RO.DAT          SUB\n"
             "    6 file(s), 1245 bytes, N bytes free\n"},
        {{"SUB", "/XD"}, "A.TXT" + textInfo + "\r\nINNER\r\n"},
        {{"SUB", "/XF"}, "A.TXT        " + wideTextInfo + "\r\nINNER        \r\n"},
        {{"SUB", "/XD", "/XF"}, "A.TXT" + wideTextInfo + "\r\nINNER\r\n"},
        {{"SUB", "/B", "/XD"}, "A.TXT\nINNER\n"},
        {{"/AR"},
         header + " Directory of T:\\*.*\nRO       DAT        3  03-07-95   1:45p\n"
                  "    1 file(s), 3 bytes, N bytes free\n"},
        {{"/AD"},
         header + " Directory of T:\\*.*\nSUB          <DIR>     03-07-95   1:45p\n"
                  "    1 file(s), 0 bytes, N bytes free\n"},
        {{"/A-D", "/A-R"},
         header +
             " Directory of T:\\*.*\n"
             "LONGNAME TXT     1234  03-07-95   1:45p" + textInfo + "\n"
             "MAKEFILE            5  03-07-95   1:45p\n"
             "READ                1  03-07-95   1:45p\n"
             "READ     TXT        2  03-07-95   1:45p" + textInfo + "\n"
             "    4 file(s), 1242 bytes, N bytes free\n"},
        {{"/O"}, header + " Directory of T:\\*.*\n" + rootLines + "    6 file(s), 1245 bytes, N bytes free\n"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the joined
    // arguments tell which case failed.
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.code, 0) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
    // A pattern that names nothing: the header, and the message on standard error.
    const RunResult none = run({"*.ZZZ"});
    EXPECT_EQ(none.code, 6);
    EXPECT_EQ(none.out, header + " Directory of T:\\*.ZZZ\n\n");
    EXPECT_EQ(none.err, "File not found\n");
}

TEST_F(ListingTree, RecursionListsEachFolderBeforeItsSubfolders) {
    RunResult r = run({"/S"});
    EXPECT_EQ(r.code, 0);
    // Comparing the whole output also proves that no grand total follows the last folder: each
    // folder has only its own total, and a blank line parts it from the next.
    EXPECT_EQ(r.out, header + " Directory of T:\\*.*\n" + rootLines +
                         "    6 file(s), 1245 bytes, N bytes free\n"
                         "\n"
                         " Directory of T:\\SUB\\*.*\n"
                         ".            <DIR>     03-07-95   1:45p\n"
                         "..           <DIR>     03-07-95   1:45p\n"
                         "A        TXT       10  03-07-95   1:45p" + textInfo + "\n"
                         "INNER        <DIR>     03-07-95   1:45p\n"
                         "    4 file(s), 10 bytes, N bytes free\n"
                         "\n"
                         " Directory of T:\\SUB\\INNER\\*.*\n"
                         ".            <DIR>     03-07-95   1:45p\n"
                         "..           <DIR>     03-07-95   1:45p\n"
                         "B        TXT       20  03-07-95   1:45p" + textInfo + "\n"
                         "    3 file(s), 20 bytes, N bytes free\n");

    // B.TXT exists only in SUB/INNER, so the folders passed on the way must add nothing to a bare
    // listing.
    RunResult some = run({"/S", "/B", "B.TXT"});
    EXPECT_EQ(some.out, "B.TXT\n");

    // The whole tree is searched, yet the message comes once and only the starting folder has a
    // heading. Unlike the search without /S, no blank line follows that heading.
    RunResult none = run({"/S", "*.ZZZ"});
    EXPECT_EQ(none.code, 6);
    EXPECT_EQ(none.out, header + " Directory of T:\\*.ZZZ\n");
    EXPECT_EQ(none.err, "File not found\n");
}

TEST_F(ListingTree, InvalidOptionsEndWithCodeTwo) {
    // The same text stands in test_messages.cpp; a change to the usage lines must be made in both.
    const std::string usage =
        "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n"
        "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]\n";
    // The message quotes just the letter that was refused, in the case it was typed: /ONx names x
    // because N is a valid order, and /A:z skips the colon. A double-dash argument is quoted
    // whole. The bad option stands last in each case, since args.back() labels the failures.
    const struct {
        std::vector<std::string> args;
        std::string console;
    } cases[] = {
        {{"/Q"}, "Invalid option: Q\n\n"},
        {{"/B", "/q"}, "Invalid option: q\n\n"},
        {{"/ONx"}, "Invalid order option: x\n\n"},
        {{"/A:z"}, "Invalid attribute option: z\n\n"},
        {{"/XQ"}, "Invalid output format option: Q\n\n"},
        {{"--frobnicate"}, "Invalid option: --frobnicate\n\n"},  // never taken for a file name
        {{"/B", "--verbose=2"}, "Invalid option: --verbose=2\n\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.back();
        // The message and the usage lines are a diagnostic: none of it reaches a pipe of the listing.
        EXPECT_EQ(r.err, c.console + usage) << c.args.back();
        // This holds for /B /q too: a valid option ahead of the bad one must not start a listing.
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

TEST_F(ListingTree, SwitcharMinusMakesSlashAPath) {
    // With - as the switch character, /P is the name P in the root, not the pause option, and
    // having no dot it is searched as P.*.
    RunResult r = run({"/P"}, {{"SWITCHAR", "-"}});
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.out, header + " Directory of T:\\P.*\n\n");
    EXPECT_EQ(r.err, "File not found\n");
    RunResult b = run({"-B", "READ."}, {{"SWITCHAR", "-"}});
    EXPECT_EQ(b.out, "READ\n");
}

TEST_F(ListingTree, AbsoluteHostPathIsTheListPath) {
    // The path itself starts with a slash, the usual switch character, and must still be taken as
    // a path while /B after it stays an option.
    RunResult r = run({tree.at("SUB"), "/B"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "A.TXT\nINNER\n");
}

TEST(LargeTrees, EveryFileOfABigFolderIsListedAndCounted) {
    TempTree tree;
    // Counting from 10000 keeps every number at five digits, so the names F10000 to F11499 are
    // distinct and of equal length. At 2 bytes each, 1500 files make 3000 bytes.
    for (int i = 0; i < 1500; ++i) tree.file("F" + std::to_string(10000 + i) + ".DAT", "12");
    RunResult r = runVxdir({"/B"}, tree.path());
    EXPECT_EQ(outputLines(r.out).size(), 1500u);
    RunResult normal = runVxdir({}, tree.path());
    // The text stops before the free space, which is not masked here. The leading space keeps a
    // longer number that ends in 1500 from matching.
    EXPECT_NE(normal.out.find(" 1500 file(s), 3000 bytes, "), std::string::npos);
}

TEST(LargeTrees, PathsLongerThanEightyCharactersAreListedUnderRecursion) {
    TempTree tree;
    std::string rel;
    // Each level is 8 characters plus a separator, so the path shown is 2 + 12 * 9 = 110
    // characters long. The digit repeats after ten levels, which is harmless because the folders
    // are nested.
    for (int i = 0; i < 12; ++i) rel += (rel.empty() ? "" : "/") + std::string("LEVEL") + std::to_string(i % 10) + "XY";
    tree.file(rel + "/DEEP.TXT", "deep");
    RunResult r = runVxdir({"/S", "DEEP.TXT"}, tree.path());
    std::string dosPath = "T:";
    for (int i = 0; i < 12; ++i) dosPath += "\\LEVEL" + std::to_string(i % 10) + "XY";
    EXPECT_GT(dosPath.size(), 80u);
    EXPECT_NE(r.out.find(" Directory of " + dosPath + "\\DEEP.TXT\nDEEP     TXT        4"), std::string::npos) << r.out;
}

TEST(Pause, RedirectedOutputGetsAnEmptyLinePerPauseAndOnlyAFileGetsThePrompt) {
    TempTree tree;
    for (int i = 0; i < 130; ++i) tree.file("F" + std::to_string(1000 + i), "");
    // Without a terminal to read a key from, every pause goes on at once. The
    // reader of a pipe (a pager) owns the terminal, so there is no prompt.
    for (const bool toFile : {true, false}) {
        RunResult r = runVxdir({"/B", "/P"}, tree.path(), {}, false, toFile);
        EXPECT_EQ(r.code, 0);
        std::vector<std::string> lines = outputLines(r.out);
        // 130 names and two blank lines. This must be an ASSERT, since the lines below index into
        // the vector.
        ASSERT_EQ(lines.size(), 132u);
        // Indexes 0 to 58 hold the first 59 names and 59 the first pause; 59 more names fill 60 to
        // 118, and 119 is the second pause. The 12 names left do not fill a third screen.
        EXPECT_EQ(lines[58], "F1058");  // a redirected screen has 60 rows; the count starts at 1
        EXPECT_EQ(lines[59], "");
        EXPECT_EQ(lines[60], "F1059");
        EXPECT_EQ(lines[119], "");
        EXPECT_EQ(r.err, toFile ? "Press any key...Press any key..." : "");
    }
}

TEST(LargeFiles, SizesAndTotalsAreWrittenWhole) {
    TempTree tree;
    tree.file("BIG.DAT", "");
    // The LL suffix is needed because 5 << 30 overflows a 32-bit int. Truncating also changes the
    // modification time, so the touch has to come after it.
    ASSERT_EQ(truncate(tree.at("BIG.DAT").c_str(), 5LL << 30), 0);  // sparse: takes no disk space
    tree.touch("BIG.DAT");
    tree.file("SMALL.DAT", "12345");
    RunResult r = runVxdir({}, tree.path());
    // Ten digits overrun the usual size column. The gaps on both sides of the date give up one
    // space each, so the time still starts in its usual column.
    EXPECT_NE(r.out.find("BIG      DAT 5368709120 03-07-95  1:45p\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    2 file(s), 5368709125 bytes, "), std::string::npos) << r.out;
}

TEST(Pause, AtATerminalAKeyGoesOnAndCtrlCEndsWithCodeOne) {
    TempTree tree;
    for (int i = 0; i < 30; ++i) tree.file("F" + std::to_string(1000 + i), "");
    // 10 rows: the count starts at 1, so the first prompt comes after 9 names.
    PtyResult goOn = runInPty({"/B", "/P", "/D"}, tree.path(), {}, {{"Press any key...", " "}, {"Press any key...", "x"}, {"Press any key...", "\r"}},
                              10, 80);
    EXPECT_EQ(goOn.code, 0);
    // Space, a letter and Enter are each sent once, so three finished steps show that any of them
    // continues the listing.
    EXPECT_EQ(goOn.stepsDone, 3u);
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        expected += "F" + std::to_string(1000 + i) + "\n";
        // Prompts follow the 9th, 18th and 27th names; the last three names do not fill a page, so
        // no fourth prompt comes.
        if (i == 8 || i == 17 || i == 26) expected += "Press any key...\n";
    }
    EXPECT_EQ(goOn.out, expected);

    // The byte 3 is what a terminal sends for Ctrl-C. The 17 characters compared below are the 16
    // of the prompt and its line end.
    PtyResult stop = runInPty({"/B", "/P", "/D"}, tree.path(), {}, {{"Press any key...", "\x03"}}, 10, 80);
    EXPECT_EQ(stop.code, 1);
    // The prompt's line is ended, so that the shell's prompt starts on a line of its own.
    EXPECT_EQ(stop.out.substr(stop.out.size() - 17), "Press any key...\n");
}
