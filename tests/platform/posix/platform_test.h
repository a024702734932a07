// Shared set-up of the layer's tests: a temporary tree mapped to drive T:,
// the environment the layer reads, and a fresh start of the layer's state.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "host_variables.h"
#include "platform/posix/host.h"
#include "support/run_program.h"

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
    HostVariables env;

private:
    std::string startDir_;
};
