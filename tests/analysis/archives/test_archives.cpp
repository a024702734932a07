// Archive analysers on fixtures built in code.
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

class Archives : public ::testing::Test {
};

// One ZIP local header with its name and data.
void zipMember(Bytes& b, uint16_t method, uint32_t compressed, uint32_t uncompressed, bool withData = true) {
    b.text("PK").u16(0x0403).u16(20).u16(0).u16(method).u32(0).u32(0);
    b.u32(compressed).u32(uncompressed).u16(5).u16(0).text("A.TXT");
    if (withData) b.fill('d', compressed);
}

void zipCentralEnd(Bytes& b) { b.text("PK").u16(0x0201).zeros(42); }

// A whole ZIP archive: local headers, then the central directory and the end
// record. Members flagged with a data descriptor carry no sizes locally.
struct ZipMember {
    uint16_t method;
    uint32_t compressed, uncompressed;
    bool descriptor = false;
};
Bytes zipArchive(const std::vector<ZipMember>& members) {
    Bytes b, central;
    for (const ZipMember& m : members) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        b.text("PK").u16(0x0403).u16(20).u16(m.descriptor ? 8 : 0).u16(m.method).u32(0).u32(0);
        b.u32(m.descriptor ? 0 : m.compressed).u32(m.descriptor ? 0 : m.uncompressed).u16(5).u16(0).text("A.TXT");
        b.fill('d', m.compressed);
        if (m.descriptor) b.text("PK").u16(0x0807).u32(0).u32(m.compressed).u32(m.uncompressed);
        central.text("PK").u16(0x0201).u16(20).u16(20).u16(m.descriptor ? 8 : 0).u16(m.method).u32(0).u32(0);
        central.u32(m.compressed).u32(m.uncompressed).u16(5).u16(0).u16(0).u16(0).u16(0).u32(0).u32(at).text("A.TXT");
    }
    const uint32_t directory = static_cast<uint32_t>(b.size());
    b.data.insert(b.data.end(), central.data.begin(), central.data.end());
    const uint64_t total = members.size();
    if (total > 0xFFFF) {  // ZIP64 end record and its locator
        const uint32_t end64 = static_cast<uint32_t>(b.size());
        b.text("PK").u16(0x0606).u32(44).u32(0).u16(45).u16(45).u32(0).u32(0);
        b.u32(static_cast<uint32_t>(total)).u32(0).u32(static_cast<uint32_t>(total)).u32(0);
        b.u32(static_cast<uint32_t>(central.size())).u32(0).u32(directory).u32(0);
        b.text("PK").u16(0x0706).u32(0).u32(end64).u32(0).u32(1);
    }
    const auto count = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    b.text("PK").u16(0x0605).u16(0).u16(0).u16(count).u16(count).u32(static_cast<uint32_t>(central.size()));
    b.u32(directory).u16(0);
    return b;
}

// One ARC header (29 bytes) and its data.
void arcMember(Bytes& b, uint8_t method, uint32_t compressed, uint32_t uncompressed) {
    b.u8(0x1A).u8(method).text("FILE.TXT").zeros(5).u32(compressed).u16(0).u16(0).u16(0).u32(uncompressed);
    b.fill('a', compressed);
}

// One ARJ header: id, basic header of size h (method 1 at 9, file type at 10, sizes at 16 and 20 of the
// whole header), CRC, then an extended header of e bytes when e is not 0, then the data.
void arjHeader(Bytes& b, uint16_t h, uint8_t fileType, uint32_t compressed, uint32_t uncompressed,
               uint16_t extended = 0) {
    const size_t at = b.size();
    b.u16(0xEA60).u16(h).fill('h', h);
    b.put8(at + 9, fileType < 2 ? 1 : 0).put8(at + 10, fileType).put32(at + 16, compressed).put32(at + 20, uncompressed);
    b.u32(0).u16(extended);
    if (extended) b.fill('x', extended).u32(0);
    if (fileType != 2) b.fill('c', compressed);
}

}  // namespace

TEST_F(Archives, RatioFromTheTotalsRoundedHalfAwayFromZero) {
    const struct {
        uint32_t uncompressed, compressed;
        int32_t ratio;
    } cases[] = {
        {1000, 400, 60}, {3, 2, 33},   {5000, 0, 100}, {8, 9, -13},        {200, 1, 100},
        {200, 201, -1},  {0, 0, 0},    {0, 7, 0},      {100, 199, -99},    {100, 250, -99},
        // An archive that grew beyond twice its contents stays within the column's four characters.
        {1, 0xFFFFFFFFu, -99},
    };
    for (const auto& c : cases) {
        Bytes b;
        zipMember(b, 8, c.compressed, c.uncompressed, c.compressed < 100000);
        FileEntry e = analyseBytes("R.ZIP", b);
        EXPECT_EQ(e.ratio, c.ratio) << c.uncompressed << " / " << c.compressed;
        EXPECT_EQ(e.fileCount, 1);
    }
}

TEST_F(Archives, NegativeRatioShowsWithItsSign) {
    Bytes b;
    zipMember(b, 8, 9, 8);
    zipCentralEnd(b);
    EXPECT_EQ(normalLine(analyseBytes("GROWN.ZIP", b)),
              "GROWN    ZIP       90  03-07-95   1:45p ZIP    1 Files -13 % Deflated  ");
}

TEST_F(Archives, TotalsBeyondTwoGigabytesKeepTheirRatio) {
    Bytes b;
    zipMember(b, 8, 0x40000000u, 0xC0000000u, false);
    FileEntry e = analyseBytes("BIG.ZIP", b);
    EXPECT_EQ(e.ratio, 67);
}

TEST_F(Archives, ZipMethodIsTheHighestOne) {
    const struct {
        std::vector<uint16_t> methods;
        const char* name;
    } cases[] = {
        {{0, 0, 0}, "Stored    "},       {{0, 8, 0}, "Deflated  "},  {{6, 1}, "Imploded  "},
        {{11}, "Method 11 "},             {{14, 8}, "LZMA      "}, {{99}, "Method 99 "},
        {{123}, "Method 123"},            {{65535}, "Meth.65535"},
        // Methods of later writers by name.
        {{8, 12}, "BZip2     "},          {{93}, "Zstd      "},   {{95, 12}, "XZ        "},
        {{98}, "PPMd      "},
    };
    for (const auto& c : cases) {
        Bytes b;
        for (uint16_t m : c.methods) zipMember(b, m, 10, 20);
        zipCentralEnd(b);
        FileEntry e = analyseBytes("M.ZIP", b);
        EXPECT_EQ(e.typeTag, "ZIP ");
        EXPECT_EQ(e.kind, kindArchive);
        EXPECT_EQ(e.fileCount, c.methods.size());
        EXPECT_EQ(e.method, c.name);
        EXPECT_EQ(e.method.size(), 10u);
    }
}

TEST_F(Archives, ZipMemberWithZeroSizesMovesPastItsHeaderOnly) {
    // Sizes in a data descriptor: the walk lands in the data and ends there...
    Bytes b;
    zipMember(b, 8, 0, 0, false);
    b.text("compressed bytes of the member");
    zipMember(b, 8, 10, 20);
    EXPECT_EQ(analyseBytes("D.ZIP", b).fileCount, 1);
    // ...unless the bytes there hold 03h 04h at offset 2.
    Bytes next;
    zipMember(next, 0, 0, 0, false);
    zipMember(next, 8, 10, 20);
    EXPECT_EQ(analyseBytes("D.ZIP", next).fileCount, 2);
}

namespace {

// A file in memory that counts the reads the analysers make.
class CountingFile : public AnalysisFile {
public:
    explicit CountingFile(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    size_t read(uint8_t* dst, size_t n) override {
        ++reads;
        if (n > largestRead) largestRead = n;
        if (pos_ >= data_.size()) return 0;
        size_t count = std::min<size_t>(n, data_.size() - pos_);
        std::memcpy(dst, data_.data() + pos_, count);
        pos_ += count;
        return count;
    }
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t size() override { return data_.size(); }
    void close() override {}
    size_t reads = 0;
    size_t largestRead = 0;

private:
    std::vector<uint8_t> data_;
    uint64_t pos_ = 0;
};

}  // namespace

TEST_F(Archives, ZipOfTwoThousandMembersIsReadInBoundedBlocks) {
    std::vector<ZipMember> members;
    for (int i = 0; i < 2000; ++i) members.push_back({static_cast<uint16_t>(i % 2 ? 8 : 0), 3, 7});
    for (bool withDirectory : {true, false}) {
        SCOPED_TRACE(withDirectory ? "central directory" : "local headers");
        Bytes b = zipArchive(members);
        if (!withDirectory) b.data.resize(b.size() - 22);  // without the end record the local headers are walked
        FileEntry entry = freshEntry("MANY.ZIP", b.size());
        CountingFile file(b.data);
        analyseOpenFile(entry, file, {});
        EXPECT_EQ(entry.fileCount, 2000u);
        EXPECT_EQ(entry.ratio, 57);
        // The central directory in a few blocks; without it the end record's search and one read per local header.
        EXPECT_LE(file.reads, withDirectory ? 8u : 2004u);
        EXPECT_LE(file.largestRead, windowMax);
    }
}

TEST_F(Archives, HugeZipDirectoryIsReadToItsBoundAndCountedByItsEndRecord) {
    // 100,000 entries of 51 bytes: more directory than the 4 MiB a listing reads.
    const std::vector<ZipMember> members(100000, ZipMember{8, 3, 7});
    const Bytes b = zipArchive(members);
    FileEntry entry = freshEntry("HUGE.ZIP", b.size());
    CountingFile file(b.data);
    analyseOpenFile(entry, file, {});
    EXPECT_EQ(normalLine(entry), "HUGE     ZIP  8900098  03-07-95   1:45p ZIP 100000 Files   ? % Deflated  ");
    // The directory up to its bound in windows of 64 KiB, the end records and the first header.
    EXPECT_LE(file.reads, 72u);
}

TEST_F(Archives, ZipCountedFromItsCentralDirectory) {
    std::vector<ZipMember> many(70000, ZipMember{0, 1, 1});
    const struct {
        const char* what;
        Bytes bytes;
        uint32_t count;
        int32_t ratio;
        const char* method;
    } cases[] = {
        {"sizes in data descriptors", zipArchive({{8, 10, 40, true}, {8, 30, 40, true}, {0, 5, 5, true}}), 3, 47,
         "Deflated  "},
        {"more members than 16 bits count", zipArchive(many), 70000, 0, "Stored    "},
    };
    for (const auto& c : cases) {
        const FileEntry e = analyseBytes("D.ZIP", c.bytes);
        EXPECT_EQ(e.fileCount, c.count) << c.what;
        EXPECT_EQ(e.ratio, c.ratio) << c.what;
        EXPECT_EQ(e.method, c.method) << c.what;
    }
}

TEST_F(Archives, ArcEndsOnTheEndMarkerAndNamesTheHighestMethod) {
    Bytes b;
    arcMember(b, 2, 100, 100);
    arcMember(b, 8, 40, 100);
    arcMember(b, 11, 10, 100);
    b.u8(0x1A).u8(0);
    FileEntry e = analyseBytes("SET.ARC", b);
    EXPECT_EQ(e.typeTag, "ARC ");  // the end marker gives ARC's tag whatever the methods
    EXPECT_EQ(e.fileCount, 3);
    EXPECT_EQ(e.ratio, 50);
    EXPECT_EQ(e.method, "Distilled ");
    EXPECT_EQ(normalLine(e), "SET      ARC      239  03-07-95   1:45p ARC    3 Files  50 % Distilled ");
}

TEST_F(Archives, PakTagWhenTheWalkEndsOnAMethodElevenHeader) {
    Bytes b;
    arcMember(b, 10, 40, 100);
    arcMember(b, 11, 10, 100);  // no end marker: the file ends behind this member
    for (const char* name : {"SET.PAK", "SET.ARC", "SET.SDN"}) {
        FileEntry e = analyseBytes(name, b);
        EXPECT_EQ(e.typeTag, "PAK ") << name;
        EXPECT_EQ(e.fileCount, 2);
        EXPECT_EQ(e.method, "Distilled ");
    }
    Bytes high;
    arcMember(high, 30, 5, 10);
    high.u8(0x1A).u8(0);
    EXPECT_EQ(analyseBytes("X.ARC", high).method, "Method 30 ");
}

TEST_F(Archives, ArjStepsOverMainAndNonFileHeaders) {
    Bytes b;
    arjHeader(b, 40, 2, 0, 0);           // main header: stepped over
    arjHeader(b, 40, 0, 300, 1000);      // binary member
    arjHeader(b, 40, 3, 0, 0);           // directory: not counted
    arjHeader(b, 40, 1, 100, 1000, 12);  // text member with an extended header
    b.u16(0xEA60).u16(0);
    FileEntry e = analyseBytes("SET.ARJ", b);
    EXPECT_EQ(e.typeTag, "ARJ ");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.ratio, 80);
    EXPECT_EQ(e.method, "Method 1  ");  // the members' method (byte 9), the main header's not counted
}

TEST_F(Archives, ArjLongHeadersAreReadWholeBeforeTheyAreStepped) {
    for (uint16_t h : {245, 600, 4096}) {
        Bytes b;
        arjHeader(b, 40, 2, 0, 0);
        arjHeader(b, h, 0, 50, 100, 20);  // its extended-header size lies beyond the first block
        arjHeader(b, 40, 0, 50, 100);
        b.u16(0xEA60).u16(0);
        FileEntry e = analyseBytes("LONG.ARJ", b);
        EXPECT_EQ(e.fileCount, 2) << h;
        EXPECT_EQ(e.ratio, 50) << h;
    }
}

TEST_F(Archives, ArjHeaderAbove4096EndsTheWalk) {
    Bytes b;
    arjHeader(b, 40, 2, 0, 0);
    arjHeader(b, 40, 0, 50, 100);
    arjHeader(b, 4097, 0, 50, 100);
    arjHeader(b, 40, 0, 50, 100);
    b.u16(0xEA60).u16(0);
    FileEntry e = analyseBytes("HUGE.ARJ", b);
    EXPECT_EQ(e.typeTag, "ARJ ");
    EXPECT_EQ(e.fileCount, 1);
}

TEST_F(Archives, LzhCountsEveryHeaderToTheZeroByte) {
    Bytes b;
    for (uint32_t packed : {60u, 40u}) {
        b.u8(22).u8(0).text("-lh5-").u32(packed).u32(100).zeros(6).fill('n', 3);  // 24 bytes
        b.fill('p', packed);
    }
    b.u8(0);
    FileEntry e = analyseBytes("SET.LZH", b);
    EXPECT_EQ(e.typeTag, "LZH ");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.ratio, 50);
    EXPECT_EQ(e.method, "-lh5-     ");
    EXPECT_EQ(analyseBytes("SET.ICE", b).typeTag, "LZH ");
}

namespace {

// A ZOO archive: header with its start field, then directory entries at the given offsets.
struct ZooEntry {
    uint32_t at, next;
    uint8_t method;
    uint32_t original, packed;
};

Bytes zooArchive(uint32_t startField, const std::vector<ZooEntry>& entries) {
    Bytes b;
    b.text("ZOO 2.10 Archive.\x1A").padTo(20).u32(0xFDC4A7DC).u32(startField);
    for (const ZooEntry& z : entries) {
        b.padTo(z.at);
        b.put32(z.at, 0xFDC4A7DC).put8(z.at + 4, 1).put8(z.at + 5, z.method).put32(z.at + 6, z.next);
        b.put32(z.at + 20, z.original).put32(z.at + 24, z.packed).padTo(z.at + 64);
    }
    return b;
}

}  // namespace

TEST_F(Archives, ZooFollowsTheLinksFromTheStartByte) {
    // Only the low byte of the start field counts: 0122h starts at 22h.
    Bytes b = zooArchive(0x0122, {{0x22, 200, 1, 100, 50}, {200, 400, 2, 100, 30}, {400, 0, 0, 0, 0}});
    FileEntry e = analyseBytes("SET.ZOO", b);
    EXPECT_EQ(e.typeTag, "ZOO ");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.ratio, 60);
    EXPECT_EQ(e.method, "ZOO High  ");
    EXPECT_EQ(analyseBytes("SET.ZOO", zooArchive(0x22, {{0x22, 200, 7, 10, 5}, {200, 0, 0, 0, 0}})).method,
              "Method 07 ");
}

TEST_F(Archives, ZooLinkThatPointsBackEndsTheWalk) {
    Bytes b = zooArchive(0x22, {{0x22, 200, 1, 100, 50}, {200, 0x22, 1, 100, 50}});
    FileEntry e = analyseBytes("LOOP.ZOO", b);
    EXPECT_EQ(e.fileCount, 2);
    Bytes self = zooArchive(0x22, {{0x22, 0x22, 1, 100, 50}});
    EXPECT_EQ(analyseBytes("SELF.ZOO", self).fileCount, 1);
}

TEST_F(Archives, SqzAdvancesByTheBlockType) {
    Bytes b;
    b.text("HLSQZ1").u8(0).u8(0);
    b.u8(20).u8(0).u8(0).u32(60).u32(100).zeros(11).fill('m', 60);  // member: 22-byte header, 60 packed bytes
    b.u8(1).u16(0).u16(5).zeros(5).fill('c', 5);          // comment: + W(3) + 10
    b.u8(3).u16(4).fill('o', 4);                          // other block: + W(1) + 3
    b.u8(18).u8(0).u8(0).u32(40).u32(100).zeros(9).fill('m', 40);
    b.u8(0);
    FileEntry e = analyseBytes("SET.SQZ", b);
    EXPECT_EQ(e.typeTag, "SQZ ");
    EXPECT_EQ(e.fileCount, 2);
    EXPECT_EQ(e.ratio, 50);
}

TEST_F(Archives, GlDirectorySize) {
    const struct {
        uint16_t firstWord;
        bool recognised;
        uint16_t files;
    } cases[] = {{17 * 4, true, 3}, {17, true, 0}, {0, false, 0}, {18, false, 0}};
    for (const auto& c : cases) {
        Bytes b;
        b.u16(c.firstWord).zeros(100);
        FileEntry e = analyseBytes("SHOW.GL", b);
        EXPECT_EQ(e.kind == kindArchive, c.recognised) << c.firstWord;
        if (!c.recognised) continue;
        EXPECT_EQ(e.typeTag, "GL  ");
        EXPECT_EQ(e.fileCount, c.files);
        EXPECT_EQ(e.method, "Stored    ");
    }
}

TEST_F(Archives, SignatureMismatchLeavesTheEntryAlone) {
    const char* names[] = {"X.ARJ", "X.ZIP", "X.ARC", "X.LZH", "X.ZOO", "X.SQZ", "X.RAR", "X.T64", "X.D64"};
    Bytes b;
    b.text("just some text that is no archive at all").padTo(300, ' ');
    for (const char* name : names) {
        FileEntry e = analyseBytes(name, b);
        EXPECT_EQ(e.kind, kindNone) << name;
        EXPECT_EQ(e.typeTag, "") << name;
    }
}

TEST_F(Archives, WalksEndAtTheEndOfATruncatedFile) {
    Bytes zip;
    zipMember(zip, 8, 5000, 9000, false);  // its data is missing
    EXPECT_EQ(analyseBytes("CUT.ZIP", zip).fileCount, 1);
    Bytes zoo = zooArchive(0x22, {{0x22, 5000, 1, 100, 50}});
    EXPECT_EQ(analyseBytes("CUT.ZOO", zoo).fileCount, 1);
    Bytes rar;
    rar.raw({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}).u16(0).u8(0x73).u16(0).u16(200);
    FileEntry e = analyseBytes("CUT.RAR", rar);
    EXPECT_EQ(e.typeTag, "RARn");
    EXPECT_EQ(e.fileCount, 0);
    EXPECT_EQ(e.ratio, 0);
}
