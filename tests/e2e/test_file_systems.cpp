// The summary's figures on file systems other than the drive's root: the
// free space of the file system that holds the listed folder, and byte
// totals beyond 64 bits.
#include <gtest/gtest.h>

#include <sys/statfs.h>
#include <unistd.h>

#include <string>

#include "support/run_program.h"

namespace {

constexpr long long nearlyEightExbibytes = 0x7FFFFFFFFFFFFFFFLL;  // the largest size a tmpfs file can have
constexpr unsigned tmpfsMagic = 0x01021994;

bool onTmpfs(const std::string& folder) {
    struct statfs fs{};
    return statfs(folder.c_str(), &fs) == 0 && static_cast<unsigned>(fs.f_type) == tmpfsMagic;
}

}  // namespace

TEST(FileSystems, AFolderOnATmpfsBelowTheRootShowsTheTmpfsFreeSpace) {
    TempTree tree;
    tree.folder("mnt");
    // A tmpfs of 4 MiB of its own, mounted in a mount namespace of the run's own.
    const std::string mountPoint = tree.at("mnt");
    const std::string script = "mount -t tmpfs -o size=4m vxdir-test " + shellQuoted(mountPoint) + " && : > " +
                               shellQuoted(mountPoint + "/EMPTY.TXT") + " && " +
                               vxdirShellCommand(tree.path(), {{"VXDIR_DRIVES", ""}}) + " " +
                               shellQuoted(mountPoint) + " 2>&1";
    int status = 0;
    const std::string out = commandOutput("unshare -m sh -c " + shellQuoted(script) + " 2>&1", &status);
    if (status != 0 && out.find("EMPTY") == std::string::npos)
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << out;
    // The folder lies on C: (the host's root), whose own file system is another.
    EXPECT_NE(out.find("    3 file(s), 0 bytes, 4194304 bytes free\n"), std::string::npos) << out;
}

TEST(FileSystems, TotalsBeyondSixtyFourBitsStayAtTheLargestFigure) {
    if (!onTmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is no tmpfs here, so sizes near 2^63 cannot be made";
    TempTree tree("/dev/shm");
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
        tree.file(name, "");
        ASSERT_EQ(truncate(tree.at(name).c_str(), nearlyEightExbibytes), 0) << name;  // sparse: no space taken
        tree.touch(name);
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/D"}, std::vector<std::string>{"/S"}}) {
        const RunResult r = runVxdir(args, tree.path());
        EXPECT_NE(r.out.find("A        DAT 9223372036854775807 03-07-95  1:45p\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("    3 file(s), 18446744073709551615 bytes, "), std::string::npos) << r.out;
    }
}
