// The program over host folders: long and national names, host paths as
// arguments, devices in the tree, output in the locale's character set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_program.h"

namespace {

TEST(HostFolders, LongAndNationalNamesAreListedEnteredAndConverted) {
    TempTree tree;
    tree.file("caf\xc3\xa9.txt", "12");
    tree.file("Long Folder Name/inner file.txt", "345");
    // These two names differ only in case. README.TXT keeps its name and readme.txt gets an alias;
    // their sizes, 1 and 0 bytes, show in the listing which row is which file.
    tree.file("readme.txt", "");
    tree.file("README.TXT", "6");
    // Creating a file inside a folder changes the folder's own time, so the folders are touched
    // only once their contents stand.
    tree.touch("Long Folder Name");
    tree.touch("");
    // The folder counts among the 4 files, and the bytes are 2 + 0 + 1 = 3.
    const std::string listing =
        " Volume in drive T has no label\n"
        " Volume serial number is XXXX-XXXX\n"
        " Directory of T:\\*.*\n"
        "CAF?     TXT        2  03-07-95   1:45p PTXT                      \n"
        "LO8DE1~1     <DIR>     03-07-95   1:45p\n"
        "RE5D2C~1 TXT        0  03-07-95   1:45p PTXT                      \n"
        "README   TXT        1  03-07-95   1:45p PTXT                      \n"
        "    4 file(s), 3 bytes, N bytes free\n";
    const RunResult plain = runVxdir({}, tree.path());
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(maskVolatile(plain.out), listing) << "the C locale has no character outside ASCII";

    std::string utf8 = listing;
    // The accented capital takes two bytes in UTF-8 but one column, so the name grows by a byte
    // while the padding after it stays the same.
    utf8.replace(utf8.find("CAF?"), 4, "CAF\xc3\x89");
    const RunResult converted = runVxdir({}, tree.path(), {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(maskVolatile(converted.out), utf8) << "a UTF-8 locale gets the names in UTF-8";

    // Typed in UTF-8, the name reaches the file through its code-page form.
    const RunResult typed = runVxdir({"caf\xc3\xa9.txt", "/B"}, tree.path(), {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(typed.out, "CAF\xc3\x89.TXT\n");

    // The alias printed by the first listing is typed back as an argument, and the 3-byte file
    // inside has an alias of its own.
    const RunResult inside = runVxdir({"LO8DE1~1"}, tree.path());
    EXPECT_NE(inside.out.find(" Directory of T:\\LO8DE1~1\\*.*\n"), std::string::npos) << inside.out;
    EXPECT_NE(inside.out.find("INC144~1 TXT        3"), std::string::npos) << inside.out;
}

TEST(HostFolders, AHostPathArgumentListsTheFolderOnItsDrive) {
    TempTree tree;
    tree.file("Long Folder Name/data.bin", "xyz");
    TempTree elsewhere;
    // The run starts in a folder outside the tree mapped to T:, so the heading can only come from
    // matching the host path with that drive.
    const RunResult r = runVxdir({tree.at("Long Folder Name")}, elsewhere.path(), {{"VXDIR_DRIVES", "T=" + tree.path()}});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(" Directory of T:\\LO8DE1~1\\*.*\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DATA     BIN        3"), std::string::npos) << r.out;
}

// An ordinary open of a FIFO for reading waits for a writer, and there is none here: a run that
// did so would hang instead of failing an expectation.
TEST(HostFolders, AFifoInTheTreeIsListedAsSystemAndNeverBlocks) {
    TempTree tree;
    tree.file("file.txt", "abc");
    ASSERT_EQ(mkfifo(tree.at("pipe").c_str(), 0644), 0);
    const RunResult all = runVxdir({"/A", "/B"}, tree.path());
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out, "FILE.TXT\nPIPE\n");
    // Asking for system entries alone drops FILE.TXT, which shows that the FIFO carries that
    // attribute and the regular file does not.
    const RunResult system = runVxdir({"/AS", "/B"}, tree.path());
    EXPECT_EQ(system.out, "PIPE\n");
    const RunResult traced = runVxdir({"/A", "/XT"}, tree.path());
    EXPECT_EQ(traced.code, 0);
    EXPECT_NE(traced.out.find("PIPE"), std::string::npos);
}

TEST(HostFolders, SubdirectoryWalkEntersAliasedFolders) {
    TempTree tree;
    tree.file("First Level Folder/Second Level Folder/deep.txt", "1");
    tree.file("First Level Folder/mid.txt", "22");
    const RunResult listing = runVxdir({"/S"}, tree.path());
    EXPECT_EQ(listing.code, 0);
    // Both levels have names too long for DOS, so this heading appears only if the walk entered
    // each one and built the path from their aliases.
    EXPECT_NE(listing.out.find(" Directory of T:\\FIF7D9~1\\SE0878~1\\*.*\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("DEEP     TXT        1"), std::string::npos) << listing.out;
}

}  // namespace
