// Whatever the user types or sets, the program lists or says what is wrong.
#include <gtest/gtest.h>

#include "support/run_program.h"

namespace {

const std::string usage =
    "Usage: vxdir [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]\n"
    "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XL] [/XT] [/XW] [/XX] [/?]\n";

}  // namespace

TEST(HostileInput, ManyAndLongParameters) {
    TempTree tree;
    tree.file("A.TXT", "a");
    std::vector<std::string> many(200, "/B");
    many.push_back("A.TXT");
    RunResult r = runVxdir(many, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "A.TXT\n");

    RunResult longPath = runVxdir({std::string(10000, 'x'), "/B"}, tree.path());
    EXPECT_EQ(longPath.code, 0);
    EXPECT_EQ(longPath.out, "\nFile not found\n");

    RunResult longOption = runVxdir({"/" + std::string(10000, 'B') + "Q"}, tree.path());
    EXPECT_EQ(longOption.code, 2);
    EXPECT_EQ(longOption.err, "Invalid option: Q\n\n" + usage);
    EXPECT_EQ(longOption.out, "");
}

TEST(HostileInput, PathsThatLeadNowhere) {
    TempTree tree;
    tree.file("A.TXT", "a");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"..\\..\\..\\..\\..\\A.TXT", "/B"}, "A.TXT\n"},  // ".." stops at the root
        {{"Q:\\", "/B"}, "\nFile not found\n"},         // a drive that is not mapped
        {{"Q:"}, " Volume in drive Q has no label\n Directory of Q:\\*.*\n\nFile not found\n"},
    };
    for (const auto& c : cases) {
        RunResult r = runVxdir(c.args, tree.path());
        EXPECT_EQ(r.code, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

TEST(HostileInput, MalformedSettings) {
    TempTree tree;
    tree.file("A.TXT", "a");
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
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(" Directory of T:\\B.*\n\nFile not found\n"), std::string::npos) << r.out;
}
