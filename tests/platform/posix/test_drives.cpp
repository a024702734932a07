// Drive letters over host folders, current drive and directory, host paths
// as DOS paths, free space and serial number.
#include <sys/statvfs.h>

#include "platform_test.h"

namespace {

// Maps folders of a temporary tree to drive letters through the environment and checks how DOS
// paths, host paths and the working folder translate into each other. Mappings change through
// env.set and the working folder through enter, because both also reset the state the layer holds;
// a bare chdir would leave old answers in place. The fixed hash digits in expected paths, such as
// WO5B66~1, depend on the exact host names created here.
class Drives : public PlatformTest {};

TEST_F(Drives, MappedFoldersAndMalformedItemsThatAreSkipped) {
    tree.file("a.txt", "");
    tree.file("sub/b.txt", "");
    // The string mixes broken items with good ones to show that one bad item does not stop those
    // after it. T appears twice, first with a folder that does not exist, and the second item has
    // to take effect.
    env.set("VXDIR_DRIVES", "garbage;;X;5=/tmp;D=relative;C=" + tree.path() + ";e=" + tree.path() + "/sub/;T=/nowhere;T=" +
                                tree.path() + ";Q=/no/such/folder");
    // Attribute 0 leaves folders out, so a.txt is counted and the folder sub is not.
    EXPECT_EQ(findEntries("T:\\*.*", 0).size(), 1u);
    EXPECT_EQ(findEntries("E:\\*.*", 0).size(), 1u) << "lower-case letter and closing slash";
    EXPECT_EQ(findEntries("E:\\B.TXT", 0).size(), 1u);
    EXPECT_TRUE(findEntries("D:\\*.*", attrDirectory).empty()) << "a relative folder maps nothing";
    EXPECT_TRUE(findEntries("Q:\\*.*", attrDirectory).empty());
    EXPECT_EQ(freeSpace("Q:\\"), -1);
    EXPECT_EQ(freeSpace("D:\\"), -1);
    uint32_t serial = 0;
    EXPECT_FALSE(mediaSerial('D', serial));
    // C: stays the host's root.
    EXPECT_FALSE(findEntries("C:\\TMP", attrDirectory).empty());
}

TEST_F(Drives, CurrentDriveIsTheMostSpecificMappingOfTheWorkingFolder) {
    tree.folder("Work Files/deeper");
    tree.folder("plain/inner");
    // U lies inside T, so a folder below plain belongs to both drives and the deeper mapping has
    // to win.
    env.set("VXDIR_DRIVES", "T=" + tree.path() + ";U=" + tree.path() + "/plain");
    enter(tree.path());
    EXPECT_EQ(currentDrive(), 'T');
    EXPECT_EQ(currentDirectory('T'), "");
    enter(tree.at("Work Files/deeper"));
    EXPECT_EQ(currentDrive(), 'T');
    // The result carries neither drive letter nor leading backslash, and each folder appears under
    // its DOS name.
    EXPECT_EQ(currentDirectory('T'), "WO5B66~1\\DEEPER");
    enter(tree.at("plain/inner"));
    EXPECT_EQ(currentDrive(), 'U');
    EXPECT_EQ(currentDirectory('U'), "INNER");
    // T also holds this folder and reports its own longer way to it, although U is the current
    // drive.
    EXPECT_EQ(currentDirectory('T'), "PLAIN\\INNER");
    EXPECT_EQ(currentDirectory('Z'), "");
    // A path without drive or root continues from there.
    tree.file("plain/inner/here.txt", "");
    EXPECT_EQ(findEntries("HERE.TXT", 0).size(), 1u);
    // A letter without a backslash starts at that drive's current directory, here PLAIN\INNER, so
    // both patterns reach the same file.
    EXPECT_EQ(findEntries("T:HERE.TXT", 0).size(), 1u);
    enter("/");
    EXPECT_EQ(currentDrive(), 'C');
    EXPECT_EQ(currentDirectory('C'), "");
    EXPECT_EQ(currentDirectory('T'), "") << "a drive that does not hold the working folder is at its root";
}

TEST_F(Drives, ADriveMappedThroughALinkHoldsTheWorkingFolder) {
    // A second tree keeps the link outside the folder it points to.
    TempTree links;
    tree.folder("real/sub");
    const std::string link = links.at("linked");
    ASSERT_EQ(symlink(tree.at("real").c_str(), link.c_str()), 0);
    env.set("VXDIR_DRIVES", "L=" + link);
    // After chdir through a link, getcwd reports the real folder, whose text does not begin with
    // the mapped path. The drive is found only if the mapping is resolved too.
    enter(link + "/sub");
    EXPECT_EQ(currentDrive(), 'L');
    EXPECT_EQ(currentDirectory('L'), "SUB");
}

TEST_F(Drives, HostPathsBecomeDosPathsOnTheDriveThatHoldsThem) {
    tree.file("Long Folder/Report 2024.txt", "");
    tree.file("Long Folder/short.txt", "");
    tree.file("caf\xc3\xa9/x.txt", "");
    struct Case {
        std::string host;
        bool found;
        std::string dos;
    };
    // Doubled slashes, "." and ".." are resolved before the names are translated. A path that does
    // not exist, runs on below a file, or is relative gives false.
    const Case cases[] = {
        {tree.path(), true, "T:\\"},
        {tree.path() + "/", true, "T:\\"},
        {tree.at("Long Folder"), true, "T:\\LO5F4A~1"},
        {tree.at("Long Folder/short.txt"), true, "T:\\LO5F4A~1\\SHORT.TXT"},
        {tree.at("Long Folder/Report 2024.txt"), true, "T:\\LO5F4A~1\\RE5111~1.TXT"},
        {tree.path() + "//Long Folder/./short.txt", true, "T:\\LO5F4A~1\\SHORT.TXT"},
        {tree.path() + "/Long Folder/../Long Folder/short.txt", true, "T:\\LO5F4A~1\\SHORT.TXT"},
        {tree.at("caf\xc3\xa9/x.txt"), true, "T:\\CAF\x90\\X.TXT"},
        {tree.at("caf\x82/x.txt"), true, "T:\\CAF\x90\\X.TXT"},  // as the command line holds it in code page 437
        {"/", true, "C:\\"},
        {"/tmp", true, "C:\\TMP"},
        {tree.at("missing.txt"), false, ""},
        {tree.at("Long Folder/short.txt/more"), false, ""},
        {"relative/path", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Starts empty for every case, so the failing rows also show that nothing is written to
        // it.
        std::string dos;
        EXPECT_EQ(hostPathToDos(c.host, dos), c.found) << c.host;
        EXPECT_EQ(dos, c.dos) << c.host;
    }
}

TEST_F(Drives, FreeSpaceAndSerialComeFromTheFileSystemOfTheFolder) {
    struct statvfs vfs{};
    ASSERT_EQ(statvfs(tree.path().c_str(), &vfs), 0);
    const int64_t free = freeSpace("T:\\*.*");
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
    const auto expected = static_cast<int64_t>(vfs.f_bavail * vfs.f_frsize);
    EXPECT_GT(free, 0);
    // Other tests write to the same file system meanwhile.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024);
    uint32_t serial = 0;
    const auto fsid = static_cast<uint64_t>(vfs.f_fsid);
    // Folds 64 bits into 32 by combining the halves: 0x0000000100000003 gives 1 ^ 3 = 2.
    const auto folded = static_cast<uint32_t>(fsid ^ (fsid >> 32));
    // An identifier that folds to 0 counts as no serial number. The variable is then still 0, so
    // the next check holds either way.
    EXPECT_EQ(mediaSerial('T', serial), folded != 0);
    EXPECT_EQ(serial, folded);
    EXPECT_EQ(freeSpace("Z:\\"), -1);
    // A mapped drive is not enough: the folder in the path must exist as well.
    EXPECT_EQ(freeSpace("T:\\MISSING\\*.*"), -1);
    EXPECT_FALSE(mediaSerial('Z', serial));
}

}  // namespace
