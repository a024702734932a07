// Runs the built vxdir on a temporary tree, for end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct RunResult {
    std::string out;  // standard output
    std::string err;  // standard error (the console without a terminal)
    int code = -1;    // exit code; -1 when killed by a signal
};

// A temporary folder, removed with everything in it at the end of the test.
// Files get a fixed modification time so that listings are stable.
class TempTree {
public:
    // A new folder in base (a host folder, /tmp unless given).
    explicit TempTree(const std::string& base = "/tmp");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return root_; }
    // Host path of a relative name inside the tree.
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }
    void file(const std::string& relative, const std::string& bytes, int64_t mtime = defaultTime);
    void file(const std::string& relative, const std::vector<uint8_t>& bytes, int64_t mtime = defaultTime);
    void folder(const std::string& relative, int64_t mtime = defaultTime);
    // Makes `levels` folders named `name`, each in the one before, starting in
    // relative (made too); returns the host path of the deepest, which may be
    // longer than a host path can be.
    std::string chain(const std::string& relative, int levels, const std::string& name = "D") const;
    // Sets the modification time of a path (after writing files into a folder).
    void touch(const std::string& relative, int64_t mtime = defaultTime) const;

    // 1995-03-07 13:45:00 UTC.
    static constexpr int64_t defaultTime = 794583900;

private:
    std::string root_;
};

// Runs the program with args in cwd (host path, of any length), stdin from
// /dev/null and no controlling terminal. The environment holds TZ=UTC,
// LC_ALL=C, PATH, HOME, the test run's VXDIR_THREADS and TSAN_OPTIONS, and
// VXDIR_DRIVES=T=<cwd> unless extraEnv sets them; an empty value unsets.
// With unprivileged, a run as root drops to the user nobody, so that files
// without read permission cannot be read. Standard output is a pipe, or with
// toFile a file (read back into out).
RunResult runVxdir(const std::vector<std::string>& args, const std::string& cwd,
                   const std::map<std::string, std::string>& extraEnv = {}, bool unprivileged = false,
                   bool toFile = false);

// The shell words that run the program as runVxdir does (same environment,
// in cwd), for tests that need the shell's redirections and pipes; append the
// arguments and redirections. An empty cwd leaves the shell's current folder
// (VXDIR_DRIVES is then best set in extraEnv). A launcher (such as "strace -o log") runs the
// program under it.
std::string vxdirShellCommand(const std::string& cwd, const std::map<std::string, std::string>& extraEnv = {},
                              const std::string& launcher = "");

// Quotes text as one shell word.
std::string shellQuoted(const std::string& text);

// Replaces the volume label, serial and free-space figure, which depend on the machine.
std::string maskVolatile(const std::string& output);

// Splits output into lines at each line feed.
std::vector<std::string> outputLines(const std::string& output);

// The named tools that are missing, separated by blanks, empty when all are
// there: a command is looked up on the PATH, a name holding "/" is a file
// that a package installs (a font, a Perl module, locale sources).
std::string missingTools(std::initializer_list<std::string_view> tools);

// True when VXDIR_REQUIRE_TOOLS is set (CI sets it): a test whose tools are
// missing then fails instead of skipping, so a broken install shows.
bool toolsRequired();

// Skips the test when a tool is missing, or fails it when tools are required.
// For a test body or SetUp.
#define REQUIRE_TOOLS(...)                                                                 \
    do {                                                                                   \
        const std::string missingTools_ = missingTools({__VA_ARGS__});                     \
        if (!missingTools_.empty()) {                                                      \
            if (toolsRequired()) FAIL() << "required tools are missing: " << missingTools_; \
            GTEST_SKIP() << "tools are missing: " << missingTools_;                        \
        }                                                                                  \
    } while (0)

// Runs a shell command and returns its standard output; status, when given,
// gets its exit status as pclose reports it (-1 when it could not start).
std::string commandOutput(const std::string& command, int* status = nullptr);
