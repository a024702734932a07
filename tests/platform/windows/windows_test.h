// Shared set-up of the Win32 backend's tests: a temporary tree mapped to
// drive T:, environment variables for one test, and child processes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_variables.h"
#include "platform/windows/windows_host.h"

// A temporary folder, removed with everything in it at the end of the test.
// Files are written through "\\?\" paths, so a name such as CON.GIF is a file.
class WinTree {
public:
    WinTree();
    ~WinTree();
    WinTree(const WinTree&) = delete;
    WinTree& operator=(const WinTree&) = delete;

    const std::wstring& path() const { return root_; }
    std::wstring at(const std::wstring& relative) const { return root_ + L"\\" + relative; }
    void file(const std::wstring& relative, const std::string& bytes, int64_t unixTime = defaultTime);
    void touch(const std::wstring& relative, int64_t unixTime) const;

    // 1995-03-07 13:45:00 UTC.
    static constexpr int64_t defaultTime = 794583900;

private:
    std::wstring root_;
};

// A test on its own tree, mapped to T:, code page 437.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("VXDIR_DRIVES", "T=" + narrow(tree.path()));
        env.set("VXDIR_CODEPAGE", "437");
    }

    WinTree tree;
    HostVariables env;
};

// A child process whose standard output comes back through a pipe, or
// that writes to the test's console.
class Child {
public:
    enum class Output { pipe, console };
    explicit Child(const std::wstring& commandLine, Output output = Output::pipe, const std::wstring& folder = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return process_ != nullptr; }
    // Reads the child's output until `text` has appeared; false when it ended first.
    bool waitForOutput(const std::string& text);
    // Everything the child wrote until it ended.
    std::string allOutput();
    // Closes the child's standard input and waits for its exit code (-1 on a timeout).
    int finish(DWORD timeoutMs = 30000);

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE input_ = nullptr;
    std::string got_;
};

// A host path quoted for a command line.
std::wstring quoted(const std::wstring& path);

// A Unix time as a host time.
FILETIME hostTime(int64_t unixTime);
