// Raster pictures: GIF, IFF, GEM, JPEG, ColoRIX, FLI/FLC, CUT, PIC, Targa,
// PNG, Sun raster and MacPaint, from byte fixtures to the listing line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

// Every fixture is padded to this size, so every line has the same size column.
constexpr size_t fixtureSize = 256;

// Takes its own copy, so the caller's Bytes keeps its length and a fixture patched with put8 or
// put16 can be passed straight in. The builders write little more than a header; this makes up the
// rest of the file.
std::vector<uint8_t> padded(Bytes b, size_t size = fixtureSize) { return b.padTo(size); }

// The low three flag bits hold the colour table's bits less one, bits 4 to 6 the resolution less
// one. F7h gives 2^8 = 256 colours and 8 bits for each primary, so 2^24 in the second figure; 80h
// gives 2 colours and 2^3 = 8.
Bytes gif(const std::string& version, uint16_t w, uint16_t h, uint8_t flags) {
    Bytes b;
    b.text("GIF" + version).u16(w).u16(h).u8(flags).u8(0).u8(0);
    return b;
}

Bytes iff(const std::string& formType, uint16_t w, uint16_t h, uint8_t planes, uint8_t compression) {
    Bytes b;
    // The form type stands at byte 8 and the BMHD data starts at byte 20. That puts width and
    // height at 20 and 22, the planes at 28 and the compression at 30. Of the 20 bytes the chunk
    // states, 12 are written and the padding stands for the rest.
    b.text("FORM").be32(200).text(formType).text("BMHD").be32(20);
    b.be16(w).be16(h).be16(0).be16(0).u8(planes).u8(0).u8(compression).u8(0);
    return b;
}

Bytes gem(uint16_t planes, uint16_t w, uint16_t h) {
    Bytes b;
    // The second word is the header length in words: 8 words are the 16 bytes written here. A
    // field added to this line has to change it too.
    b.be16(1).be16(8).be16(planes).be16(2).be16(85).be16(85).be16(w).be16(h);
    return b;
}

// A JPEG whose frame header (marker FFh, frameMarker) starts at sofAt, after an
// APP0 segment that fills the bytes between.
Bytes jpeg(size_t sofAt, uint8_t frameMarker, uint16_t w, uint16_t h, uint8_t precision, uint8_t components) {
    Bytes b;
    // A segment's length counts its own two bytes but not the marker. The length field starts at
    // byte 4, so 4 + (sofAt - 4) lands on the frame header; with sofAt 20 the length is 16. sofAt
    // must be at least 10, where "JFIF" ends, and at most 65539 for the length to fit 16 bits.
    b.raw({0xFF, 0xD8, 0xFF, 0xE0}).be16(static_cast<uint16_t>(sofAt - 4)).text("JFIF").padTo(sofAt);
    // The height goes before the width. Length 17 is 8 bytes plus 3 for each of three components;
    // it stays 17 for other component counts, and the component entries themselves are left to the
    // padding.
    b.raw({0xFF, frameMarker}).be16(17).u8(precision).be16(h).be16(w).u8(components);
    // With sofAt 60000 the data is already longer than this, and the test relies on padTo leaving
    // it uncut.
    return b.padTo(1100);
}

Bytes rix(uint16_t w, uint16_t h, uint8_t paletteType) {
    Bytes b;
    // The last byte, at offset 9, settles both colours and compression: 00h is listed as 256
    // colours without compression, 84h as 16 colours with RIX.
    b.text("RIX3").u16(w).u16(h).u8(0xAF).u8(paletteType);
    return b;
}

Bytes fli(uint16_t magic, uint16_t w, uint16_t h, uint16_t depth) {
    Bytes b;
    // The stated file length of 12345 does not agree with the 256-byte fixture, so the listing
    // must not depend on it. The magic stands at byte 4, the size at 8 and 10, the depth at 12.
    b.u32(12345).u16(magic).u16(10).u16(w).u16(h).u16(depth);
    return b;
}

Bytes pic(uint16_t w, uint16_t h, uint8_t bits) {
    Bytes b;
    // The four zero bytes put the bits value at byte 10, the position that the 31h case names.
    b.u16(0x1234).u16(w).u16(h).zeros(4).u8(bits);
    return b;
}

Bytes tga(uint8_t mapType, uint8_t imageType, uint8_t mapBits, uint16_t w, uint16_t h, uint8_t depth) {
    Bytes b;
    // The map length follows the map type, so the header agrees with itself: 256 entries with a
    // map, none without. Targa has no signature at its start, so a reader can judge a file only by
    // whether such fields fit together.
    b.u8(0).u8(mapType).u8(imageType).u16(0).u16(mapType ? 256 : 0).u8(mapBits);
    b.u16(0).u16(0).u16(w).u16(h).u8(depth).u8(0x20);
    return b;
}

Bytes png(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType) {
    Bytes b;
    b.raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).be32(13).text("IHDR");
    // The closing dword stands where the CRC of IHDR belongs and is left 0, so these fixtures suit
    // only a reader that does not check it.
    b.be32(w).be32(h).u8(depth).u8(colourType).u8(0).u8(0).u8(0).be32(0);
    return b;
}

Bytes ras(uint32_t w, uint32_t h, uint32_t depth) {
    Bytes b;
    // All fields are big-endian. These are the first 16 bytes of the header; the length, type and
    // colour map fields that follow are left to the padding.
    b.be32(0x59A66A95).be32(w).be32(h).be32(depth);
    return b;
}

Bytes macBinary(const std::string& typeAndCreator) {
    Bytes b;
    // Type and creator go to byte 65, where MacBinary keeps them, far behind the five letters of
    // the name. The A.PNT case has the same codes at byte 4 and must stay unrecognised.
    b.u8(0).u8(5).text("PAINT").putText(65, typeAndCreator);
    return b;
}

}  // namespace

// The first figure holds the number of colours while the depth is below 16. From 16 bits on it
// shows 0 and the second figure takes over, up to 30 bits; beyond that the depth itself stands
// there as text. So 12 bits give 4096, 16 bits give 0 and 65536, 24 bits give 0 and 16777216, and
// 48 bits give 0 and "48-bit".
TEST(RasterPictures, SignatureFormatsFillTheirFields) {
    // Alpha does not count towards the depth: RGB with alpha is 3 x 8 = 24 bits, not 32. For a
    // palette the first figure is the number of entries, 2^4 = 16, and the second the colours they
    // are chosen from. A PNG size keeps its low 16 bits, so a width of 70000 shows as 70000 -
    // 65536 = 4464 and a height of 10002h as 2. An expected line that ends after the time means
    // the file was not recognised.
    expectLines({
        {"GIF89a with a full colour table and 8-bit resolution", "PHOTO.GIF", padded(gif("89a", 320, 200, 0xF7)),
         "PHOTO    GIF      256  03-07-95   1:45p G89a   320 x 200 x 256  16777216  LZW  "},
        {"GIF87a with two colours and 1-bit resolution", "PHOTO.GIF", padded(gif("87a", 640, 480, 0x80)),
         "PHOTO    GIF      256  03-07-95   1:45p G87a   640 x 480 x   2         8  LZW  "},
        {"GIF without its signature", "PHOTO.GIF", padded(gif("89a", 1, 1, 0).put8(0, 'g')),
         "PHOTO    GIF      256  03-07-95   1:45p"},
        {"ILBM with byte-run compression", "PIC.LBM", padded(iff("ILBM", 320, 256, 5, 1)),
         "PIC      LBM      256  03-07-95   1:45p ILBM   320 x 256 x  32            BRL  "},
        {"PBM without compression", "PIC.BBM", padded(iff("PBM ", 320, 200, 8, 0)),
         "PIC      BBM      256  03-07-95   1:45p PBM    320 x 200 x 256                 "},
        {"24-plane ILBM", "PIC.IFF", padded(iff("ILBM", 64, 32, 24, 1)),
         "PIC      IFF      256  03-07-95   1:45p ILBM    64 x  32 x   0  16777216  BRL  "},
        {"FORM of another type", "PIC.IFF", padded(iff("ANIM", 64, 32, 8, 0)), "PIC      IFF      256  03-07-95   1:45p"},
        {"ColoRIX with a 256-colour palette, uncompressed", "PIC.RIX", padded(rix(320, 200, 0x00)),
         "PIC      RIX      256  03-07-95   1:45p CRIX   320 x 200 x 256                 "},
        {"ColoRIX with 16 colours, compressed", "PIC.VMG", padded(rix(640, 350, 0x84)),
         "PIC      VMG      256  03-07-95   1:45p CRIX   640 x 350 x  16            RIX  "},
        {"ColoRIX with another palette type", "PIC.SCI", padded(rix(640, 480, 0x01)),
         "PIC      SCI      256  03-07-95   1:45p CRIX   640 x 480 x   1                 "},
        {"screen saver that is a ColoRIX picture", "SAVER.SCR", padded(rix(320, 200, 0x00)),
         "SAVER    SCR      256  03-07-95   1:45p CRIX   320 x 200 x 256                 "},
        {"FLI with depth 0", "ANIM.FLI", padded(fli(0xAF11, 320, 200, 0)),
         "ANIM     FLI      256  03-07-95   1:45p AFLI   320 x 200 x 256                 "},
        {"FLC with depth 8", "ANIM.FLC", padded(fli(0xAF12, 640, 480, 8)),
         "ANIM     FLC      256  03-07-95   1:45p AFLC   640 x 480 x 256                 "},
        {"FLC with depth 16", "ANIM.FLC", padded(fli(0xAF12, 640, 480, 16)),
         "ANIM     FLC      256  03-07-95   1:45p AFLC   640 x 480 x   0     65536       "},
        {"FLC with depth 4", "ANIM.FLC", padded(fli(0xAF12, 640, 480, 4)),
         "ANIM     FLC      256  03-07-95   1:45p AFLC   640 x 480 x  16                 "},
        {"FLI without the AFh magic byte", "ANIM.FLI", padded(fli(0x1234, 320, 200, 8)),
         "ANIM     FLI      256  03-07-95   1:45p"},
        {"PIC with 4 bits", "A.PIC", padded(pic(320, 200, 4)),
         "A        PIC      256  03-07-95   1:45p PIC    320 x 200 x  16                 "},
        {"PIC with byte 10 = 31h: 16 colours", "A.PIC", padded(pic(640, 350, 0x31)),
         "A        PIC      256  03-07-95   1:45p PIC    640 x 350 x  16                 "},
        {"PIC without 1234h", "A.PIC", padded(pic(640, 350, 4).put16(0, 0x4321)), "A        PIC      256  03-07-95   1:45p"},
        {"PNG RGB, 8 bits", "A.PNG", padded(png(800, 600, 8, 2)),
         "A        PNG      256  03-07-95   1:45p PNG    800 x 600 x   0  16777216  LZ7  "},
        {"PNG RGB with alpha, 8 bits", "A.PNG", padded(png(800, 600, 8, 6)),
         "A        PNG      256  03-07-95   1:45p PNG    800 x 600 x   0  16777216  LZ7  "},
        {"PNG RGB, 16 bits: 48 bits do not fit the second figure, the depth stands there", "A.PNG",
         padded(png(800, 600, 16, 2)), "A        PNG      256  03-07-95   1:45p PNG    800 x 600 x   0    48-bit  LZ7  "},
        {"PNG RGB, 4 bits: 12 bits fit the 16-bit field", "A.PNG", padded(png(80, 60, 4, 2)),
         "A        PNG      256  03-07-95   1:45p PNG     80 x  60 x4096            LZ7  "},
        {"PNG palette of depth 4", "A.PNG", padded(png(100, 50, 4, 3)),
         "A        PNG      256  03-07-95   1:45p PNG    100 x  50 x  16  16777216  LZ7  "},
        {"PNG grey, 8 bits", "A.PNG", padded(png(100, 50, 8, 0)),
         "A        PNG      256  03-07-95   1:45p PNG    100 x  50 x 256            LZ7GS"},
        {"PNG grey with alpha, 16 bits", "A.PNG", padded(png(100, 50, 16, 4)),
         "A        PNG      256  03-07-95   1:45p PNG    100 x  50 x   0     65536  LZ7GS"},
        {"PNG with an unknown colour type: colours unknown", "A.PNG", padded(png(100, 50, 8, 5)),
         "A        PNG      256  03-07-95   1:45p PNG    100 x  50 x   ?            LZ7  "},
        {"PNG wider than 16 bits: the low half of the dword", "A.PNG", padded(png(70000, 0x10002, 1, 0)),
         "A        PNG      256  03-07-95   1:45p PNG   4464 x   2 x   2            LZ7GS"},
        {"PNG with a damaged signature", "A.PNG", padded(png(100, 50, 8, 2).put8(4, 0x0A)),
         "A        PNG      256  03-07-95   1:45p"},
        {"MacPaint in a MacBinary header", "A.MAC", padded(macBinary("PNTGMPNT")),
         "A        MAC      256  03-07-95   1:45p MAC    576 x 720 x   2                 "},
        {"MacPaint without a MacBinary header", "A.PNT", padded(Bytes().zeros(4).text("PNTGMPNT")),
         "A        PNT      256  03-07-95   1:45p"},
    });
}

TEST(RasterPictures, FormatsWithoutSignatureTakePlausibleHeaders) {
    // The Targa image type picks the last columns: 10 and 11 show RLE, 32 shows Huf, 3 and 11 add
    // GS. With 8-bit pixels and a colour map, the second figure comes from the bits of a map
    // entry, so 15 bits give 2^15 = 32768. The CUT fixture states only a width and a height, no
    // depth, and its colour figure is 1.
    expectLines({
        {"GEM image with 4 planes", "A.IMG", padded(gem(4, 640, 200)),
         "A        IMG      256  03-07-95   1:45p GEM    640 x 200 x  16                 "},
        {"GEM image with 24 planes", "A.IMG", padded(gem(24, 64, 20)),
         "A        IMG      256  03-07-95   1:45p GEM     64 x  20 x   0  16777216       "},
        {"CUT picture", "A.CUT", padded(Bytes().u16(320).u16(200)),
         "A        CUT      256  03-07-95   1:45p CUT    320 x 200 x   1                 "},
        {"Targa type 10, 24 bits", "A.TGA", padded(tga(0, 10, 0, 640, 480, 24)),
         "A        TGA      256  03-07-95   1:45p TARG   640 x 480 x   0  16777216  RLE  "},
        {"Targa type 1, 8 bits with a 24-bit colour map", "A.TGA", padded(tga(1, 1, 24, 320, 200, 8)),
         "A        TGA      256  03-07-95   1:45p TARG   320 x 200 x 256  16777216       "},
        {"Targa type 2, 16 bits: no colour map figure", "A.TGA", padded(tga(0, 2, 0, 320, 200, 16)),
         "A        TGA      256  03-07-95   1:45p TARG   320 x 200 x   0     65536       "},
        {"Targa type 3, grey", "A.TGA", padded(tga(0, 3, 0, 320, 200, 8)),
         "A        TGA      256  03-07-95   1:45p TARG   320 x 200 x 256               GS"},
        {"Targa type 11, run-length grey", "A.TGA", padded(tga(0, 11, 0, 320, 200, 8)),
         "A        TGA      256  03-07-95   1:45p TARG   320 x 200 x 256            RLEGS"},
        {"Targa type 32, Huffman", "A.TGA", padded(tga(1, 32, 15, 320, 200, 8)),
         "A        TGA      256  03-07-95   1:45p TARG   320 x 200 x 256     32768  Huf  "},
        {"Targa with 32 bits: the depth in the second figure's place", "A.TGA", padded(tga(0, 2, 0, 64, 64, 32)),
         "A        TGA      256  03-07-95   1:45p TARG    64 x  64 x   0    32-bit       "},
        {"Sun raster, 8 bits", "A.RAS", padded(ras(1152, 900, 8)),
         "A        RAS      256  03-07-95   1:45p RAS   1152 x 900 x 256                 "},
        {"Sun raster, 24 bits", "A.RAS", padded(ras(1152, 900, 24)),
         "A        RAS      256  03-07-95   1:45p RAS   1152 x 900 x   0  16777216       "},
        {"Sun raster, 1 bit", "A.RAS", padded(ras(1152, 900, 1)),
         "A        RAS      256  03-07-95   1:45p RAS   1152 x 900 x   2                 "},
        {"Sun raster, depth 31: 2^31 does not fit the count, the depth is shown", "A.RAS", padded(ras(8, 8, 31)),
         "A        RAS      256  03-07-95   1:45p RAS      8 x   8 x   0    31-bit       "},
    });
}

TEST(RasterPictures, JpegFrameWalk) {
    Bytes hsi;
    // An HSI file begins with its own letters instead of FFh D8h. Its frame header stands at byte
    // 32 here and gives 240 as the height and 320 as the width.
    hsi.text("hsi1").padTo(14).be16(30).padTo(32).raw({0xFF, 0xC0}).be16(17).u8(8).be16(240).be16(320).u8(3);
    // The frame header itself starts at byte 40, so the patch below spoils the FFh of its marker
    // and leaves its size fields readable.
    Bytes noMarkerByte = jpeg(40, 0xC0, 64, 48, 8, 3);
    noMarkerByte.put8(40, 0x00);  // the segment after APP0 does not start with FFh
    Bytes emptySegment;
    // A length counts its own two bytes, so 0 cannot be right and would take the walk no further
    // than the length field. The complete frame header right behind it, 20 x 10, must not be
    // listed.
    emptySegment.raw({0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xC0}).be16(17).u8(8).be16(10).be16(20).u8(1);
    Bytes tablesFirst;  // Huffman tables (C4h) are no frame; fill bytes may stand before a marker
    // C4h lies among the frame markers C0h to CFh, so a plain range test would take the tables for
    // a frame. Length 4 covers itself and two zero bytes; the first FFh after them is the fill
    // byte and the second belongs to C1h.
    tablesFirst.raw({0xFF, 0xD8, 0xFF, 0xC4}).be16(4).raw({0, 0, 0xFF, 0xFF, 0xC1}).be16(17).u8(8).be16(30).be16(40).u8(3);
    std::vector<uint8_t> cutFrame = jpeg(1020, 0xC0, 640, 480, 8, 3);
    // Six bytes of the frame header remain: marker, length, precision and the first half of the
    // height. The walk gets to the header but finds no complete size in it.
    cutFrame.resize(1026);
    Bytes scanFirst;  // a scan before any frame header: no frame
    // Length 8 covers itself and the six zeros, so a walk that went on past DAh would land exactly
    // on the frame header and list 40 x 30.
    scanFirst.raw({0xFF, 0xD8, 0xFF, 0xDA}).be16(8).zeros(6).raw({0xFF, 0xC0}).be16(17).u8(8).be16(30).be16(40).u8(3);
    // Depth is precision times components: 8 x 3 = 24 bits, or 12 x 1 = 12 bits and 4096 colours.
    // The frame marker picks the compression: C0h and C1h give DCT, C2h and C6h DCP, C3h LOS. A
    // walk that finds no frame still lists the file as JPEG with DCT, with ? for the sizes and
    // colours, since the start of the file has already settled the format.
    expectLines({
        {"baseline, three 8-bit components", "A.JPG", jpeg(20, 0xC0, 640, 480, 8, 3),
         "A        JPG     1100  03-07-95   1:45p JPEG   640 x 480 x   0  16777216  DCT  "},
        {"baseline grey", "A.JIF", jpeg(20, 0xC0, 640, 480, 8, 1),
         "A        JIF     1100  03-07-95   1:45p JPEG   640 x 480 x 256            DCTGS"},
        {"12-bit grey", "A.JPG", jpeg(20, 0xC0, 64, 48, 12, 1),
         "A        JPG     1100  03-07-95   1:45p JPEG    64 x  48 x4096            DCTGS"},
        {"frame header past the first 256 bytes", "A.JPG", jpeg(700, 0xC0, 800, 600, 8, 3),
         "A        JPG     1100  03-07-95   1:45p JPEG   800 x 600 x   0  16777216  DCT  "},
        {"frame header behind a 60 KiB segment", "A.JPG", Bytes(jpeg(60000, 0xC0, 4000, 3000, 8, 3)).padTo(61000),
         "A        JPG    61000  03-07-95   1:45p JPEG  4000 x3000 x   0  16777216  DCT  "},
        {"progressive", "A.JPG", jpeg(20, 0xC2, 640, 480, 8, 3),
         "A        JPG     1100  03-07-95   1:45p JPEG   640 x 480 x   0  16777216  DCP  "},
        {"hierarchical progressive", "A.JPG", jpeg(20, 0xC6, 64, 48, 8, 1),
         "A        JPG     1100  03-07-95   1:45p JPEG    64 x  48 x 256            DCPGS"},
        {"lossless", "A.JPG", jpeg(20, 0xC3, 64, 48, 16, 1),
         "A        JPG     1100  03-07-95   1:45p JPEG    64 x  48 x   0     65536  LOSGS"},
        {"extended, after tables and fill bytes", "A.JPG", padded(tablesFirst),
         "A        JPG      256  03-07-95   1:45p JPEG    40 x  30 x   0  16777216  DCT  "},
        {"HSI header", "A.JPG", padded(hsi),
         "A        JPG      256  03-07-95   1:45p HSIJ   320 x 240 x   0  16777216  DCT  "},
        {"segment without FFh ends the walk", "A.JPG", noMarkerByte,
         "A        JPG     1100  03-07-95   1:45p JPEG     ? x   ? x   ?            DCT  "},
        {"segment of length 0 ends the walk", "A.JPG", padded(emptySegment),
         "A        JPG      256  03-07-95   1:45p JPEG     ? x   ? x   ?            DCT  "},
        {"scan before a frame", "A.JPG", padded(scanFirst),
         "A        JPG      256  03-07-95   1:45p JPEG     ? x   ? x   ?            DCT  "},
        {"frame header cut by the end of the file", "A.JPG", cutFrame,
         "A        JPG     1026  03-07-95   1:45p JPEG     ? x   ? x   ?            DCT  "},
    });
}

TEST(RasterPictures, FilesWithoutTheirFormatsHeaderAreNoPictures) {
    Bytes text;
    text.text("These are notes, not a picture.\r\n").padTo(fixtureSize, ' ');
    Bytes hsiText;
    // Shares its first two letters with "hsi1", so a check of less than the whole mark could let
    // it through.
    hsiText.text("hsv colours and more text in a file").padTo(fixtureSize, ' ');
    for (const char* name : {"A.JPG", "A.JIF", "A.IMG", "A.CUT", "A.TGA", "A.RAS", "A.ICO", "A.CUR", "A.TIF"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(analyseBytes(name, {}).kind, kindNone) << "empty";
        // Where a format has no signature, zeros read as a picture of 0 x 0, which must count as
        // no picture.
        EXPECT_EQ(analyseBytes(name, Bytes().zeros(fixtureSize)).kind, kindNone) << "zeros";
        // Read as a CUT header, the letters "Thes" would be a size of 26708 x 29541, so two
        // numbers above zero are not enough to make a picture.
        EXPECT_EQ(analyseBytes(name, text).kind, kindNone) << "text";
    }
    EXPECT_EQ(analyseBytes("A.JPG", hsiText).kind, kindNone);
}

TEST(RasterPictures, ColoRixRowFiresForEveryScExtension) {
    // The bytes are the same under each name, so the extension alone decides. SC at its start is
    // enough, whether or not a third letter follows; A.XSC below shows that SC further on is not.
    for (const char* name : {"A.SCX", "A.SC", "A.SCR", "A.RIX", "A.VMG"}) {
        SCOPED_TRACE(name);
        const FileEntry e = analyseBytes(name, padded(rix(320, 200, 0)));
        EXPECT_EQ(e.typeTag, "CRIX");
        EXPECT_EQ(e.kind, kindPicture);
    }
    EXPECT_EQ(analyseBytes("A.XSC", padded(rix(320, 200, 0))).kind, kindNone);
}

TEST(RasterPictures, WideAndFilesBbsLines) {
    const FileEntry e = analyseBytes("PHOTO.GIF", padded(gif("89a", 1024, 768, 0xF7)));
    // The second argument asks for the wide layout. It gives the sizes a wider column, so four
    // digits no longer touch the "x" before them as they do in the normal line.
    EXPECT_EQ(normalLine(e, true), "PHOTO    GIF      256  03-07-95   1:45p G89a  1024 x  768 x  256    16777216    LZW  ");
    // Has the same picture columns as the wide line, but no size, date or time, and the name is
    // written with its dot.
    EXPECT_EQ(filesBbsLine(e), "PHOTO.GIF     G89a  1024 x  768 x  256    16777216    LZW  ");
}
