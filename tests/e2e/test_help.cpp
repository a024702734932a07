// The help text and the host check.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

// Both expected texts below are built from this one string, so a changed option is edited here
// once. It must stay defined above them: strings at namespace scope are initialised in the order
// they stand in the file, and the joins would otherwise read an unbuilt string.
const std::string body =
    "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]\n"
    " /P          Pauses after each screenful of information.\n"
    " /B          Uses bare format (no heading information or summary).\n"
    " /W          Uses wide list format.\n"
    " /A          Displays files with specified attributes.\n"
    "  attributes D  Directories            R  Read-only files\n"
    "             H  Hidden files           A  Files ready for archiving\n"
    "             S  System files           -  Prefix meaning \"not\"\n"
    " /O          List files in sorted order.\n"
    "  sortorder    N  By name (alphabetic)     S  By size (smallest first)\n"
    "               K  By short type ( - \" - )  D  By date/time (earliest first)\n"
    "               G  Group directories first  -  Prefix to reverse order\n"
    " /S          Displays files in specified directory and all subdirectories.\n"
    " /D          Uses no color on output through ansi driver\n"
    " /XD         Uses descript.ion output format\n"
    " /XF         Uses files.bbs output format\n"
    " /XJ         Writes a catalog: a JSON object per entry, one per line\n"
    " /XL         Shows the real (long) file names\n"
    " /XT         Produce trouble shooting output\n"
    " /XW         Produce wider output\n"
    " /XX         Tests unrecognized files for plain ascii and exe format\n"
    " /XY         Shows dates with four-digit years\n"
    " /XZ         Ends each name of /B /XL with a zero byte, not a line end\n";

// The program has no maker's address to show: the help starts with its usage.
const std::string ownName = "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n" +
                            body;

// Differs from ownName in one word, the command after "Usage:", so a mix-up of the two texts shows
// up only there.
const std::string hostName = "Usage: dir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n" + body;

}  // namespace

// The value of OS picks the text, and only the exact spelling "QUORBALIX" gives the host's one:
// the lower-case form and the one with a "2" added both fall back to ownName.
TEST(Help, WordForWordByHostCheck) {
    TempTree tree;
    const struct {
        std::vector<std::string> args;
        std::string os;
        // Points at the constants above, which live as long as the program, so the rows hold no
        // copies of the long text.
        const std::string* text;
    } cases[] = {
        {{"/?"}, "", &ownName},
        {{"/?"}, "QUORBALIX", &hostName},
        {{"/?"}, "quorbalix", &ownName},
        {{"/?"}, "QUORBALIX2", &ownName},
        {{"/B", "/OS", "/?"}, "", &ownName},  // valid options before it do not matter
        {{"/?", "/Q"}, "", &ownName},         // options after it are never looked at
        {{"--help"}, "", &ownName},
        {{"-h"}, "", &ownName},               // as Linux commands take it
        {{"-?"}, "", &ownName},
        {{"/b/?"}, "", &ownName},             // options after a further slash
    };
    for (const auto& c : cases) {
        RunResult r = runVxdir(c.args, tree.path(), {{"OS", c.os}});
        // Zero holds for the "/?", "/Q" row too, although "/Q" alone would be refused as an
        // invalid option with code 2.
        EXPECT_EQ(r.code, 0) << c.os;
        // Compares the whole output, so one changed blank in the help fails every row that expects
        // that text.
        EXPECT_EQ(r.out, *c.text) << c.os << " " << c.args.front();
        EXPECT_EQ(r.err, "");
    }
}

TEST(Help, VersionLine) {
    TempTree tree;
    RunResult r = runVxdir({"--version"}, tree.path());
    EXPECT_EQ(r.code, 0);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for a prefix; "vxdir " further on would give npos.
    EXPECT_EQ(r.out.rfind("vxdir ", 0), 0u);
    EXPECT_EQ(outputLines(r.out).size(), 1u);
}
