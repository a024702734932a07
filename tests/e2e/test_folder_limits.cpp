// Folders at the host's limits: a current folder that is gone or deeper than
// a host path can be, long chains of folders, huge folders and long paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/counted_work.h"
#include "support/run_program.h"

namespace {

struct ShellRun {
    std::string out;
    std::string err;
    int code = -1;
};

// Runs a shell script whose command `vxdir` runs the program as runVxdir
// does, with drive C: only (the host's root); the script's output on
// standard output and error come back apart.
ShellRun runScript(const TempTree& tree, const std::string& script) {
    TempTree scratch;
    const std::string vxdir = "vxdir() { " + vxdirShellCommand("", {{"VXDIR_DRIVES", ""}}) + " \"$@\"; }; ";
    const std::string full = "cd " + shellQuoted(tree.path()) + " && " + vxdir + script;
    ShellRun r;
    r.out = commandOutput("bash -c " + shellQuoted(full) + " 2>" + shellQuoted(scratch.at("err")) +
                          "; echo \"<$?>\"");
    const size_t mark = r.out.rfind("<");
    r.code = std::stoi(r.out.substr(mark + 1));
    r.out.erase(mark);
    r.err = commandOutput("cat " + shellQuoted(scratch.at("err")));
    return r;
}

// Whether a run's cost grows linearly: four times the input costs less than
// six times the instructions (a linear walk: four, with its fixed start-up
// cost somewhat less; one whose cost per item grows with the count: sixteen).
void expectLinearGrowth(uint64_t small, uint64_t large, const std::string& what) {
    ASSERT_GT(small, 0u) << what << ": valgrind could not run the program";
    EXPECT_LT(large, 6 * small) << what << ": " << small << " then " << large << " instructions";
}

}  // namespace

TEST(CurrentFolder, AFolderThatIsGoneIsAnErrorAndNothingElseIsListed) {
    TempTree tree;
    tree.file("ELSEWHERE/A.TXT", "a");
    const std::string gone = "mkdir gone && cd gone && rmdir ../gone && ";
    const std::string message = "vxdir: the current folder cannot be read: No such file or directory\n";
    for (const char* args : {"", "/S", "/B", "*.TXT", "C:", "SUB\\\\X"}) {
        const ShellRun r = runScript(tree, gone + "vxdir " + args);
        EXPECT_EQ(r.code, 5) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, message) << args;
    }
    // A path that does not depend on the current folder is still listed.
    const ShellRun absolute = runScript(tree, gone + "vxdir /B " + shellQuoted(tree.at("ELSEWHERE")));
    EXPECT_EQ(absolute.code, 0);
    EXPECT_EQ(absolute.out, "A.TXT\n");
}

TEST(CurrentFolder, AFolderDeeperThanAHostPathCanBeIsListedAndWalked) {
    TempTree tree;
    // 2,100 levels of "/D" make a path of over 4,200 bytes, beyond the host's 4,096.
    const std::string deep = tree.chain("TOP", 2100);
    ASSERT_GT(deep.size(), 4200u);
    std::string levels;
    for (int i = 0; i < 2100; ++i) levels += "\\D";
    // T: on the tree: the DOS path below it is as deep as the host path.
    const RunResult listed = runVxdir({}, deep, {{"VXDIR_DRIVES", "T=" + tree.path()}});
    ASSERT_EQ(listed.code, 0) << listed.err;
    const std::vector<std::string> lines = outputLines(listed.out);
    ASSERT_EQ(lines.size(), 6u) << listed.out.substr(listed.out.size() > 300 ? listed.out.size() - 300 : 0);
    EXPECT_EQ(lines[2], " Directory of T:\\TOP" + levels + "\\*.*");
    EXPECT_EQ(lines[5].substr(0, 24), "    2 file(s), 0 bytes, ");
    // A drive mapped to a deep folder, and /S from the top of the chain down to its end.
    const RunResult mapped = runVxdir({"/B"}, deep.substr(0, deep.size() - 2));
    EXPECT_EQ(mapped.code, 0);
    EXPECT_EQ(mapped.out, "D\n");
    tree.file("TOP/D/END.TXT", "end");
    const RunResult walked = runVxdir({"/S", "/B", "*.TXT"}, tree.at("TOP"));
    EXPECT_EQ(walked.code, 0);
    EXPECT_EQ(walked.out, "END.TXT\n");
    const RunResult folders = runVxdir({"/S", "/B", "/AD"}, tree.at("TOP"));
    // D in each level but the last; the bare list holds no "." and "..".
    EXPECT_EQ(outputLines(folders.out).size(), 2100u);
}

TEST(FolderScale, APathOfSixtyThousandComponentsIsLookedUpWithoutRecursion) {
    TempTree tree;
    tree.chain("", 50);
    std::string path = "D";
    for (int i = 1; i < 60000; ++i) path += "\\D";
    const RunResult r = runVxdir({path}, tree.path());
    EXPECT_EQ(r.code, 6);
    // The folders below the chain's end are missing: the path, then why.
    EXPECT_EQ(r.err.substr(r.err.size() - 21), "\\D.*: Path not found\n");
}

// A walk whose cost per folder grows with its depth (one that rebuilds and
// splits each folder's path) makes the deeper chain cost far more per folder.
TEST(FolderScale, AChainOfFoldersIsWalkedAtTheSameCostPerFolder) {
    if (sanitizedBuild()) GTEST_SKIP() << "instructions are counted in the plain build";
    REQUIRE_TOOLS("valgrind");
    TempTree tree;
    tree.chain("SHORT", 1000);
    tree.chain("LONG", 4000);
    expectLinearGrowth(instructionsOf({"/S", "/B", "/AD"}, tree.at("SHORT")),
                       instructionsOf({"/S", "/B", "/AD"}, tree.at("LONG")), "1,000 and 4,000 levels");
}

TEST(FolderScale, TwoHundredThousandNamesSharingTheirStartGetAliasesInLinearTime) {
    TempTree tree;
    for (int i = 0; i < 200000; ++i) {
        const std::string name = tree.at("D" + std::to_string(1000000 + i) + " edited.jpg");
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    const RunResult r = runVxdir({"/B", "/ON"}, tree.path());
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> lines = outputLines(r.out);
    ASSERT_EQ(lines.size(), 200000u);
    // All share their first characters and extension; three names share
    // each hash on average, and the numbers keep their aliases apart.
    for (const std::string& line : {lines[0], lines[99999], lines[199999]}) {
        EXPECT_EQ(line.substr(0, 2), "D1") << line;
        EXPECT_NE(line.find('~'), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 4), ".JPG") << line;
    }
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '~'), 200000);
}

// Aliases made by comparing each name with the others would cost sixteen
// times as much for four times the names.
TEST(FolderScale, AliasesOfNamesSharingTheirStartCostTheSamePerName) {
    if (sanitizedBuild()) GTEST_SKIP() << "instructions are counted in the plain build";
    REQUIRE_TOOLS("valgrind");
    TempTree tree;
    for (const auto& [folder, count] : {std::pair{"SMALL", 20000}, std::pair{"LARGE", 80000}}) {
        tree.folder(folder);
        for (int i = 0; i < count; ++i) {
            const std::string name = tree.at(std::string(folder) + "/D" + std::to_string(1000000 + i) + " edited.jpg");
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << name;
            close(fd);
        }
    }
    expectLinearGrowth(instructionsOf({"/B", "/ON"}, tree.at("SMALL")), instructionsOf({"/B", "/ON"}, tree.at("LARGE")),
                       "20,000 and 80,000 names");
}

// Empty files made relative to an open folder, quicker than one path each.
void makeEmptyFiles(const std::string& folder, int count) {
    const int at = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0) << folder;
    for (int i = 0; i < count; ++i) {
        const std::string name = "F" + std::to_string(1000000 + i) + ".DAT";
        const int fd = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    close(at);
}

// A file named in a folder below a huge one: the huge folder's listing is
// never read (a listing of 200,000 entries takes hundreds of getdents64
// calls), whichever way the names are typed.
TEST(FolderScale, ANamedFileBelowAHugeFolderIsFoundWithoutReadingItsListing) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    tree.file("big/SUB/one.txt", "one");
    makeEmptyFiles(tree.at("big"), 200000);
    TempTree scratch;
    const std::string trace = scratch.at("trace");
    const std::string header = " Directory of T:\\BIG\\SUB\\ONE.TXT";
    const std::string line = "ONE      TXT        3  03-07-95   1:45p PTXT                      ";
    for (const std::string& typed : {std::string("big/SUB/one.txt"), std::string("BIG\\SUB\\ONE.TXT"),
                                     std::string("big\\sub\\one.txt"), tree.at("big/SUB/one.txt")}) {
        const std::string command =
            vxdirShellCommand(tree.path(), {{"ASAN_OPTIONS", "detect_leaks=0"}},
                              "strace -f -qq -e trace=getdents64 -o " + shellQuoted(trace)) +
            " " + shellQuoted(typed);
        const std::vector<std::string> lines = outputLines(commandOutput(command));
        const std::string log = commandOutput("cat " + shellQuoted(trace));
        if (log.find("PTRACE") != std::string::npos || log.empty()) GTEST_SKIP() << "strace cannot trace here";
        ASSERT_EQ(lines.size(), 5u) << typed;
        EXPECT_EQ(lines[2], header) << typed;
        EXPECT_EQ(lines[3], line) << typed;
        EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 10) << typed;
    }
}

// 20,000 levels, a path of 40,000 characters: the walk reaches the end.
TEST(FolderScale, AChainOfTwentyThousandFoldersIsWalkedToItsEnd) {
    TempTree tree;
    tree.chain("TOP", 20000);
    const RunResult r = runVxdir({"/S", "/B", "/AD"}, tree.at("TOP"));
    EXPECT_EQ(r.code, 0);
    // D in each level but the last; the bare list holds no "." and "..".
    EXPECT_EQ(outputLines(r.out).size(), 20000u);
    // rm takes a deep chain apart relative to open folders, far quicker than by whole paths.
    commandOutput("rm -rf " + shellQuoted(tree.at("TOP")));
}

// Names looked up without the folder's listing get the DOS names the
// listing gives: of names differing only in case the upper-case one keeps
// the 8.3 name, then the lower-case one ("sub" before "Sub"); the others
// take aliases.
TEST(FolderScale, ANameLookedUpAloneGetsTheDosNameOfTheListing) {
    TempTree tree;
    for (const char* name : {"sub/in.txt", "Sub/x.txt", "SUB2/y.txt", "abc/ONE.TXT", "Long Folder Name/l.txt"})
        tree.file(name, "");
    const struct {
        const char* typed;
        const char* header;
    } cases[] = {
        {"sub", "T:\\SUB\\*.*"},         {"Sub", "T:\\SUEE6D~1\\*.*"},
        {"SUB", "T:\\SUB\\*.*"},         {"SUEE6D~1", "T:\\SUEE6D~1\\*.*"},
        {"sub2", "T:\\SUB2\\*.*"},       {"abc", "T:\\ABC\\*.*"},
        {"ABC\\ONE.TXT", "T:\\ABC\\ONE.TXT"}, {"abc/one.txt", "T:\\ABC\\ONE.TXT"},
        {"long folder name", "T:\\LO8DE1~1\\*.*"},
    };
    for (const auto& c : cases) {
        const RunResult r = runVxdir({c.typed}, tree.path());
        const std::vector<std::string> lines = outputLines(r.out);
        ASSERT_GE(lines.size(), 3u) << c.typed;
        EXPECT_EQ(lines[2], std::string(" Directory of ") + c.header) << c.typed;
    }
}
