// TIFF in both byte orders, checked by the line the user sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

// Type codes as TIFF numbers them. In this order one value takes 1, 2, 4 or 8 bytes, which decides
// whether a field's values fit into the four value bytes of its entry.
enum : uint16_t { tByte = 1, tShort = 3, tLong = 4, tRational = 5 };
// Tag 300 serves as filler, for entries that have to be stepped over without changing the line.
enum : uint16_t { width = 256, length = 257, bitsPerSample = 258, compression = 259, other = 300 };

// One directory entry, 12 bytes in the file: tag and type of 2 bytes each, then count and value of
// 4 bytes each.
struct Field {
    uint16_t tag, type;
    uint32_t count;
    uint32_t value;  // up to two inline SHORTs (first in the low half), inline BYTEs from the low byte, or an offset
};

// A TIFF file in the given byte order whose first directory sits at `directory`.
class Tiff {
public:
    // Writes the parts in file order: the 8-byte header, the entry count, the entries and the link
    // to a next directory. Values kept outside the entries are not written here; shorts() and
    // dwords() put them at the offset that the field names.
    Tiff(bool motorola, const std::vector<Field>& fields, uint32_t directory = 8) : be(motorola) {
        b.text(be ? "MM" : "II");
        word(42);
        dword(directory);
        b.padTo(directory);
        word(static_cast<uint16_t>(fields.size()));
        for (const Field& f : fields) {
            word(f.tag);
            word(f.type);
            dword(f.count);
            // Inline values fill the four bytes from the left in either byte order, so the two
            // SHORTs are written one by one. Width 100 in Motorola order must become 00 64 00 00;
            // as one dword it would be 00 00 00 64, and the first SHORT would read as 0.
            if (f.type == tShort && f.count <= 2) {
                word(f.value & 0xFFFF);
                word(f.value >> 16);
            } else if (f.type == tByte && f.count <= 4) {
                // Single bytes have no byte order: 0x040404 gives 04 04 04 00 in both kinds of
                // file.
                b.u32(f.value);
            } else {
                dword(f.value);
            }
        }
        // Offset 0 for the next directory ends the chain.
        dword(0);
    }
    // The position counts from the start of the file, so it must equal the value of the field
    // whose samples are written.
    Tiff& shorts(size_t at, const std::vector<uint16_t>& values) {
        for (size_t k = 0; k < values.size(); ++k) be ? b.putBe16(at + 2 * k, values[k]) : b.put16(at + 2 * k, values[k]);
        return *this;
    }
    // Besides RATIONAL pairs, numerator first, this can replace the directory offset in the
    // header, which lies at byte 4.
    Tiff& dwords(size_t at, const std::vector<uint32_t>& values) {
        for (size_t k = 0; k < values.size(); ++k) be ? b.putBe32(at + 4 * k, values[k]) : b.put32(at + 4 * k, values[k]);
        return *this;
    }
    Tiff& count(uint16_t entries) {  // overwrites the entry count
        // The entries stay as they are, so the count can promise more of them than exist, or be
        // negative when read as a signed word, as 0x8000 is.
        be ? b.putBe16(directoryAt(), entries) : b.put16(directoryAt(), entries);
        return *this;
    }
    Bytes b;

private:
    // Takes the directory offset back from the header: its low three bytes in Motorola order, its
    // low two in Intel order. A directory at the default place gives 8 either way.
    size_t directoryAt() const { return be ? (b.data[5] << 16 | b.data[6] << 8 | b.data[7]) : (b.data[4] | b.data[5] << 8); }
    void word(uint16_t v) { be ? b.be16(v) : b.u16(v); }
    void dword(uint32_t v) { be ? b.be32(v) : b.u32(v); }
    bool be;
};

// The listing columns before the picture information. The size varies with each fixture, while
// date and time are fixed and must match what the harness gives its files.
std::string columns(const std::string& base, size_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "%-9sTIF %8zu  03-07-95   1:45p", base.c_str(), size);
    return text;
}

struct Case {
    const char* what;
    Bytes bytes;
    const char* info;  // everything after the time column
};

constexpr bool intel = false, motorola = true;

}  // namespace

TEST(Tiff, EachDirectoryGivesItsListingLine) {
    // The count word and 84 fillers of 12 bytes take 1,010 bytes, so the width entry fills bytes
    // 1,010 to 1,021 and the length entry starts at 1,022.
    std::vector<Field> many(84, Field{other, tShort, 1, 0});
    many.push_back({width, tShort, 1, 333});   // entry 85 ends at byte 1,021 of the directory
    many.push_back({length, tShort, 1, 77});   // entry 86 crosses byte 1,023
    Tiff pastTheBytesRead(intel, many);
    // The added zeros make the file longer than the part that is read. The length entry is
    // therefore whole in the file, and only the read limit can keep its 77 out of the line.
    pastTheBytesRead.count(100).b.zeros(100);

    // Fifty SHORTs fill the 100-byte value area. These are all 0, so the sum is 0 and 2^0 gives
    // one colour; counting the last ten as well would give 2^10.
    std::vector<uint16_t> sixty(60, 0);
    for (size_t k = 50; k < 60; ++k) sixty[k] = 1;

    // The colour figures are 2 to the power of the summed sample bits: 3 x 4 bits give 4096 in the
    // first column, while 3 x 8 bits give 0 there and 16777216 in the second. In 16 bits, 0xFFFF +
    // 1 + 8 leaves 8, hence 256. A directory without the samples tag shows 0, but the tag with a
    // count of zero shows 1.
    const Case cases[] = {
        {"Intel order, three 8-bit samples stored outside, LZW",
         Tiff(intel, {{width, tShort, 1, 640}, {length, tLong, 1, 480}, {bitsPerSample, tShort, 3, 200},
                      {compression, tShort, 1, 5}})
             .shorts(200, {8, 8, 8})
             .b,
         " TIFF   640 x 480 x   0  16777216  LZW  "},
        {"Motorola order, one bit, group 4 fax",
         Tiff(motorola, {{width, tShort, 1, 100}, {length, tLong, 1, 50}, {bitsPerSample, tShort, 1, 1},
                         {compression, tShort, 1, 4}})
             .b,
         " TIFM   100 x  50 x   2            Fx4  "},
        {"Motorola order, three samples stored outside",
         Tiff(motorola, {{bitsPerSample, tShort, 3, 100}, {compression, tShort, 1, 1}}).shorts(100, {8, 8, 8}).b,
         " TIFM     0 x   0 x   0  16777216       "},
        {"samples as BYTE values inside the entry", Tiff(intel, {{bitsPerSample, tByte, 3, 0x040404}}).b,
         " TIFF     0 x   0 x4096                 "},
        {"Motorola LONG width keeps its low 16 bits", Tiff(motorola, {{width, tLong, 1, 0x00010203}}).b,
         " TIFM   515 x   0 x   0                 "},
        {"width as RATIONAL 1281/2 rounds half away from zero",
         Tiff(intel, {{width, tRational, 1, 100}}).dwords(100, {1281, 2}).b, " TIFF   641 x   0 x   0                 "},
        {"Motorola RATIONAL 3/2", Tiff(motorola, {{length, tRational, 1, 100}}).dwords(100, {3, 2}).b,
         " TIFM     0 x   2 x   0                 "},
        {"RATIONAL with a zero denominator gives 0, the largest quotient fits",
         Tiff(intel, {{width, tRational, 1, 100}, {length, tRational, 1, 108}}).dwords(100, {5, 0, 0xFFFFFFFF, 1}).b,
         " TIFF     0 x65535 x   0                 "},
        {"empty directory", Tiff(intel, {}).b, " TIFF     0 x   0 x   0                 "},
        {"negative entry count", Tiff(motorola, {{width, tShort, 1, 9}}).count(0x8000).b,
         " TIFM     0 x   0 x   0                 "},
        {"a count of zero samples gives one colour", Tiff(intel, {{bitsPerSample, tShort, 0, 8}}).b,
         " TIFF     0 x   0 x   1                 "},
        {"the sample sum is kept in 16 bits",
         Tiff(intel, {{bitsPerSample, tShort, 3, 100}}).shorts(100, {0xFFFF, 1, 8}).b,
         " TIFF     0 x   0 x 256                 "},
        {"samples beyond the 100-byte value area count as 0",
         Tiff(intel, {{bitsPerSample, tShort, 60, 100}}).shorts(100, sixty).b,
         " TIFF     0 x   0 x   1                 "},
        {"only the low 24 bits of the directory offset count",
         Tiff(intel, {{width, tShort, 1, 64}}).dwords(4, {0x01000008}).b, " TIFF    64 x   0 x   0                 "},
        {"entries past the 1,024 bytes read are not looked at", pastTheBytesRead.b,
         " TIFF   333 x   0 x   0                 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalLine(analyseBytes("T.TIF", c.bytes)), columns("T", c.bytes.size()) + c.info) << c.what;
    }
}

TEST(Tiff, CompressionNames) {
    const struct {
        uint32_t scheme;
        const char* name;
    } cases[] = {{0, "   "}, {1, "   "},     {2, "Huf"},     {3, "Fx3"},     {4, "Fx4"}, {5, "LZW"}, {6, "DCT"},
                 {7, "DCT"}, {8, "LZ7"},     {9, "   "},     {32773, "BRL"}, {32946, "LZ7"}, {34712, "   "}};
    for (const auto& c : cases) {
        // Every scheme fits in 16 bits, so it can be an inline SHORT. Exactly three characters are
        // compared, so an unnamed scheme must give three blanks.
        const FileEntry e = analyseBytes("T.TIF", Tiff(intel, {{compression, tShort, 1, c.scheme}}).b);
        EXPECT_EQ(std::string(e.compression, 3), c.name) << c.scheme;
    }
}

TEST(Tiff, WideLineAndOtherFirstBytes) {
    // In the wide layout the height and colour columns are one character wider than in the normal
    // one.
    const Bytes b = Tiff(intel, {{width, tShort, 1, 1728}, {length, tShort, 1, 2200}, {compression, tShort, 1, 3}}).b;
    EXPECT_EQ(normalLine(analyseBytes("FAX.TIF", b), true), columns("FAX", b.size()) +
                                                                " TIFF  1728 x 2200 x    0                Fx3  ");
    // The content decides, not the extension: another picture's signature under a TIF name is not
    // taken for a TIFF.
    EXPECT_EQ(analyseBytes("T.TIF", Bytes().text("GIF89a").zeros(20)).kind, kindNone);
    // The byte order letter alone is no signature.
    const Bytes text = Bytes().text("It is a text file, not a picture.\r\n");
    EXPECT_EQ(normalLine(analyseBytes("NOTES.TIF", text)), columns("NOTES", text.size()));
    // Matching letters with 43 where 42 belongs are refused too, so both halves of the signature
    // count.
    EXPECT_EQ(analyseBytes("T.TIF", Bytes().text("MM").be16(43).zeros(20)).kind, kindNone);
}
