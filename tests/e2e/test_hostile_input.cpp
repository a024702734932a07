// Whatever the user types or sets, the program lists or says what is wrong.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

// What the program prints after an invalid option: the same two lines that open its help text, so
// a new option has to be added in both tests.
const std::string usage =
    "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n"
    "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]\n";

}  // namespace

TEST(HostileInput, ManyAndLongParameters) {
    TempTree tree;
    tree.file("A.TXT", "a");
    // Round brackets matter here: they make 200 copies of "/B", where braces would be read
    // differently.
    std::vector<std::string> many(200, "/B");
    many.push_back("A.TXT");
    RunResult r = runVxdir(many, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "A.TXT\n");

    // Far beyond the 255 bytes Linux allows in a file name, so the system refuses the lookup; the
    // user sees the ordinary message for a missing file.
    RunResult longPath = runVxdir({std::string(10000, 'x'), "/B"}, tree.path());
    EXPECT_EQ(longPath.code, 6);
    EXPECT_EQ(longPath.out, "");
    EXPECT_EQ(longPath.err, "File not found\n");

    RunResult longOption = runVxdir({"/" + std::string(10000, 'B') + "Q"}, tree.path());
    EXPECT_EQ(longOption.code, 2);
    // Letters after one slash are read as options in turn. The 10000 valid ones pass, and the
    // message names only the Q, not the whole parameter.
    EXPECT_EQ(longOption.err, "Invalid option: Q\n\n" + usage);
    EXPECT_EQ(longOption.out, "");
}

// Messages show the path as it was understood: "q:*.txt" comes back as "Q:\*.TXT", and a drive
// without a pattern gets "*.*". One bad path sets code 6 even when another is listed.
TEST(HostileInput, PathsThatLeadNowhere) {
    TempTree tree;
    tree.file("A.TXT", "a");
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int code;
    } cases[] = {
        {{"..\\..\\..\\..\\..\\A.TXT", "/B"}, "A.TXT\n", "", 0},  // ".." stops at the root
        // A drive that is not mapped is an error, with no volume header.
        {{"Q:\\", "/B"}, "", "vxdir: Q:\\*.*: Invalid drive specification\n", 6},
        {{"Q:"}, "", "vxdir: Q:\\*.*: Invalid drive specification\n", 6},
        // The rest is listed all the same.
        {{"q:*.txt", "A.TXT"},
         " Volume in drive T has no label\n Volume serial number is XXXX-XXXX\n Directory of T:\\A.TXT\n"
         "A        TXT        1  03-07-95   1:45p PTXT                      \n"
         "    1 file(s), 1 bytes, N bytes free\n",
         "vxdir: Q:\\*.TXT: Invalid drive specification\n", 6},
    };
    for (const auto& c : cases) {
        RunResult r = runVxdir(c.args, tree.path());
        EXPECT_EQ(r.code, c.code) << c.args[0];
        // Serial number and free space differ between machines, so they are masked before the
        // comparison; the error text holds neither and is compared as it is.
        EXPECT_EQ(maskVolatile(r.out), c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST(HostileInput, MalformedSettings) {
    TempTree tree;
    tree.file("A.TXT", "a");
    // Each map is a run of its own, with one bad setting. The second code page has 20 digits and
    // exceeds a 64-bit integer, and /dev/zero has no end, so reading it as a whole would never
    // finish.
    const std::map<std::string, std::string> settings[] = {
        {{"VXDIR_DRIVES", "T=" + tree.path() + ";;=;Z;9=/x;T=relative;" + std::string(5000, ';')}},
        {{"VXDIR_CODEPAGE", "garbage\x01"}},
        {{"VXDIR_CODEPAGE", "99999999999999999999"}},
        {{"DIRCOLOR", "/dev/zero"}},
    };
    for (const auto& env : settings) {
        RunResult r = runVxdir({"/B"}, tree.path(), env);
        EXPECT_EQ(r.code, 0) << env.begin()->first;
        EXPECT_EQ(r.out, "A.TXT\n") << env.begin()->first;
    }
    // With an escape character as the switch character, "/B" is a path.
    RunResult r = runVxdir({"/B"}, tree.path(), {{"SWITCHAR", "\x1b"}});
    EXPECT_EQ(r.code, 6);
    // No option was seen, so the normal header appears, and the name without an extension is
    // searched as "B.*".
    EXPECT_NE(r.out.find(" Directory of T:\\B.*\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "File not found\n");
}
