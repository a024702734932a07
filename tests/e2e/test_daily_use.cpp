// A Linux user's daily use: default options and the ways options are typed,
// lists of names for other programs, errors said as errors, columns that
// hold for any size, entries that are no files, and dates outside the DOS
// range.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

// Each test fills a TempTree with files of known names, sizes and times, runs the program in it
// and compares output, error text and exit code. Most tests pass a table of Case rows to
// expectRuns, which sends them through runVxdir; the rest call runVxdir, runInPty or a shell
// pipeline themselves. The serial number and the free space differ between machines, so
// maskVolatile reduces them to XXXX-XXXX and N, and the expected texts, this shared start
// included, are written in that masked form. Folders are touched after their entries are made,
// because making an entry changes its folder's time.
const std::string header = " Volume in drive T has no label\n Volume serial number is XXXX-XXXX\n";

// A run and what it writes: a listing with nothing on standard error and
// code 0, unless the case says otherwise.
struct Case {
    // A row needs at least arguments, environment and output, so one without variables still
    // writes {}. A row that expects an error must add both the text and the code, since leaving
    // the code out means 0.
    Case(std::vector<std::string> a, std::map<std::string, std::string> e, std::string o, std::string r = "", int c = 0)
        : args(std::move(a)), env(std::move(e)), out(std::move(o)), err(std::move(r)), code(c) {}
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Compared after masking, so it has to hold N and XXXX-XXXX where the program prints real
    // figures.
    std::string out;
    // Compared byte for byte, without masking.
    std::string err;
    int code;
};

// Uses only EXPECT checks, so a failing row does not keep the later ones from running.
void expectRuns(const std::vector<Case>& cases, const std::string& cwd, bool unprivileged = false) {
    for (const Case& c : cases) {
        // A failure in any row is reported at the same source lines, so this text tells the rows
        // apart: no arguments with DIRCMD set to /B gives "DIRCMD=/B ".
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
        const RunResult r = runVxdir(c.args, cwd, c.env, unprivileged);
        EXPECT_EQ(r.code, c.code) << shown;
        EXPECT_EQ(maskVolatile(r.out), c.out) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
    }
}

}  // namespace

TEST(DailyOptions, DircmdHoldsDefaultsAndTheCommandLineHasTheLastWord) {
    TempTree tree;
    tree.file("A.TXT", "a");
    tree.file("Notes File.txt", "n");
    // A name that starts like an option. It is read as a path because the file exists, while "-q",
    // which matches no file, is an invalid option unless "--" comes before it.
    tree.file("-l.gif", "x");
    tree.touch("");
    // The same three files in the same order as hostNames. Only the name with a blank, which does
    // not fit 8.3, needs an alias.
    const std::string dosNames = "-L.GIF\nA.TXT\nNODED3~1.TXT\n";
    const std::string hostNames = "-l.gif\nA.TXT\nNotes File.txt\n";
    // Each cell is 16 characters wide, padding after the last name included: "-L.GIF" takes 10
    // blanks and "NODED3~1.TXT" takes 4.
    const std::string wide = header + " Directory of T:\\*.*\n-L.GIF          A.TXT           NODED3~1.TXT    \n"
                                      "    3 file(s), 3 bytes, N bytes free\n";
    // Follows the message and an empty line on standard error, with code 2. The message repeats
    // the letter as typed: "q" from the command line, "Q" from DIRCMD.
    const std::string usage =
        "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n"
        "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]\n";
    expectRuns(
        {
            {{}, {{"DIRCMD", "/B"}}, dosNames},
            {{}, {{"DIRCMD", "/B /XL"}}, hostNames},  // real names always
            {{"/X-L"}, {{"DIRCMD", "/B /XL"}}, dosNames},
            {{"/-XL"}, {{"DIRCMD", "/B /XL"}}, dosNames},
            {{"/-B", "/W"}, {{"DIRCMD", "/B"}}, wide},  // a switch given again with "-" is off
            {{"/W"}, {{"DIRCMD", "  /-B\t"}}, wide},
            {{}, {{"DIRCMD", "/B *.txt"}}, "A.TXT\nNODED3~1.TXT\n"},  // its path, when none is given
            {{"-l.gif"}, {{"DIRCMD", "/B *.txt"}}, "-L.GIF\n"},
            {{"/b/xl"}, {}, hostNames},  // further slashes start further options
            {{"-b"}, {}, dosNames},      // and so does "-"
            {{"-l.gif", "/B"}, {}, "-L.GIF\n"},  // unless a host path of that name exists
            {{"/B", "--", "-q"}, {}, "", "File not found\n", 6},
            {{"-q"}, {}, "", "Invalid option: q\n\n" + usage, 2},
            {{"/B"}, {{"DIRCMD", "/Q"}}, "", "Invalid option: Q\n\n" + usage, 2},
        },
        tree.path());
}

TEST(DailyPipes, ZeroEndedNamesHoldAnyByteAndFeedXargs) {
    REQUIRE_TOOLS("xargs", "stat", "sh");
    TempTree tree;
    tree.file("line\nbreak.txt", "1");
    tree.file("tab\there.txt", "22");
    tree.file("plain.txt", "333");
    tree.touch("");
    const RunResult zero = runVxdir({"/B", "/XL", "/XZ"}, tree.path());
    EXPECT_EQ(zero.code, 0);
    // The length must be given, as a string made from the pointer alone would end at the first
    // zero byte. The - 1 drops the zero the compiler adds and keeps the one written after the last
    // name. A name beginning with a digit from 0 to 7 could not follow "\0" here, because the
    // digit would join the escape.
    const char names[] = "line\nbreak.txt\0plain.txt\0tab\there.txt\0";
    EXPECT_EQ(zero.out, std::string(names, sizeof names - 1));
    // Lines show control characters as "?"; "." and ".." are never among the names.
    const RunResult lines = runVxdir({"/B", "/XL"}, tree.path());
    EXPECT_EQ(lines.out, "line?break.txt\nplain.txt\ntab?here.txt\n");
    // Starts as a failure, so the check below passes only if a status of 0 is really stored.
    int status = -1;
    // The sizes come back in the order of the names: 1, 3 and 2 bytes. Were a name split at its
    // line break, stat would not find the pieces and xargs would end with a code other than 0.
    const std::string sizes =
        commandOutput(vxdirShellCommand(tree.path()) + " /B /XL /XZ | xargs -0 stat -c %s", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sizes, "1\n3\n2\n");
}

// Run as the user nobody: the kernel lets root read every folder.
TEST(DailyErrors, WhatCannotBeListedIsSaidOnStandardErrorAndTheRestIsListed) {
    TempTree tree;
    tree.file("A.TXT", "a");
    tree.file("noread/b.txt", "b");
    tree.file("closed/c.txt", "c");
    tree.touch("");
    // For nobody the last digit counts: 1 allows reaching a name inside but not reading the list
    // of names. Mode 0 on the next folder allows neither.
    ASSERT_EQ(chmod(tree.at("noread").c_str(), 0311), 0);  // entered, not read
    ASSERT_EQ(chmod(tree.at("closed").c_str(), 0), 0);
    // One failure does not stop the run: the other arguments or folders are still listed on
    // standard output, yet the code stays 6. A missing folder, or a file used as one, gives "Path
    // not found"; a missing name in a readable folder gives "File not found".
    expectRuns(
        {
            // A folder that is entered but not read names its files as ls -l does; its listing stays closed.
            {{"noread/b.txt", "/B"}, {}, "B.TXT\n"},
            {{"noread/b.txt"}, {}, header + " Directory of T:\\NOREAD\\B.TXT\nB        TXT        1  03-07-95   1:45p PTXT                      \n"
                                           "    1 file(s), 1 bytes, N bytes free\n"},
            {{"noread", "/B"}, {}, "", "vxdir: T:\\NOREAD\\*.*: Access denied\n", 6},
            {{"noread/*.txt", "/B"}, {}, "", "vxdir: T:\\NOREAD\\*.TXT: Access denied\n", 6},
            {{"closed", "A.TXT", "/B"}, {}, "A.TXT\n", "vxdir: T:\\CLOSED\\*.*: Access denied\n", 6},
            {{"/S", "/B"},
             {},
             "A.TXT\nCLOSED\nNOREAD\n",
             "vxdir: T:\\CLOSED\\*.*: Access denied\nvxdir: T:\\NOREAD\\*.*: Access denied\n",
             6},
            {{"missing/x.txt", "/B"}, {}, "", "vxdir: T:\\MISSING\\X.TXT: Path not found\n", 6},
            {{"A.TXT/x", "/B"}, {}, "", "vxdir: T:\\A.TXT\\X.*: Path not found\n", 6},
            {{"nothing.txt", "/B"}, {}, "", "File not found\n", 6},
            {{"A.TXT", "/B"}, {}, "A.TXT\n"},
        },
        tree.path(), true);
}

TEST(DailyColumns, SizesOfAnyLengthKeepTheLinesInLine) {
    TempTree tree;
    tree.file("nine/HUNDRED.DAT", "");
    tree.file("nine/SMALL.DAT", "12345");
    tree.file("big/HUNDRED.DAT", "");
    tree.file("big/SMALL.DAT", "12345");
    tree.file("big/TEN.DAT", "");
    // Sets the size without writing data, so on file systems with sparse files even the
    // 12345678901 bytes below take next to no space.
    ASSERT_EQ(truncate(tree.at("nine/HUNDRED.DAT").c_str(), 123456789), 0);
    ASSERT_EQ(truncate(tree.at("big/HUNDRED.DAT").c_str(), 123456789), 0);
    ASSERT_EQ(truncate(tree.at("big/TEN.DAT").c_str(), 12345678901), 0);
    // truncate has changed the files' times, so they are set again here. The tree itself is
    // included because its date shows on the ".." lines.
    for (const char* path : {"nine/HUNDRED.DAT", "big/HUNDRED.DAT", "big/TEN.DAT", "nine", "big", ""})
        tree.touch(path);
    // The count includes "." and "..", and the totals are exact: 123456789 + 5 = 123456794. Eleven
    // digits widen the size column by two for the whole listing, while the gap between date and
    // time shrinks from three blanks to two.
    expectRuns(
        {
            // Nine digits take the blank before the date: the lines keep their width.
            {{"nine"},
             {},
             header + " Directory of T:\\NINE\\*.*\n"
                      ".            <DIR>     03-07-95   1:45p\n"
                      "..           <DIR>     03-07-95   1:45p\n"
                      "HUNDRED  DAT 123456789 03-07-95   1:45p\n"
                      "SMALL    DAT         5 03-07-95   1:45p\n"
                      "    4 file(s), 123456794 bytes, N bytes free\n"},
            {{"big"},
             {},
             header + " Directory of T:\\BIG\\*.*\n"
                      ".            <DIR>       03-07-95  1:45p\n"
                      "..           <DIR>       03-07-95  1:45p\n"
                      "HUNDRED  DAT   123456789 03-07-95  1:45p\n"
                      "SMALL    DAT           5 03-07-95  1:45p\n"
                      "TEN      DAT 12345678901 03-07-95  1:45p\n"
                      "    5 file(s), 12469135695 bytes, N bytes free\n"},
        },
        tree.path());
}

TEST(DailyColumns, ColumnsSetsTheWidthOfAPipeAndTheTypeOrderHoldsEverywhere) {
    TempTree tree;
    // One file more than a row holds: 132 columns take 8 cells of 16, so the ninth name wraps.
    for (int i = 1; i <= 9; ++i) tree.file("F" + std::to_string(i) + ".XYZ", "");
    tree.file("sorted/A.DAT", "");
    tree.file("sorted/Z.TXT", "text");
    tree.touch("sorted");
    tree.touch("");
    std::string row;
    // The eighth name fills the row and is followed by the line end at once, unlike F9.XYZ in the
    // unfinished row, which keeps its 10 blanks.
    for (int i = 1; i <= 8; ++i) row += "F" + std::to_string(i) + ".XYZ" + (i < 8 ? std::string(10, ' ') : "\n");
    const std::string sortedWide = header + " Directory of T:\\SORTED\\*.*\n"
                                            "Z.TXT           A.DAT           .               ..              \n"
                                            "    4 file(s), 4 bytes, N bytes free\n";
    expectRuns(
        {
            {{"/W", "*.XYZ"},
             {{"COLUMNS", "132"}},
             header + " Directory of T:\\*.XYZ\n" + row + "F9.XYZ          \n    9 file(s), 0 bytes, N bytes free\n"},
            {{"/B", "/O-K", "sorted"}, {}, "Z.TXT\nA.DAT\n"},  // the type tags are read for the order
            {{"/W", "/O-K", "sorted"}, {}, sortedWide},
        },
        tree.path());
    // Expects the same text on a terminal as through a pipe, so the order by type must not depend
    // on where the output goes.
    const PtyResult screen = runInPty({"/W", "/O-K", "/D", "sorted"}, tree.path());
    EXPECT_EQ(maskVolatile(screen.out), sortedWide);
}

TEST(DailyNonFiles, LinksPipesAndDevicesAreMarkedAndLinksToFilesKeepTheirTarget) {
    TempTree tree;
    tree.file("REAL.TXT", "hello");
    tree.file(".hidden/INSIDE.DAT", "x");
    tree.touch(".hidden");
    ASSERT_EQ(symlink("nowhere", tree.at("GONE").c_str()), 0);
    // L1 and L2 point at each other and GONE at nothing. None can be followed to a target, so all
    // three show <LINK>, whereas the link to /dev/null shows <DEV>.
    ASSERT_EQ(symlink("L2", tree.at("L1").c_str()), 0);
    ASSERT_EQ(symlink("L1", tree.at("L2").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", tree.at("NULL").c_str()), 0);
    ASSERT_EQ(symlink("REAL.TXT", tree.at("NOTE.TXT").c_str()), 0);
    ASSERT_EQ(mkfifo(tree.at("PIPE").c_str(), 0644), 0);
    const RunResult r = runVxdir({"/A", "/A-D"}, tree.path());
    EXPECT_EQ(r.code, 0);
    // The links' own times are those of now: the lines up to the date.
    std::vector<std::string> lines;
    // 22 characters reach just past the size column: 9 for the name, 3 for the extension, 9 for
    // the size and a blank. The heading lines are cut the same way.
    for (const std::string& line : outputLines(r.out)) lines.push_back(line.substr(0, 22));
    // The folder .hidden is left out by /A-D. The 10 bytes are REAL.TXT's 5 and NOTE.TXT's 5, as a
    // link to a file counts with its target's size.
    const std::vector<std::string> expected = {
        " Volume in drive T has", " Volume serial number ", " Directory of T:\\*.*",
        "GONE         <LINK>   ", "L1           <LINK>   ", "L2           <LINK>   ",
        "NOTE     TXT        5 ", "NULL         <DEV>    ", "PIPE         <FIFO>   ",
        "REAL     TXT        5 ", "    7 file(s), 10 byte"};
    EXPECT_EQ(lines, expected) << r.out;
    // A link to a file is analysed as its target.
    EXPECT_NE(r.out.find("\nNOTE     TXT        5  03-07-95   1:45p PTXT" + std::string(22, ' ') + "\n"), std::string::npos)
        << r.out;
    // /S enters the hidden folder only when /A is given; without it the same pattern finds
    // nothing.
    expectRuns({{{"/S", "/A", "/B", "*.DAT"}, {}, "INSIDE.DAT\n"}, {{"/S", "/B", "*.DAT"}, {}, "", "File not found\n", 6}},
               tree.path());
}

TEST(DailyDates, DatesOutsideTheDosRangeShowTheirWholeYear) {
    TempTree tree;
    // The expected clock times below are the UTC ones, so the program has to run in that time
    // zone. The 2090 value is beyond a signed 32-bit number.
    constexpr int64_t may1975 = 168523200;   // 1975-05-05 12:00 UTC
    constexpr int64_t jan2090 = 3786946200;  // 2090-01-01 09:30 UTC
    tree.file("old/MID.DAT", "1");
    tree.file("old/OLD.DAT", "2", may1975);
    tree.file("far/FAR.DAT", "3", jan2090);
    tree.file("mid/MID.DAT", "4");
    for (const char* folder : {"old", "far", "mid", ""}) tree.touch(folder);
    // One entry outside the range switches the whole listing to four-digit years, these two lines
    // included. The two extra digits take a blank on each side of the date, so the width stays the
    // same.
    const std::string dots = ".            <DIR>    03-07-1995  1:45p\n"
                             "..           <DIR>    03-07-1995  1:45p\n";
    // The folder "mid" holds only a 1995 date and keeps two-digit years until /XY asks for four.
    expectRuns(
        {
            {{"old", "/ON"},
             {},
             header + " Directory of T:\\OLD\\*.*\n" + dots +
                 "MID      DAT        1 03-07-1995  1:45p\n"
                 "OLD      DAT        1 05-05-1975 12:00p\n"
                 "    4 file(s), 2 bytes, N bytes free\n"},
            // The order by date knows the year of 1975.
            {{"old", "/OD", "/B", "/A-D"}, {}, "OLD.DAT\nMID.DAT\n"},
            // Two digits of 2090 would read as 1990.
            {{"far\\*.DAT"},
             {},
             header + " Directory of T:\\FAR\\*.DAT\n"
                      "FAR      DAT        1 01-01-2090  9:30a\n"
                      "    1 file(s), 1 bytes, N bytes free\n"},
            {{"mid\\*.DAT"},
             {},
             header + " Directory of T:\\MID\\*.DAT\n"
                      "MID      DAT        1  03-07-95   1:45p\n"
                      "    1 file(s), 1 bytes, N bytes free\n"},
            {{"mid\\*.DAT", "/XY"},
             {},
             header + " Directory of T:\\MID\\*.DAT\n"
                      "MID      DAT        1 03-07-1995  1:45p\n"
                      "    1 file(s), 1 bytes, N bytes free\n"},
        },
        tree.path());
}
