// The frame's helpers and dispatch rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

TEST(EntryExtension, TakesUpToThreeCharactersAfterTheFirstPoint) {
    const struct {
        const char* name;
        const char* ext;
    } cases[] = {
        {"README", ""}, {".PROFILE", ""}, {"PHOTO.SCX", "SCX"}, {"A.B", "B"}, {"LONGNAME.TXT", "TXT"}, {"X.", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(entryExtension(c.name), c.ext) << c.name;
}

TEST(ByteHelpers, ReadBothByteOrdersAndStayInsideTheBuffer) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    std::vector<uint8_t> file(bytes, bytes + 4);
    file.resize(headerBufSize);
    file.back() = 0xAB;
    FileInContext f("A.BIN", file);
    AnalysisContext& ctx = f.ctx;
    ctx.readIntoBuffer(0, headerBufSize);
    EXPECT_EQ(ctx.le16(0), 0x3412);
    EXPECT_EQ(ctx.be16(0), 0x1234);
    EXPECT_EQ(ctx.le32(0), 0x78563412u);
    EXPECT_EQ(swapLong(ctx.le32(0)), 0x12345678u);
    EXPECT_EQ(ctx.be32(0), 0x12345678u);
    EXPECT_EQ(ctx.le24(0), 0x563412u);
    EXPECT_TRUE(ctx.matches(0, ""));
    EXPECT_TRUE(ctx.bytesEqual(0, bytes, 3));

    EXPECT_EQ(ctx.le16(headerBufSize - 1), 0x00AB);  // the byte after the buffer reads as zero
    EXPECT_EQ(ctx.le32(headerBufSize + 100), 0u);
    EXPECT_EQ(ctx.le32(SIZE_MAX - 1), 0u);
    EXPECT_EQ(ctx.text(headerBufSize - 1, 50), "\xAB");
    EXPECT_FALSE(ctx.matches(headerBufSize - 1, "\xAB\xAB"));
    ctx.putByte(headerBufSize, 0xCD);  // outside: ignored
    ctx.putByte(headerBufSize - 1, 0xCD);
    EXPECT_EQ(ctx.u8(headerBufSize - 1), 0xCD);
}

TEST(PowerOfTwoRule, SixteenAndThirtyTwoBitForms) {
    EXPECT_EQ(powerOfTwo16(8), 256);
    EXPECT_EQ(powerOfTwo16(15), 32768);
    EXPECT_EQ(powerOfTwo16(16), 0);
    EXPECT_EQ(powerOfTwo32(24), 16777216);
    EXPECT_EQ(static_cast<uint32_t>(powerOfTwo32(31)), 0x80000000u);
    EXPECT_EQ(powerOfTwo32(32), 0);
    EXPECT_EQ(powerOfTwo32(200), 0);
}

// The program rounds and scales without the maths library: its results are
// those of std::round and std::ldexp, halves, signs and the ends of the range included.
TEST(Rounding, AsTheMathsLibraryRoundsAndScales) {
    for (const double x : {0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.4, 44099.5, 1e15 + 0.5, 4503599627370497.0,
                           -9e18, 1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(roundedHalfAway(x), std::round(x)) << x;
    EXPECT_TRUE(std::isnan(roundedHalfAway(std::numeric_limits<double>::quiet_NaN())));
    // The largest double below a half is nearer 0 than 1 (a round that adds a half first, as
    // the C library under Wine does, gives 1).
    EXPECT_EQ(roundedHalfAway(0.49999999999999994), 0.0);
    // An 80-bit extended rate's mantissa and exponent, and exponents far past a double's.
    const double mantissa = static_cast<double>(0xAC44000000000000u);
    for (const int exponent : {-48, -63, 0, 1, 1000, 1023, 1024, 2000, 16322, -1000, -1074, -1100, -16446})
        EXPECT_EQ(timesPowerOfTwo(mantissa, exponent), std::ldexp(mantissa, exponent)) << exponent;
    EXPECT_EQ(timesPowerOfTwo(1.0, -1074), std::ldexp(1.0, -1074));  // the smallest subnormal
}

TEST(CleanDescription, CutsAtNulAndWidthAndPads) {
    EXPECT_EQ(cleanDescription(std::string("HELLO\0WORLD", 11), false), "HELLO               ");
    const std::string forty = "0123456789012345678901234567890123456789";
    EXPECT_EQ(cleanDescription(forty, false), forty.substr(0, 20));
    EXPECT_EQ(cleanDescription("tab\there", false), "tab\there            ");
    EXPECT_EQ(cleanDescription(std::string("HELLO\0WORLD", 11), true), "HELLO" + std::string(27, ' '));
    EXPECT_EQ(cleanDescription(forty, true), forty.substr(0, 32));
    AnalysisOptions wide;
    wide.wideOutput = true;
    EXPECT_EQ(FileInContext("A.BIN", {}, wide).ctx.cleanDescription(forty), forty.substr(0, 32));
}

TEST(AnalysisContext, ReadsPastTheEndOfTheFileGiveZeroBytes) {
    FileInContext f("SHORT.BIN", std::vector<uint8_t>(300, 0x01));
    runAnalysers(f.ctx);
    EXPECT_EQ(f.ctx.u8(255), 0x01);
    EXPECT_EQ(f.ctx.u8(256), 0x00);  // never read
    // A short read zero-fills the rest of its range and leaves the bytes beyond it as they were.
    f.ctx.putByte(200, 0x7F);
    EXPECT_EQ(f.ctx.readAt(290, 0, 100), 10u);
    EXPECT_EQ(f.ctx.u8(9), 0x01);
    EXPECT_EQ(f.ctx.u8(10), 0x00);
    EXPECT_EQ(f.ctx.u8(99), 0x00);
    EXPECT_EQ(f.ctx.u8(100), 0x01);
    EXPECT_EQ(f.ctx.u8(200), 0x7F);
    // A range that starts past the end reads as zero.
    EXPECT_EQ(f.ctx.readAt(5000, 100, 50), 0u);
    EXPECT_EQ(f.ctx.u8(100), 0x00);
    EXPECT_EQ(f.ctx.u8(150), 0x01);
}

TEST(AnalysisContext, BytesNoReadOrWriteReachedReadAsZero) {
    FileInContext f("SHORT.BIN", std::vector<uint8_t>(300, 0x01));
    AnalysisContext& ctx = f.ctx;
    EXPECT_EQ(ctx.u8(0), 0x00);  // nothing read yet
    EXPECT_EQ(ctx.slice(0, 4), std::string(4, '\0'));
    ASSERT_EQ(ctx.readAt(0, 0, 300), 300u);
    ctx.clearFrom(100);
    EXPECT_EQ(ctx.u8(99), 0x01);
    EXPECT_EQ(ctx.u8(150), 0x00);
    EXPECT_EQ(ctx.text(90, 50), std::string(10, '\x01'));
    EXPECT_EQ(ctx.slice(95, 10), std::string(5, '\x01') + std::string(5, '\0'));
    // A write past the cleared bytes leaves those before it zero.
    ctx.putByte(200, 0x07);
    EXPECT_EQ(ctx.u8(150), 0x00);
    EXPECT_EQ(ctx.le16(199), 0x0700);
    // So does a read into the buffer past them.
    ASSERT_EQ(ctx.readAt(0, 1000, 10), 10u);
    EXPECT_EQ(ctx.le32(997), 0x01000000u);
    EXPECT_EQ(ctx.u8(500), 0x00);
    EXPECT_EQ(ctx.u8(200), 0x07);
}

TEST(AnalysisContext, ShortFileAfterALongOneOfTheSameFormatShowsOnlyItsOwnBytes) {
    Bytes gif;
    gif.text("GIF89a").u16(640).u16(480).u8(0xF7).padTo(800, 0x55);
    ASSERT_EQ(normalLine(analyseBytes("LONG.GIF", gif)),
              "LONG     GIF      800  03-07-95   1:45p G89a   640 x 480 x 256  16777216  LZW  ");
    EXPECT_EQ(normalLine(analyseBytes("SHORT.GIF", Bytes().text("GIF89a").u8(0x20))),
              "SHORT    GIF        7  03-07-95   1:45p G89a    32 x   0 x   2         8  LZW  ");
    EXPECT_EQ(normalLine(analyseBytes("EMPTY.GIF", {})), "EMPTY    GIF        0  03-07-95   1:45p");
}

TEST(DispatchTable, RowsThatFireForAnExtension) {
    using Rows = std::vector<int>;
    EXPECT_EQ(dispatchRows("GIF", false), Rows{1});
    EXPECT_EQ(dispatchRows("DIB", false), Rows{4});
    EXPECT_EQ(dispatchRows("SCX", false), Rows{12});       // the "SC" prefix alone
    EXPECT_EQ(dispatchRows("SCR", false), (Rows{12, 28}));  // then the executable row while unrecognised
    EXPECT_EQ(dispatchRows("SCR", true), Rows{12});
    // Word, then text, then the row of office documents (DOCX cut to three characters).
    const Rows doc = dispatchRows("DOC", false);
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(Rows(doc.begin(), doc.begin() + 2), (Rows{52, 54}));
    EXPECT_EQ(dispatchRows("C", false), Rows{54});
    EXPECT_EQ(dispatchRows("BTM", false), Rows{67});
    EXPECT_EQ(dispatchRows("", false), Rows{});
    EXPECT_EQ(dispatchRows("gif", false), Rows{});  // names arrive upper-cased and compare as they are
    EXPECT_EQ(dispatchRows("XYZ", false), Rows{});
}

TEST(DispatchTable, TheIndexFindsTheRowsOfEveryExtensionAndNoOthers) {
    // Row by row, a row with the "SC" prefix rule fires for more than its own extensions.
    for (const std::string& ext : dispatchExtensions()) {
        if (ext.compare(0, 2, "SC") != 0) {
            EXPECT_EQ(indexedRows(ext), dispatchRows(ext, false)) << ext;
        }
    }
    for (const char* unknown : {"", "XYZ", "gif", "GI", "GIFF", "TXT2", "\xFF\xFF\xFF"})
        EXPECT_EQ(indexedRows(unknown), std::vector<int>{}) << unknown;
}

namespace {

// A DOS program header: "MZ" and a relocation table at 40h.
std::vector<uint8_t> dosProgram() {
    Bytes b;
    b.text("MZ").put16(2, 0x10).put16(4, 2).put16(8, 4).put16(0x18, 0x40).padTo(1024);
    return b;
}

}  // namespace

TEST(DispatchTable, ExtraTestsTryProgramsAndTextOnUnrecognisedFiles) {
    const std::vector<uint8_t> text(300, 'a');
    AnalysisOptions extra;
    extra.extraTests = true;
    EXPECT_EQ(analyseBytes("README", text).kind, kindNone);
    EXPECT_EQ(analyseBytes(".PROFILE", text).kind, kindNone);
    EXPECT_EQ(analyseBytes("README", text, extra).kind, kindText);
    EXPECT_EQ(analyseBytes(".PROFILE", text, extra).kind, kindText);
    EXPECT_EQ(analyseBytes("PROG.BIN", dosProgram()).kind, kindNone);
    EXPECT_EQ(analyseBytes("PROG.BIN", dosProgram(), extra).kind, kindProgram);
}

TEST(DispatchTable, ScreenSaverThatIsNoPictureReachesTheProgramAnalyser) {
    EXPECT_EQ(analyseBytes("SAVER.SCR", dosProgram()).kind, kindProgram);
    EXPECT_EQ(analyseBytes("PHOTO.SCX", dosProgram()).kind, kindNone);  // only the picture row fires
}

TEST(DispatchTable, NoAnalyserTakesAnEmptyOrAllZeroFile) {
    for (const std::string& ext : dispatchExtensions()) {
        for (size_t size : {size_t{0}, size_t{256}, size_t{4096}}) {
            const FileEntry e = analyseBytes("F." + ext, std::vector<uint8_t>(size, 0));
            // An empty file holds no binary byte, so it is text; any bytes at all may be a COM program.
            const char expected = size == 0 && e.kind == kindText ? kindText
                                  : size > 0 && ext == "COM"       ? kindProgram
                                                                   : kindNone;
            EXPECT_EQ(e.kind, expected) << ext << ", " << size << " zero bytes: " << e.typeTag;
        }
    }
}
