// Folders and names that could hang, crash or steer the listing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "support/analysis_harness.h"
#include "support/run_program.h"

namespace {

// A carriage return passes only directly before a line feed: "a\r\nb" gives false, "a\rb" gives
// true.
bool hasControlCharacters(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte such as FFh would be negative, compare as less than 20h and
        // be taken for a control character.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') continue;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The smallest header that says 8 by 4 pixels at 24 bits. The pixel data would start at byte 54
// and need 96 bytes, but the file ends at byte 60; that length is the size the listing of
// LOCKED.BMP expects.
Bytes smallBitmap() {
    Bytes b;
    b.text("BM").u32(0).u32(0).u32(54).u32(40).u32(8).u32(4).u16(1).u16(24).u32(0).padTo(60);
    return b;
}

}  // namespace

// The names end in EXE and WAV so that the extension alone invites a look into the contents; only
// the kind of the entry can hold the program back.
TEST(HostileFolders, FifoAndSocketAreListedAndNeverOpened) {
    TempTree tree;
    ASSERT_EQ(mkfifo(tree.at("PIPE.EXE").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Bounded by the size of sun_path, so a long temporary path is cut and does not run over the
    // structure.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", tree.at("SOCK.WAV").c_str());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    tree.file("A.TXT", "a");
    RunResult r = runVxdir({"/A", "/B"}, tree.path());
    EXPECT_EQ(r.out, "A.TXT\nPIPE.EXE\nSOCK.WAV\n");
    RunResult analysed = runVxdir({"/A", "/XX", "/XT"}, tree.path());  // would block on the FIFO if opened
    EXPECT_EQ(analysed.code, 0);
    // Marked in the size column, as a folder is.
    EXPECT_NE(analysed.out.find("\nPIPE     EXE <FIFO>    "), std::string::npos) << analysed.out;
    EXPECT_NE(analysed.out.find("\nSOCK     WAV <SOCK>    "), std::string::npos) << analysed.out;
    RunResult plain = runVxdir({"/B"}, tree.path());  // system entries need /A
    EXPECT_EQ(plain.out, "A.TXT\n");
    close(s);
}

// LOOP leads to its own folder and SUB/UP to the one above, so a walk that followed either would
// come back to where it started.
TEST(HostileFolders, LinkLoopsEndTheWalk) {
    TempTree tree;
    tree.file("SUB/A.TXT", "a");
    ASSERT_EQ(symlink(".", tree.at("LOOP").c_str()), 0);
    ASSERT_EQ(symlink("..", tree.at("SUB/UP").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tree.at("SUB/DANGLING").c_str()), 0);
    RunResult r = runVxdir({"/S", "/B"}, tree.path());
    EXPECT_EQ(r.code, 0);
    // Linked folders are listed, never entered; a dangling link is marked.
    EXPECT_EQ(r.out, "LOOP\nSUB\nA.TXT\nDANGLING\nUP\n");
    RunResult normal = runVxdir({"SUB"}, tree.path());
    EXPECT_NE(normal.out.find("DANGLING     <LINK>    "), std::string::npos) << normal.out;
    // A link that resolves to a folder shows as a folder; only the one without a target gets the
    // link mark.
    EXPECT_NE(normal.out.find("UP           <DIR>  "), std::string::npos) << normal.out;
}

TEST(HostileFolders, UnreadableFolderAndFileKeepTheWalkGoing) {
    TempTree tree;
    tree.file("A/CLOSED/SECRET.TXT", "s");
    tree.file("A/LOCKED.BMP", smallBitmap());
    tree.file("B/OPEN.TXT", "o");
    // The modes are taken away last, since nothing could be created inside CLOSED after this.
    chmod(tree.at("A/CLOSED").c_str(), 0);
    chmod(tree.at("A/LOCKED.BMP").c_str(), 0);
    // Run as nobody: the kernel lets root read any folder.
    RunResult r = runVxdir({"/S", "/B"}, tree.path(), {}, true);
    // One folder that can't be read sets the exit code, even though everything else was listed.
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.out, "A\nB\nCLOSED\nLOCKED.BMP\nOPEN.TXT\n");
    EXPECT_EQ(r.err, "vxdir: T:\\A\\CLOSED\\*.*: Access denied\n");
    RunResult listed = runVxdir({"A"}, tree.path(), {}, true);
    // Size and date need no right to read the file itself, so they still appear. The line end
    // straight after the time shows that no type tag was made up for contents that could not be
    // read.
    EXPECT_NE(listed.out.find("LOCKED   BMP       60  03-07-95   1:45p\n"), std::string::npos) << listed.out;
}

TEST(HostileFolders, ManyFilesAndDeepTrees) {
    TempTree tree;
    for (int i = 0; i < 3000; ++i) tree.file("MANY/F" + std::to_string(10000 + i), "x");
    std::string deep = "DEEP";
    for (int i = 0; i < 300; ++i) deep += "/D";
    tree.file(deep + "/LAST.TXT", "end");
    RunResult many = runVxdir({"MANY"}, tree.path());
    // The 3000 files plus "." and ".." make 3002 entries; with one byte in each file the sum is
    // 3000.
    EXPECT_NE(many.out.find(" 3002 file(s), 3000 bytes, "), std::string::npos);
    // The file lies 301 folders down, so finding it takes a walk through every level.
    RunResult walk = runVxdir({"LAST.TXT", "/S", "/B"}, tree.path());
    EXPECT_EQ(walk.code, 0);
    EXPECT_EQ(walk.out, "LAST.TXT\n");
    RunResult folders = runVxdir({"DEEP", "/S", "/B", "/AD"}, tree.path());
    // D in DEEP and in each level but the last; the bare list holds no "." and "..".
    EXPECT_EQ(outputLines(folders.out).size(), 300u);
}

TEST(HostileFolders, HostileNamesGetDistinctSafeNamesThatOpenTheRightFile) {
    TempTree tree;
    tree.file("readme.txt", "lower");
    // Differs from the file above only in case. Both would have the same DOS name, so at least one
    // must be shown under an alias.
    tree.file("README.TXT", "upper!");
    tree.file("esc\x1b[31mred.bmp", smallBitmap());
    tree.file("new\nline.txt", "n");
    tree.file("tab\there.txt", "t");
    tree.file("bad\xff\xfeutf8.txt", "u");
    tree.file("a long bitmap name.bmp", smallBitmap());
    RunResult r = runVxdir({}, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(hasControlCharacters(r.out)) << r.out;
    std::vector<std::string> names;
    for (const std::string& line : outputLines(runVxdir({"/B"}, tree.path()).out)) names.push_back(line);
    // One line for each of the seven files: a line feed let through from a name would add an
    // eighth.
    ASSERT_EQ(names.size(), 7u);
    for (size_t i = 0; i < names.size(); ++i) {
        // Twelve is the longest DOS name: eight characters, the point and three more.
        EXPECT_LE(names[i].size(), 12u) << names[i];
        for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
        // Every name shown can be typed back and names the same file.
        RunResult again = runVxdir({names[i], "/B"}, tree.path());
        EXPECT_EQ(again.out, names[i] + "\n") << names[i];
    }
    // The coloured name and the long one are the two bitmaps, and both must keep their extension
    // in the alias.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.find(".BMP") != std::string::npos; }), 2);
    // Both bitmaps behind aliases are opened and recognised.
    size_t bitmaps = 0;
    for (size_t at = r.out.find(" BMPW "); at != std::string::npos; at = r.out.find(" BMPW ", at + 1)) ++bitmaps;
    EXPECT_EQ(bitmaps, 2u) << r.out;
}
