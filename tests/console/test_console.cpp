// The colour table and its user file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "support/run_program.h"

namespace {

// Each test lays its file over a table of its own, made from the defaults.
class ColourFile : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so a path left set would reach the tests that
    // follow.
    void TearDown() override { unsetenv("DIRCOLOR"); }
    // A copy, made anew for each test, so that loading a file never alters the defaults it is
    // compared with.
    ColourTable table = defaultColourTable;
};

// A colour file whose every byte is its own offset mod 251, so rows show where they came from.
std::string patternBytes(size_t n) {
    std::string s(n, '\0');
    // Byte 250 is 250 and byte 251 is 0 again. As 251 does not divide evenly into rows of 99
    // bytes, no two rows of the table receive the same bytes.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

}  // namespace

// A cell is returned as a complete escape sequence: 1 is bold and 30 to 37 choose the foreground,
// so 1;37 is bright white.
TEST(ColourTableDefaults, WhiteNamesYellowInfoOnBlack) {
    EXPECT_EQ(defaultColourTable.cell(0, 0), "\x1b[1;37m");
    EXPECT_EQ(defaultColourTable.cell(0, 1), "\x1b[1;33m");
    EXPECT_EQ(defaultColourTable.cell(0, 2), "\x1b[1;31m");
    EXPECT_EQ(defaultColourTable.cell(0, 3), "\x1b[1;35m");
    EXPECT_EQ(defaultColourTable.cell(0, 4), "\x1b[1;32m");
    EXPECT_EQ(defaultColourTable.cell(0, 5), "\x1b[1;36m");
    EXPECT_EQ(defaultColourTable.cell(0, 8), "\x1b[1;37m");
    EXPECT_EQ(defaultColourTable.cell(6, 0), "\x1b[1;37m");
    EXPECT_EQ(defaultColourTable.cell(6, 8), "\x1b[1;33m");
}

TEST_F(ColourFile, FullFileReplacesTheTable) {
    TempTree tree;
    // 693 bytes are exactly seven rows of 99, the whole table.
    tree.file("colours", patternBytes(693));
    setenv("DIRCOLOR", tree.at("colours").c_str(), 1);
    loadColourFile(table);
    // Read as unsigned, since pattern values above 127 would be negative in a signed char and fail
    // the comparison.
    const auto* bytes = reinterpret_cast<const unsigned char*>(table.cells);
    for (size_t i = 0; i < 693; ++i) ASSERT_EQ(bytes[i], i % 251) << i;
}

TEST_F(ColourFile, ShortFileReplacesOnlyTheBytesRead) {
    TempTree tree;
    tree.file("colours", patternBytes(400));
    setenv("DIRCOLOR", tree.at("colours").c_str(), 1);
    loadColourFile(table);
    const auto* now = reinterpret_cast<const unsigned char*>(table.cells);
    const auto* before = reinterpret_cast<const unsigned char*>(defaultColourTable.cells);
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(now[i], i % 251) << i;  // rows 0-3 and 4 bytes of row 4
    for (size_t i = 400; i < 693; ++i) ASSERT_EQ(now[i], before[i]) << i;
}

TEST_F(ColourFile, MissingFileOrFolderKeepsTheTable) {
    TempTree tree;
    tree.folder("dir");
    for (const std::string& name : {tree.at("missing"), tree.at("dir"), std::string()}) {
        setenv("DIRCOLOR", name.c_str(), 1);
        loadColourFile(table);
        EXPECT_EQ(std::memcmp(table.cells, defaultColourTable.cells, sizeof defaultColourTable.cells), 0) << name;
    }
}

TEST_F(ColourFile, LengthByteAboveTenShowsTheTenCharacters) {
    // The length comes straight from the user's file and may be any byte; cell() has to limit it
    // to the ten characters a cell can hold.
    table.cells[2][3].length = 200;
    EXPECT_EQ(table.cell(2, 3).size(), 10u);
}

TEST_F(ColourFile, FifoAndRandomBytesNeverBlockOrOverrun) {
    TempTree tree;
    ASSERT_EQ(mkfifo(tree.at("fifo").c_str(), 0600), 0);
    setenv("DIRCOLOR", tree.at("fifo").c_str(), 1);
    loadColourFile(table);  // a FIFO is not read, so nothing waits for a writer
    EXPECT_EQ(std::memcmp(table.cells, defaultColourTable.cells, sizeof defaultColourTable.cells), 0);

    // A megabyte is far more than the table holds, so the load must stop after the table's size.
    std::string random(1 << 20, '\0');
    uint32_t x = 12345;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The product
    // wraps in 32 bits by design, and the top byte is taken because the low bits of such a
    // generator repeat quickly.
    for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    tree.file("random", random);
    setenv("DIRCOLOR", tree.at("random").c_str(), 1);
    loadColourFile(table);
    EXPECT_EQ(std::memcmp(table.cells, random.data(), sizeof table.cells), 0);
    // Random data puts lengths of up to 255 into the cells, and none may yield more than ten
    // characters.
    for (int r = 0; r < colourRows; ++r)
        for (int c = 0; c < colourCells; ++c) EXPECT_LE(table.cell(r, c).size(), 10u);
}
