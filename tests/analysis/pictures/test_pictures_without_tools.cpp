// Pictures built in code: the formats no Debian tool writes (GIMP
// images, Windows metafiles) and the damaged or unusual headers that the
// tools never make.
#include <gtest/gtest.h>

#include <string>

#include "support/analysis_harness.h"
#include "support/media_lines.h"

namespace {

// The size comes from the fixture itself, so a change to a builder moves the size column of the
// expected line along with it. The default mark of two blanks fills the place where grey pictures
// show GS.
std::string line(const std::string& nameColumns, size_t size, const std::string& tag, long w, long h, long colours,
                 long count, const std::string& compression = "", const std::string& mark = "  ") {
    return fixtureLine(nameColumns, size, tag, pictureInfo(w, h, colours, count, compression, mark));
}

// A GIMP image: magic and version, size, base type, the precision from
// version 4 on, then properties (type, length, data) up to PROP_END.
Bytes xcf(const std::string& version, uint32_t base, uint32_t precision, uint8_t compression) {
    Bytes b;
    b.text("gimp xcf ").text(version).u8(0).be32(640).be32(480).be32(base);
    // This word shifts the property list: it starts at byte 26 for "file" and at byte 30 for the
    // numbered versions, so a reader that expects a precision everywhere fails on C.XCF.
    if (version != "file") b.be32(precision);
    // The reader has to step over this one by its length: 8 bytes of type and length, then 4 of
    // data.
    b.be32(19).be32(4).be32(0x12345678);  // a property before the compression
    b.be32(17).be32(1).u8(compression);
    return b.be32(0).be32(0);
}

// Writes a 22-byte placeable header, an 18-byte plain header and a 6-byte end record. The 12 in
// the plain header is the length of the last two in words: (18 + 6) / 2. The checksum is left 0,
// so the fixture suits only a reader that does not verify it.
Bytes placeableWmf(int16_t right, int16_t bottom, uint16_t inch) {
    Bytes b;
    b.u32(0x9AC6CDD7).u16(0).u16(0).u16(0).u16(static_cast<uint16_t>(right)).u16(static_cast<uint16_t>(bottom)).u16(inch);
    b.u32(0).u16(0);
    return b.u16(1).u16(9).u16(0x0300).u32(12).u16(0).u32(3).u16(0).u32(3).u16(0);
}

// The bounds start at byte 8 and the signature stands at byte 40. Both edges count as pixels: 10
// to 209 gives 209 - 10 + 1 = 200, and 20 to 119 gives 100.
Bytes emf(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Bytes b;
    b.u32(1).u32(108).u32(static_cast<uint32_t>(left)).u32(static_cast<uint32_t>(top));
    b.u32(static_cast<uint32_t>(right)).u32(static_cast<uint32_t>(bottom)).zeros(16).text(" EMF");
    return b.padTo(108);
}

}  // namespace

TEST(WebPictures, FormatsBuiltFromTheirDescriptions) {
    const Bytes rgbRle = xcf("v011", 0, 150, 1), grey16 = xcf("v012", 1, 250, 2), old = xcf("file", 0, 0, 0);
    // The first one is 2880 / 1440 x 96 = 192 pixels wide and 1440 / 1440 x 96 = 96 high.
    const Bytes wmf = placeableWmf(2880, 1440, 1440), placeable = placeableWmf(1, 1, 1);
    Bytes headerless;
    headerless.data.assign(placeable.data.begin() + 22, placeable.data.end());  // the plain header alone
    const Bytes metafile = emf(10, 20, 209, 119);
    expectLines({
        {"XCF 8-bit gamma RGB, RLE", "A.XCF", rgbRle, line("A        XCF ", rgbRle.size(), "XCF ", 640, 480, 0, 16777216, "RLE")},
        {"XCF 16-bit grey, zlib", "B.XCF", grey16, line("B        XCF ", grey16.size(), "XCF ", 640, 480, 0, 65536, "ZIP", "GS")},
        {"XCF of the first version: 8 bits, no precision field", "C.XCF", old,
         line("C        XCF ", old.size(), "XCF ", 640, 480, 0, 16777216)},
        {"placeable WMF: two by one inches at 96 dpi", "D.WMF", wmf, line("D        WMF ", wmf.size(), "WMF ", 192, 96, 0, 0)},
        {"WMF without the placeable header states no size", "E.WMF", headerless,
         line("E        WMF ", headerless.size(), "WMF ", 0, 0, 0, 0)},
        {"EMF: inclusive device bounds", "F.EMF", metafile, line("F        EMF ", metafile.size(), "EMF ", 200, 100, 0, 0)},
    });
}

TEST(WebPictures, UnusualAndDamagedHeaders) {
    const std::string percent = "<svg width=\"100%\" height=\"50%\" viewBox=\"0,0,640,360\">";
    const std::string noSize = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>";
    // The size is readable, so only the longer tag name can keep this from being listed.
    const std::string notSvg = "<svgfoo width=\"10\" height=\"10\"/>";
    const std::string huge = "<svg width=\"" + std::string(100, '9') + "mm\" height=\"5\">";
    // A largest value of 65535 means 65536 grey levels.
    const std::string pgm = "P5\n# made by hand\n# twice\n17 9 # after the height\n65535\n";
    Bytes psd;
    // The height goes before the width, and three channels of 8 bits give 2^24 colours.
    psd.text("8BPS").be16(1).zeros(6).be16(3).be32(300).be32(400).be16(8).be16(3);
    psd.be32(0).be32(0xFFFFFF00);  // resources longer than the file: no compression word
    // The units per inch divide the bounds, so 0 leaves nothing to compute a size from.
    Bytes tall = placeableWmf(-100, 100, 0);  // no units per inch: no size
    expectLines({
        {"SVG relative sizes: the view box", "A.SVG", Bytes().text(percent),
         line("A        SVG ", percent.size(), "SVG ", 640, 360, 0, 0)},
        {"SVG without any size", "B.SVG", Bytes().text(noSize), line("B        SVG ", noSize.size(), "SVG ", 0, 0, 0, 0)},
        {"SVG length past the fields: as wide as they go", "H.SVG", Bytes().text(huge),
         line("H        SVG ", huge.size(), "SVG ", 65535, 5, 0, 0)},
        {"netpbm comments anywhere in the header", "C.PGM", Bytes().text(pgm),
         line("C        PGM ", pgm.size(), "PGM5", 17, 9, 0, 65536, "", "GS")},
        {"PSD whose sections run past the end", "D.PSD", psd, line("D        PSD ", psd.size(), "PSD ", 400, 300, 0, 16777216)},
        {"WMF with no units per inch", "E.WMF", tall, line("E        WMF ", tall.size(), "WMF ", 0, 0, 0, 0)},
    });
    EXPECT_EQ(analyseBytes("F.SVG", Bytes().text(notSvg)).kind, kindNone);
    EXPECT_EQ(analyseBytes("G.PPM", Bytes().text("P6 12")).kind, kindNone);  // the height is missing
    // The size is readable here, so it is the digit 9 alone that rules the file out.
    EXPECT_EQ(analyseBytes("H.PBM", Bytes().text("P9\n1 1\n")).kind, kindNone);
}
