// Files of a gigabyte whose headers lead a walk into a long hole of zero
// bytes (sparse files): each is analysed in milliseconds, and listed with
// what its walk found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/counted_work.h"
#include "support/run_program.h"

namespace {

constexpr off_t oneGiB = off_t{1} << 30;

// A sparse file of one GiB holding `header` at its start.
void sparseFile(const TempTree& tree, const std::string& name, const std::string& header) {
    const int fd = open(tree.at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(ftruncate(fd, oneGiB), 0);
    close(fd);
    tree.touch(name);
}

std::string le16(uint16_t v) { return {char(v), char(v >> 8)}; }
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

}  // namespace

TEST(HugeFiles, HeadersBeforeAGigabyteOfZerosAreAnalysedQuickly) {
    TempTree tree;
    sparseFile(tree, "SONG.MID", "MThd" + be32(6) + std::string("\0\1\0\1\0\x60", 6));
    sparseFile(tree, "TONE.WAV", "RIFF" + le32(0x7FFFFFFF) + "WAVE");
    sparseFile(tree, "WAIT.ANI", "RIFF" + le32(0x7FFFFFFF) + "ACON");
    sparseFile(tree, "LIST.WAV", "RIFF" + le32(0x7FFFFFFF) + "WAVELIST" + le32(0x7FFFFFF0) + "INFO");
    sparseFile(tree, "TUNE.ROL", std::string(218, '\0') + "\xFF\x7F");
    sparseFile(tree, "PACK.ARJ", std::string("\x60\xEA", 2));
    sparseFile(tree, "PACK.ZIP", std::string("PK\3\4", 4));
    sparseFile(tree, "PICT.GIF", "GIF89a");
    sparseFile(tree, "PICT.TIF", std::string("II*\0\x08\0\0\0", 8));
    sparseFile(tree, "CLIP.AVI", "RIFF" + le32(0x7FFFFFFF) + "AVI LIST");
    sparseFile(tree, "CLIP.MOV", be32(0) + "mdat");
    RunResult r = runVxdir({}, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("   11 file(s)"), std::string::npos) << r.out;
    // Zeros after the MIDI header are no track chunks.
    EXPECT_NE(r.out.find("SONG     MID 1073741824 03-07-95  1:45p MIDI                         0\n"),
              std::string::npos)
        << r.out;
    // 11 GiB in all; a walk through the zeros would take some 180,000 reads
    // of 64 KiB. The analyses read about 1,100 times and 7 MB together.
    REQUIRE_TOOLS("strace");
    const ReadCount reads = readsOf({}, tree.path(), {}, tree.path());
    EXPECT_GT(reads.calls, 11u);
    EXPECT_LT(reads.calls, 4000u);
    EXPECT_LT(reads.bytes, 32u << 20);
}

TEST(HugeFiles, AWalkThatJumpsThroughAHugeFileStopsAtItsReadBudget) {
    // 6,000 stored members 100,000 bytes apart: every header is a read of its own.
    constexpr uint32_t members = 6000;
    constexpr uint32_t spacing = 100000;
    TempTree tree;
    const int fd = open(tree.at("PACKED.ZIP").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (uint32_t k = 0; k < members; ++k) {
        const std::string header = std::string("PK\3\4", 4) + le16(10) + le16(0) + le16(0) + le32(0) + le32(0) +
                                   le32(spacing - 31) + le32(spacing - 31) + le16(1) + le16(0) + "A";
        ASSERT_EQ(pwrite(fd, header.data(), header.size(), off_t{k} * spacing), static_cast<ssize_t>(header.size()));
    }
    ASSERT_EQ(ftruncate(fd, off_t{members} * spacing), 0);
    close(fd);
    tree.touch("PACKED.ZIP");
    REQUIRE_TOOLS("strace");
    const ReadCount r = readsOf({}, tree.path(), {}, "PACKED.ZIP");
    std::smatch count;
    ASSERT_TRUE(std::regex_search(r.out, count, std::regex("PACKED   ZIP +[0-9]+ +03-07-95 +1:45p ZIP +([0-9]+) Files")))
        << r.out;
    // Listed with the members found before the budget ran out.
    EXPECT_GT(std::stoul(count[1]), 1000u) << r.out;
    EXPECT_LT(std::stoul(count[1]), members) << r.out;
    // The file is 600 MB; the budget stops the walk after about 4,100 reads and 17 MB.
    EXPECT_GT(r.calls, 1000u);
    EXPECT_LT(r.calls, 4500u);
    EXPECT_LT(r.bytes, 24u << 20);
}
