// Path completion of the command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "driver/command_line.h"
#include "support/run_program.h"

namespace {

// The drive table is read once per process, so the tree is mapped before any test runs.
struct MappedTree : ::testing::Environment {
    TempTree tree;
    void SetUp() override {
        tree.folder("sub/deeper");
        setenv("VXDIR_DRIVES", ("T=" + tree.path()).c_str(), 1);
    }
};
MappedTree* mapped = static_cast<MappedTree*>(::testing::AddGlobalTestEnvironment(new MappedTree));

}  // namespace

TEST(CompletePath, DriveFolderPointsAndCase) {
    ASSERT_EQ(chdir(mapped->tree.at("sub").c_str()), 0);
    const struct {
        const char* typed;
        const char* full;
    } cases[] = {
        {"", "T:\\SUB\\"},
        {"read.txt", "T:\\SUB\\READ.TXT"},
        {"deeper", "T:\\SUB\\DEEPER"},
        {"deeper\\", "T:\\SUB\\DEEPER\\"},
        {"..", "T:\\"},
        {"..\\other\\*.gif", "T:\\OTHER\\*.GIF"},
        {"\\a\\.\\b\\..\\c", "T:\\A\\C"},
        {"..\\..\\..\\..", "T:\\"},
        {"t:", "T:\\SUB\\"},
        {"t:x.txt", "T:\\SUB\\X.TXT"},
        {"T:\\", "T:\\"},
        {"c:\\tmp", "C:\\TMP"},
        {"read.", "T:\\SUB\\READ."},
    };
    for (const auto& c : cases) EXPECT_EQ(completePath(c.typed), c.full) << c.typed;
}
