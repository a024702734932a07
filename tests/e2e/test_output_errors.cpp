// Standard output that cannot be written: a full disk, a closed descriptor, a
// reader that has gone away while SIGPIPE is ignored.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_program.h"

namespace {

constexpr int writeErrorCode = 4;

// A tree whose /S listing is far longer than the output buffer.
void manyFolders(TempTree& tree) {
    for (int i = 0; i < 400; ++i) tree.file("D" + std::to_string(1000 + i) + "/F.TXT", "x");
}

struct ShellRun {
    std::string err;
    int code = -1;
};

// Runs the program in the tree through the shell with the given tail
// (arguments and redirections); standard error is collected.
ShellRun runWithShell(const TempTree& tree, const std::string& tail, const std::string& before = "",
                      const std::string& launcher = "", const std::map<std::string, std::string>& extraEnv = {}) {
    TempTree scratch;
    const std::string errFile = scratch.at("err");
    const std::string script =
        "(" + before + vxdirShellCommand(tree.path(), extraEnv, launcher) + " " + tail + ") 2>" + shellQuoted(errFile) + "; echo $?";
    const std::string out = commandOutput("bash -c " + shellQuoted(script));
    ShellRun r;
    r.code = std::stoi(out.empty() ? "-1" : out);
    r.err = commandOutput("cat " + shellQuoted(errFile));
    return r;
}

}  // namespace

TEST(OutputErrors, AFullDiskAndAClosedOutputEndWithTheMessageAndTheirCode) {
    TempTree tree;
    manyFolders(tree);
    const struct {
        const char* tail;
        const char* message;
    } cases[] = {
        {"/S >/dev/full", "vxdir: write error: No space left on device\n"},
        {"/S >&-", "vxdir: write error: Bad file descriptor\n"},
        {">&-", "vxdir: write error: Bad file descriptor\n"},
        {"/? >&-", "vxdir: write error: Bad file descriptor\n"},
        {"/S </dev/null >&0", "vxdir: write error: Bad file descriptor\n"},  // open, but only for reading
    };
    for (const auto& c : cases) {
        const ShellRun r = runWithShell(tree, c.tail);
        EXPECT_EQ(r.code, writeErrorCode) << c.tail;
        EXPECT_EQ(r.err, c.message) << c.tail;
    }
}

TEST(OutputErrors, AReaderGoneWithSigpipeIgnoredStopsTheListingAtOnce) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    manyFolders(tree);
    TempTree scratch;
    const std::string trace = scratch.at("trace");
    // The shell passes the ignored SIGPIPE on to the program; head reads one line and goes.
    // A sanitizer build's leak check cannot run under ptrace, so it is off for this run.
    const ShellRun r = runWithShell(tree, "/S | head -1 >/dev/null; exit ${PIPESTATUS[0]}", "trap '' PIPE; ",
                                    "strace -f -qq -e trace=write,getdents64 -o " + shellQuoted(trace),
                                    {{"ASAN_OPTIONS", "detect_leaks=0"}});
    const std::string log = commandOutput("cat " + shellQuoted(trace));
    if (log.find("PTRACE") != std::string::npos || log.empty()) GTEST_SKIP() << "strace cannot trace here";
    EXPECT_EQ(r.code, writeErrorCode);
    EXPECT_EQ(r.err, "vxdir: write error: Broken pipe\n");
    // After the write that failed, the message is the only write and no folder is read.
    const size_t failed = log.find("EPIPE");
    ASSERT_NE(failed, std::string::npos) << log;
    const std::string after = log.substr(log.find('\n', failed) + 1);
    EXPECT_EQ(after.find("getdents64"), std::string::npos) << after;
    EXPECT_EQ(after.find(" write(1, "), std::string::npos) << after;
    EXPECT_NE(after.find("write(2, \"vxdir: write error: Broken pipe"), std::string::npos) << after;
}

TEST(OutputErrors, WithSigpipeAtItsDefaultTheSignalEndsTheRun) {
    TempTree tree;
    manyFolders(tree);
    const ShellRun r = runWithShell(tree, "/S | head -1 >/dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.code, 128 + 13);  // killed by SIGPIPE, as any tool in a pipe
    EXPECT_EQ(r.err, "");
}
