// Shared set-up of the layer's tests: a temporary tree mapped to drive T:,
// the environment the layer reads, and a fresh start of the layer's state.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/host.h"
#include "support/run_program.h"

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old.first) setenv(name.c_str(), old.second.c_str(), 1);
            else unsetenv(name.c_str());
        }
        resetHostState();
    }
    // An empty value unsets.
    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
        resetHostState();
    }

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// A test on its own tree, mapped to T:, in UTC, code page 437, C locale.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        startDir_ = cwd;
        env.set("VXDIR_DRIVES", "T=" + tree.path());
        env.set("TZ", "UTC");
        env.set("LC_ALL", "C");
        env.set("VXDIR_CODEPAGE", "");
    }
    void TearDown() override {
        if (chdir(startDir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << startDir_;
    }
    void enter(const std::string& hostPath) {
        ASSERT_EQ(chdir(hostPath.c_str()), 0) << hostPath;
        resetHostState();
    }

    TempTree tree;
    ScopedEnvironment env;

private:
    std::string startDir_;
};
