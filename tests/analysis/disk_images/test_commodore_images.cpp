// Commodore tape and disk images on fixtures built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/file_window.h"
#include "analysis/frame/frame.h"
#include "core/messages.h"
#include "core/options.h"
#include "platform/dos.h"
#include "support/analysis_harness.h"

namespace {

// Builds tape and disk images in memory, hands them to analyseBytes under a file name, and checks
// the type tag, file count and disk or tape name in the FileEntry that comes back. The tape test
// patches one image between two calls. The disk tests take theirs from d64Image, which writes the
// map sector and then the directory sectors along a chain of links.
class DiskImages : public ::testing::Test {
};

}  // namespace

TEST_F(DiskImages, T64CountAndTapeName) {
    Bytes b;
    b.text("C64S tape image file").padTo(34).u16(30).u16(2).padTo(40).text("GAMES").fill(' ', 19).padTo(256);
    FileEntry e = analyseBytes("TAPE.T64", b);
    EXPECT_EQ(e.typeTag, "T64 ");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.method, "GAMES     ");
    // With the count at 36 zeroed, the 30 at 34 is reported instead of the 2. A name that starts
    // with a zero byte comes out as ten blanks.
    b.put16(36, 0).putText(40, std::string(1, '\0'));
    e = analyseBytes("TAPE.T64", b);
    EXPECT_EQ(e.fileCount, 30);
    EXPECT_EQ(e.method, "          ");
}

namespace {

// Track 18 follows 17 tracks of 21 sectors of 256 bytes: 17 x 21 x 256 = 91392.
constexpr size_t directoryTrack = 91392;

// A D64 image: the map sector with the disk name, and directory sectors chained from 18/1.
Bytes d64Image(size_t size, const std::vector<std::pair<uint8_t, uint8_t>>& chain,
               const std::vector<uint8_t>& typeBytes) {
    Bytes b;
    b.padTo(size);
    b.put8(directoryTrack, 18).put8(directoryTrack + 1, 1).put8(directoryTrack + 2, 0x41);
    b.putText(directoryTrack + 144, "MY DISK");
    for (size_t k = 7; k < 16; ++k) b.put8(directoryTrack + 144 + k, 0xA0);
    uint8_t sector = 1;
    size_t t = 0;
    for (const auto& link : chain) {
        // Only the link's sector number places data; its track number is written but not followed.
        // Types go to eight entries of 32 bytes per sector, so twelve split into 8 and 4.
        const size_t at = directoryTrack + 256u * sector;
        b.put8(at, link.first).put8(at + 1, link.second);
        for (size_t j = 0; j < 8 && t < typeBytes.size(); ++j) b.put8(at + 32 * j + 2, typeBytes[t++]);
        sector = link.second;
    }
    return b;
}

}  // namespace

TEST_F(DiskImages, D64SizesTagVariantAndDirectory) {
    // 683 x 256 = 174848 and 768 x 256 = 196608; one extra byte per sector gives 175531 and
    // 197376.
    const struct {
        size_t size;
        const char* tag;
    } sizes[] = {{174848, "D64 "}, {175531, "D64E"}, {196608, "D64+"}, {197376, "D64e"}};
    // The types with the top bit set (82h, 81h, 80h) count, 00h and 01h do not: three files.
    const std::vector<uint8_t> fiveEntries = {0x82, 0x00, 0x81, 0x01, 0x80};
    for (const auto& s : sizes) {
        FileEntry e = analyseBytes("DISK.D64", d64Image(s.size, {{0, 255}}, fiveEntries));
        EXPECT_EQ(e.typeTag, s.tag);
        EXPECT_EQ(e.fileCount, 3);
        EXPECT_EQ(e.ratio, 0);
        EXPECT_EQ(e.method, "MY DISK   ");
    }
    EXPECT_EQ(analyseBytes("DISK.D64", d64Image(197377, {{0, 255}}, fiveEntries)).kind, kindNone);
    Bytes noMap = d64Image(174848, {{0, 255}}, fiveEntries);
    noMap.put8(directoryTrack + 2, 0x42);
    EXPECT_EQ(analyseBytes("DISK.D64", noMap).kind, kindNone);
}

TEST_F(DiskImages, D64ChainAcrossSectorsAndBackToOneAlreadyRead) {
    const std::vector<uint8_t> twelve(12, 0x82);
    EXPECT_EQ(analyseBytes("DISK.D64", d64Image(174848, {{18, 4}, {0, 255}}, twelve)).fileCount, 12);
    // 18/1 -> 18/4 -> 18/1 again: each sector counts once.
    EXPECT_EQ(analyseBytes("DISK.D64", d64Image(174848, {{18, 4}, {18, 1}}, twelve)).fileCount, 12);
    EXPECT_EQ(analyseBytes("DISK.D64", d64Image(174848, {{18, 1}}, twelve)).fileCount, 8);
}

