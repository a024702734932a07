// RAR archives of the older layouts and 7-Zip headers on fixtures built in code.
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

class RarAndSevenZip : public ::testing::Test {
};

// A 7z archive: the start header, then the header it points to.
Bytes sevenZip(std::initializer_list<uint8_t> header) {
    Bytes b;
    b.text("7z\xBC\xAF\x27\x1C").u8(0).u8(4).u32(0).u32(0).u32(0).u32(static_cast<uint32_t>(header.size())).u32(0).u32(0);
    b.raw(header);
    return b;
}

}  // namespace

TEST_F(RarAndSevenZip, OldRarSkipsDirectoryAndLabelMembers) {
    Bytes b;
    b.text("RE~^").u16(7).u8(0);
    for (uint8_t attr : {0x20, 0x10, 0x08, 0x01}) {
        const size_t at = b.size();
        b.u32(30).u32(120).u16(0).u16(21).u32(0).u8(attr).u8(0).u8(1).u8(0).text("F");
        EXPECT_EQ(b.size() - at, 21u);
        b.fill('r', 30);
    }
    FileEntry e = analyseBytes("OLD.RAR", b);
    EXPECT_EQ(e.typeTag, "RAR ");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.ratio, 75);
    EXPECT_EQ(e.method, "");
}

namespace {

void rarBlock(Bytes& b, uint8_t type, uint16_t flags, uint16_t size, uint32_t added = 0, uint32_t unpacked = 0) {
    const size_t at = b.size();
    b.u16(0).u8(type).u16(flags).u16(size);
    if (flags & 0x8000) b.u32(added).u32(unpacked);
    b.padTo(at + size, 'h');
    if (flags & 0x8000) b.fill('d', added);
}

}  // namespace

TEST_F(RarAndSevenZip, NewRarCountsFileBlocksAndStepsOverAddedData) {
    Bytes b;
    b.raw({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
    rarBlock(b, 0x73, 0, 13);
    rarBlock(b, 0x74, 0x8000, 40, 25, 100);
    rarBlock(b, 0x7A, 0x8000, 30, 500);  // sub-block with data of its own: stepped over, not counted
    rarBlock(b, 0x74, 0x8000, 40, 75, 100);
    rarBlock(b, 0x7B, 0, 7);
    FileEntry e = analyseBytes("NEW.RAR", b);
    EXPECT_EQ(e.typeTag, "RARn");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.ratio, 50);
    // A block of size 0 does not move on: the walk ends with what it has.
    Bytes stuck;
    stuck.raw({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
    rarBlock(stuck, 0x74, 0x8000, 40, 25, 100);
    stuck.u16(0).u8(0x74).u16(0).u16(0).zeros(40);
    EXPECT_EQ(analyseBytes("STUCK.RAR", stuck).fileCount, 2);
}

TEST_F(RarAndSevenZip, SevenZipHeadersThatRepeatAPropertyOrBreakOff) {
    constexpr uint8_t header = 0x01, files = 0x05, emptyStream = 0x0E, end = 0x00;
    // One item with no stream, told twice: a folder, no file. Summing the two would count minus one.
    const Bytes repeated = sevenZip({header, files, 1, emptyStream, 1, 0x80, emptyStream, 1, 0x80, end, end});
    // A header that ends inside its file list states no count.
    const Bytes cut = sevenZip({header, files, 3, emptyStream, 9, 0x80});
    expectLines({
        {"repeated", "TWICE.7Z", repeated, "TWICE    7Z        43  03-07-95   1:45p 7Z     0 Files   0 % Stored    "},
        {"cut", "CUT.7Z", cut, "CUT      7Z        38  03-07-95   1:45p 7Z     ? Files   ? % "},
    });
}

TEST_F(RarAndSevenZip, SevenZipPackedHeaderThatDoesNotUnpackStatesNoCount) {
    // The packed header: its stream of 5 bytes at the start of the data, a folder of one LZMA coder with its
    // five property bytes, 20 bytes unpacked. The 5 bytes are no LZMA data, and a build without
    // liblzma cannot unpack any: either way the count and ratio are unknown.
    constexpr uint8_t encodedHeader = 0x17, packInfo = 0x06, unpackInfo = 0x07, size = 0x09, folder = 0x0B,
                      unpackSize = 0x0C, end = 0x00;
    const std::initializer_list<uint8_t> header = {
        encodedHeader, packInfo, 0, 1, size, 5, end,
        unpackInfo, folder, 1, 0, 1, 0x23, 0x03, 0x01, 0x01, 5, 0x5D, 0, 0, 1, 0, unpackSize, 20, end, end};
    Bytes b;
    b.text("7z\xBC\xAF\x27\x1C").u8(0).u8(4).u32(0).u32(5).u32(0).u32(static_cast<uint32_t>(header.size())).u32(0).u32(0);
    b.text("\x01\x02\x03\x04\x05").raw(header);
    expectLines({{"unreadable", "PACKED.7Z", b, "PACKED   7Z        63  03-07-95   1:45p 7Z     ? Files   ? % LZMA packed header"}});
}
