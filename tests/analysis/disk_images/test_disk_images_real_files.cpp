// Disk images made by their tools whose root directory is larger than one
// window of the analysis, checked against the tools' own listings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/run_program.h"

TEST(DiskImagesRealFiles, IsoRootDirectoryBeyondOneWindowIsCountedWhole) {
    REQUIRE_TOOLS("genisoimage", "isoinfo");
    TempTree tree;
    const std::string dir = tree.path();
    // 2,500 files with Rock Ridge names: a root directory of some 400 KB.
    int code = 0;
    commandOutput("cd '" + dir + "' && mkdir d && for i in $(seq 1 2500); do : > d/file_with_a_longer_name_$i.txt; done && "
                  "genisoimage -quiet -R -J -V MANY -o many.iso d 2>/dev/null && rm -r d", &code);
    ASSERT_EQ(code, 0);
    // isoinfo -l: a line per entry of the root, its mode first.
    std::istringstream listed(commandOutput("isoinfo -l -i '" + dir + "/many.iso'"));
    long long files = 0;
    for (std::string line; std::getline(listed, line);) files += !line.empty() && line[0] == '-';
    ASSERT_EQ(files, 2500);
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("MANY     ISO  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ISO " + std::to_string(files) + " Files   0 % MANY\n"), std::string::npos) << r.out;
}
