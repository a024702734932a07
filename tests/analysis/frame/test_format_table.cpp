// The table of formats against what it promises: a row that may name a
// file under any name has a strong signature it can test, and the passes by
// signature name headers under names that no row takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/frame/formats.h"
#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

TEST(FormatTable, EveryRowIsCompleteAndOnlyStrongSignaturesNameFilesUnderAnyName) {
    for (const FormatRow& row : formatTable()) {
        const std::string first(*row.extensions.begin());
        EXPECT_NE(row.analyser, nullptr) << first;
        EXPECT_NE(row.kind, kindNone) << first;
        EXPECT_GT(row.extensions.size(), 0u) << first;
        for (std::string_view tag : row.tags) EXPECT_TRUE(tag.size() >= 1 && tag.size() <= typeTagMax) << tag;
        if (row.extraPass == anyName) {
            EXPECT_EQ(row.signature.strength, Strength::strong) << first;
            // A magic past the header read is not tested before the analyser runs.
            EXPECT_GT(row.signature.magics.size(), 0u) << first;
            for (const Magic& m : row.signature.magics)
                EXPECT_LE(m.offset + m.bytes.size(), headerReadSize) << first;
        }
    }
}

namespace {

Bytes riff(const char* form, const Bytes& body) {
    Bytes b;
    b.text("RIFF").u32(static_cast<uint32_t>(4 + body.size())).text(form);
    b.data.insert(b.data.end(), body.data.begin(), body.data.end());
    return b;
}

}  // namespace

// What users meet: files of every strong signature named under a name that no
// row takes (on a POSIX host without /XX), under a row's wrong name with /XX,
// and never by a weak signature without /XX.
TEST(FormatTable, StrongSignaturesNameFilesUnderAnyName) {
    Bytes wave;
    wave.text("fmt ").u32(16).u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8).text("data").u32(8000).fill(0x80, 64);
    Bytes avi;
    avi.text("LIST").u32(64).text("hdrlavih").u32(56).u32(40000).zeros(12).u32(25).zeros(12).u32(320).u32(240).zeros(16);
    Bytes gif, png, jpeg, bmp, tiff, tiffBigEndian, zip, script, elf;
    gif.text("GIF89a").u16(16).u16(8).u8(0x80).zeros(200);
    png.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}).be32(13).text("IHDR").be32(33).be32(17).u8(8).u8(2).zeros(3);
    jpeg.raw({0xFF, 0xD8, 0xFF, 0xC0}).be16(17).u8(8).be16(48).be16(64).u8(3).zeros(9).raw({0xFF, 0xD9});
    bmp.text("BM").u32(70).u32(0).u32(54).u32(40).u32(5).u32(3).u16(1).u16(24).u32(0).zeros(20).zeros(16);
    tiff.text("II").u16(42).u32(8).u16(2).u16(256).u16(3).u32(1).u16(7).u32(0).u16(257).u16(3).u32(1).u16(9).u32(0).u32(0);
    // A second magic of the same row that starts with another byte.
    tiffBigEndian.text("MM").be16(42).be32(8).be16(2).be16(256).be16(3).be32(1).be16(7).be16(0).be16(257).be16(3).be32(1)
        .be16(9).be16(0).be32(0);
    zip.text("PK").raw({3, 4}).zeros(26).text("PK").raw({5, 6}).zeros(18);
    script.text("#!/usr/bin/env python3\nprint(1)\n");
    elf.raw({0x7F, 'E', 'L', 'F', 2, 1, 1}).zeros(9).u16(3).u16(62).u32(1).zeros(48);
    const struct {
        const char* what;
        Bytes bytes;
        const char* tag;
    } cases[] = {
        {"GIF", gif, "G89a"},   {"PNG", png, "PNG "}, {"JPEG", jpeg, "JPEG"}, {"BMP", bmp, "BMPW"},
        {"TIFF", tiff, "TIFF"}, {"TIFF big-endian", tiffBigEndian, "TIFM"}, {"ZIP", zip, "ZIP "}, {"WAVE", riff("WAVE", wave), "WAVE"},
        {"AVI", riff("AVI ", avi), "AVI "}, {"script", script, "#!  "}, {"ELF", elf, "ELF "},
    };
    AnalysisOptions posix;
    posix.typesWithoutExtensions = true;
    AnalysisOptions xx;
    xx.extraTests = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(analyseBytes("NOEXT", c.bytes, posix).typeTag, c.tag);
        EXPECT_EQ(analyseBytes("LIB.6", c.bytes, posix).typeTag, c.tag);  // an extension that no row takes
        EXPECT_EQ(analyseBytes("COPY.MID", c.bytes, xx).typeTag, c.tag);  // a row's extension, the wrong one
        EXPECT_EQ(analyseBytes("NOEXT", c.bytes).kind, kindNone);       // a DOS host: the extension decides
        EXPECT_EQ(analyseBytes("COPY.MID", c.bytes, posix).kind, kindNone);  // a row took it: no guessing
    }
    // Under /XX a script names its interpreter, not plain text.
    EXPECT_EQ(analyseBytes("RUN", script, xx).description, "python3             ");
}

TEST(FormatTable, WeakSignaturesNeverNameAFileWithoutItsExtension) {
    AnalysisOptions posix;
    posix.typesWithoutExtensions = true;
    const std::vector<Bytes> weak = {
        Bytes().text("MZ").text(" is how this note starts").padTo(300, ' '),  // a DOS stub alone
        Bytes().raw({0xFF, 0xFB, 0x90, 0x44}).zeros(413).raw({0xFF, 0xFB, 0x90, 0x44}).zeros(413),  // MP3 frames
        Bytes().u8(0x0A).u8(5).u8(1).u8(8).zeros(124),  // a PCX header
        Bytes().text("BM").text(" then plain words of a text file"),
        Bytes().text("module example.com/m\n\ngo 1.21\n"),
        Bytes().u8(0x03).zeros(31).fill(0x20, 200),  // dBASE-like
    };
    for (const Bytes& b : weak) EXPECT_EQ(analyseBytes("NOEXT", b, posix).kind, kindNone) << b.size();
}
