// Runs short of descriptors or memory: the listing is whole, or it ends
// with a message and exit code 7, never as a listing that looks complete.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>

#include "support/run_program.h"

namespace {

struct LimitedRun {
    std::string out, err;
    int code = -1;
};

// Runs the program as runVxdir does, after shell commands that set limits
// (ulimit) or open descriptors that it inherits. What the test itself
// inherited (from ctest, say) is closed first: the setup alone says what is open.
LimitedRun runLimited(const std::string& setup, const std::vector<std::string>& args, const std::string& cwd,
                      std::map<std::string, std::string> env = {}) {
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    TempTree scratch;
    const std::string closeInherited =
        "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done 2>/dev/null";
    std::string command = closeInherited + "; " + setup + "; " + vxdirShellCommand(cwd, env);
    for (const std::string& arg : args) command += " " + shellQuoted(arg);
    command += " 2>" + shellQuoted(scratch.at("err"));
    LimitedRun r;
    int status = -1;
    r.out = commandOutput("bash -c " + shellQuoted(command), &status);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = commandOutput("cat " + shellQuoted(scratch.at("err")));
    return r;
}

// Shell commands that leave `count` descriptors open from 3 on, inherited by
// the program, under a limit of 1,024.
std::string inherited(int count) {
    return "ulimit -n 1024; for ((fd = 3; fd < " + std::to_string(3 + count) +
           "; ++fd)); do eval \"exec $fd</dev/null\"; done";
}

const std::string shortMessage = "vxdir: resources ran short: the listing is incomplete\n";

bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// The sanitizers check that memory can be read by writing it to a pipe: with
// no descriptor free they report a virtual call as made on an invalid object.
constexpr const char* sanitizerNeedsDescriptors = "a sanitizer's own checks need free descriptors";

}  // namespace

TEST(Resources, FewDescriptorsStillListEveryFolderAndFile) {
    if (underSanitizer()) GTEST_SKIP() << sanitizerNeedsDescriptors;
    TempTree tree;
    const std::string bottom = tree.chain("CHAIN", 40);
    ASSERT_EQ(commandOutput("printf x > " + shellQuoted(bottom + "/BOTTOM.TXT") + " && echo ok"), "ok\n");
    const std::string gif("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13);
    for (int i = 0; i < 116; ++i) tree.file("FILES/F" + std::to_string(100 + i) + ".GIF", gif);

    // The time zone is read from a file too: without a descriptor for it every time would be UTC.
    const std::map<std::string, std::string> newYork = {{"TZ", "America/New_York"}};
    const struct {
        std::string setup;
        std::vector<std::string> args;
        std::string folder;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"ulimit -n 16", {"/S", "/B"}, "CHAIN", {}},
        {"ulimit -n 16", {"/S"}, "CHAIN", newYork},
        {"ulimit -n 5", {}, "FILES", newYork},
        {"ulimit -n 5", {"/S"}, "CHAIN", {}},
        {inherited(1010), {}, "FILES", {}},
        {inherited(1010), {"/S"}, "CHAIN", {}},
    };
    for (const auto& c : cases) {
        const RunResult whole = runVxdir(c.args, tree.at(c.folder), c.env);
        ASSERT_EQ(whole.code, 0);
        // Several runs: analysis threads that race for the last descriptors lost different files each time.
        for (int run = 0; run < 3; ++run) {
            const LimitedRun r = runLimited(c.setup, c.args, tree.at(c.folder), c.env);
            EXPECT_EQ(r.code, 0) << c.setup << " " << c.folder << ": " << r.err;
            EXPECT_EQ(r.err, "") << c.setup << " " << c.folder;
            EXPECT_EQ(maskVolatile(r.out), maskVolatile(whole.out)) << c.setup << " " << c.folder;
        }
    }
}

TEST(Resources, NoDescriptorForAnyFileEndsWithAMessageAndCodeSeven) {
    if (underSanitizer()) GTEST_SKIP() << sanitizerNeedsDescriptors;
    TempTree tree;
    const std::string gif("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13);
    for (int i = 0; i < 20; ++i) tree.file("F" + std::to_string(100 + i) + ".GIF", gif);
    const RunResult whole = runVxdir({}, tree.path());
    // The folder takes the one descriptor left: every file is listed, none analysed, and the run says so.
    const LimitedRun r = runLimited("ulimit -n 4", {}, tree.path());
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.err, shortMessage);
    const std::vector<std::string> lines = outputLines(r.out);
    ASSERT_EQ(lines.size(), outputLines(whole.out).size());
    EXPECT_EQ(lines[3], "F100     GIF       13  03-07-95   1:45p");
}

TEST(Resources, ATenThousandDeepTreeIsWalkedWithTheFewDescriptorsLeft) {
    if (underSanitizer()) GTEST_SKIP() << sanitizerNeedsDescriptors;
    TempTree tree;
    tree.chain("TOP", 10000);
    const RunResult whole = runVxdir({"/S", "/B"}, tree.at("TOP"));
    ASSERT_EQ(whole.code, 0);
    ASSERT_EQ(outputLines(whole.out).size(), 10000u);  // the folder below, in each one
    const LimitedRun r = runLimited(inherited(1005), {"/S", "/B"}, tree.at("TOP"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, whole.out);
    commandOutput("rm -rf " + shellQuoted(tree.at("TOP")));
}

TEST(Resources, ShortMemoryListsOnFewerThreadsOrEndsWithAMessage) {
    if (underSanitizer()) GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
    TempTree tree;
    tree.file("SMALL/A.TXT", "a");
    const RunResult whole = runVxdir({}, tree.at("SMALL"));
    // No helper thread can start in 32,000 KB: the listing is made on one.
    const LimitedRun small = runLimited("ulimit -v 32000", {}, tree.at("SMALL"));
    EXPECT_EQ(small.code, 0) << small.err;
    EXPECT_EQ(maskVolatile(small.out), maskVolatile(whole.out));
    // A folder whose entries do not fit at all ends with the message, not an abort.
    commandOutput("mkdir " + shellQuoted(tree.at("BIG")) + " && cd " + shellQuoted(tree.at("BIG")) +
                  " && seq -f F%07g.DAT 50000 | xargs touch");
    const LimitedRun big = runLimited("ulimit -v 8000", {}, tree.at("BIG"));
    EXPECT_EQ(big.code, 7);
    EXPECT_EQ(big.err, shortMessage);
}
