// PCX, DCX, bitmaps, icons and cursors, animated cursors, CompuServe RLE, MSP
// and WPG pictures, each checked by the line the user sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

// The name, size, date and time columns of the normal line for NAME.EXT.
std::string columns(const std::string& base, const std::string& ext, size_t size) {
    // The fixed columns add up to 39: 9 for the name, 4 for the extension, 8 for the size, then 18
    // for the gaps, date and time. A name longer than 8 letters or an extension longer than 3
    // would use up its separating space and shift everything after it.
    char text[64];
    std::snprintf(text, sizeof text, "%-9s%-4s%8zu  03-07-95   1:45p", base.c_str(), ext.c_str(), size);
    return text;
}

// Builds only the 128-byte header, with no pixel data behind it, because the listing line is drawn
// from header fields alone. Byte 2 stays 0, which the listing shows as uncompressed; cases that
// want RLE set it to 1 afterwards, and byte 68 set to 2 asks for the GS mark.
Bytes pcx(uint8_t version, uint8_t planes, uint8_t bits) {
    Bytes b;
    b.put8(0, 0x0A).put8(1, version).put8(3, bits).put8(65, planes).padTo(128);
    return b;
}

// The corners are inclusive, so a side is last minus first plus one: 0 to 639 gives 640, and 10 to
// 329 gives 320. The subtraction is expected to wrap in 16 bits: 5 - 10 + 1 is -4, listed as
// 65532.
Bytes pcxWindow(uint8_t version, uint8_t planes, uint8_t bits, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
    Bytes b = pcx(version, planes, bits);
    b.put16(4, x0).put16(6, y0).put16(8, x1).put16(10, y1);
    return b;
}

// A bitmap file header and an information header of `infoSize` bytes.
Bytes bitmap(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
             const char* type = "BM") {
    Bytes b;
    // The type, the three 32-bit fields and nothing else make up the 14-byte file header, so the
    // information header starts at 14 and the pixels would start at 14 + infoSize. The file size
    // field is left at 0.
    b.text(type).u32(0).u32(0).u32(14 + infoSize).u32(infoSize);
    // The 12-byte header is a form of its own with 16-bit width and height and no compression
    // field, so `compression` is ignored here. Its length word and four 16-bit fields fill the 12
    // bytes exactly.
    if (infoSize == 12) {
        b.u16(static_cast<uint16_t>(width)).u16(static_cast<uint16_t>(height)).u16(1).u16(bits);
    } else {
        // A negative height marks a top-down bitmap and is stored in two's complement: -48 becomes
        // FFFFFFD0h, and the listing must show 48. The same compression number can mean different
        // things by header size: 3 is bit fields in a 40-byte header but Huffman coding in a
        // 64-byte one.
        b.u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height)).u16(1).u16(bits).u32(compression);
        b.padTo(14 + infoSize);
    }
    return b;
}

// An OS/2 bitmap array header in front of one bitmap.
Bytes bitmapArray(const Bytes& first) {
    Bytes b;
    // These 14 bytes are as long as a bitmap file header, so the inner bitmap starts at 14 and its
    // information header at 28. The inner file keeps its own type, which decides between bitmap,
    // icon and pointer.
    b.text("BA").u32(40).u32(0).u32(0);
    b.data.insert(b.data.end(), first.data.begin(), first.data.end());
    return b;
}

// A Windows icon or cursor directory with one entry, the image at `imageAt`
// with a 40-byte bitmap header of `bits` bits per pixel.
Bytes iconFile(uint16_t type, uint8_t width, uint8_t height, uint8_t colours, uint16_t imageAt, uint8_t bits) {
    Bytes b;
    // The directory header takes 6 bytes and the entry 16, so 22 is the lowest `imageAt` that does
    // not overwrite the entry. A width or height byte of 0 stands for 256, and a colour count of 0
    // leaves the colours to the bit count.
    b.u16(0).u16(type).u16(1).u8(width).u8(height).u8(colours).u8(0).u16(1).u16(bits).u32(40).u32(imageAt);
    // The height in the image header is doubled because an icon's bitmap stacks the colour image
    // on its mask. The listing must show the height from the directory entry, not this one.
    b.put32(imageAt, 40).put32(imageAt + 4, width).put32(imageAt + 8, 2u * height).put16(imageAt + 12, 1);
    b.put16(imageAt + 14, bits).padTo(imageAt + 40u);
    return b;
}

// RIFF ACON holding an anih chunk, then one LIST fram chunk per frame, each starting with that icon.
Bytes aniFile(const std::vector<Bytes>& frames) {
    Bytes body;
    // The form type and the anih chunk take 48 bytes, so with the 8 bytes of RIFF header the first
    // LIST chunk starts at file offset 56.
    body.text("ACON").text("anih").u32(36).zeros(36);
    for (const Bytes& frame : frames) {
        // The 12 covers "fram", "icon" and the icon's own length field. No pad byte is written, so
        // each frame must have an even size; iconFile gives one whenever `imageAt` is even, for
        // example 22 + 40 = 62.
        body.text("LIST").u32(static_cast<uint32_t>(12 + frame.size())).text("fram").text("icon");
        body.u32(static_cast<uint32_t>(frame.size()));
        body.data.insert(body.data.end(), frame.data.begin(), frame.data.end());
    }
    Bytes b;
    b.text("RIFF").u32(static_cast<uint32_t>(body.size()));
    b.data.insert(b.data.end(), body.data.begin(), body.data.end());
    return b;
}

Bytes wpgHeader() {
    Bytes b;
    // The header is 16 bytes long and its 32-bit field holds that same 16, the offset of the first
    // record. Tests append records straight after it and count their positions from there.
    b.u8(0xFF).text("WPC").u32(16).raw({1, 0x16, 1, 0}).zeros(4);
    return b;
}

Bytes dcx(const std::vector<uint32_t>& offsets, const Bytes& page, size_t pageAt) {
    Bytes b;
    b.u32(0x3ADE68B1);
    // The table is ended by a zero, so an offset of 0 would cut the page count short. Only the
    // first page is really stored; later offsets may point past the end of the file, because the
    // count comes from the table alone.
    for (uint32_t o : offsets) b.u32(o);
    b.u32(0);
    // `pageAt` must equal the first offset and leave room for the table: 100 offsets need 4 + 400
    // + 4 = 408 bytes, well below 1024.
    b.padTo(pageAt);
    b.data.insert(b.data.end(), page.data.begin(), page.data.end());
    return b;
}

// A RIFF DIB: the bitmap file in the data chunk, after the chunks given.
Bytes riffDib(const Bytes& bmp, const Bytes& before = {}) {
    Bytes b;
    b.text("RIFF").u32(0).text("RDIB");
    b.data.insert(b.data.end(), before.data.begin(), before.data.end());
    b.text("data").u32(static_cast<uint32_t>(bmp.size()));
    b.data.insert(b.data.end(), bmp.data.begin(), bmp.data.end());
    // The RIFF length can only be filled in once all chunks are in place; it leaves out the 8
    // bytes of "RIFF" and the length field itself.
    b.put32(4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

// `base` and `ext` give both the file name to analyse and the expected name columns. An empty
// `info` means the file is not recognised, so its line must end after the time.
struct Case {
    const char* what;
    const char* base;
    const char* ext;
    Bytes bytes;
    const char* info;  // everything after the time column
};

}  // namespace

TEST(PcPaint, EachFormatGivesItsListingLine) {
    Bytes withPage = pcxWindow(5, 3, 8, 0, 0, 639, 479);
    withPage.put8(2, 1);
    // The hundred offsets run from 1024 to 1123 so that none is the terminating 0. Only the first
    // one has to lead to a PCX header.
    std::vector<uint32_t> hundred(100);
    for (size_t k = 0; k < hundred.size(); ++k) hundred[k] = 1024 + static_cast<uint32_t>(k);

    Bytes manyIcons;  // 20 directory entries push the first image's bit count past byte 255
    manyIcons.u16(0).u16(1).u16(20);
    // All 20 entries share one image behind the directory, at 6 + 16 * 20 = 326, which puts its
    // bit count at 326 + 14 = 340.
    for (int k = 0; k < 20; ++k) manyIcons.u8(16).u8(16).u8(0).u8(0).u16(1).u16(8).u32(40).u32(6 + 16 * 20);
    manyIcons.put32(326, 40).put16(326 + 14, 8).padTo(400);

    // Sizes 16, 48 (the largest, 4 bits), 48 (8 bits: more colours at that size) and 32,
    // the last entries beyond the first 256 bytes.
    Bytes sizes;
    // The directory takes 6 + 16 * 16 = 262 bytes, so the last entry runs from 246 to 261 and its
    // image offset, at 258, lies beyond the first 256 bytes.
    sizes.u16(0).u16(1).u16(16);
    const uint8_t sides[16] = {16, 48, 48, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 48};
    // The three 48-pixel entries have 4, 8 and 1 bits, and 256 colours are expected. Taking the
    // first of them would give 16 and the last 2, while the 32-bit entry of 32 pixels shows that
    // size is compared before depth.
    const uint16_t depths[16] = {8, 4, 8, 32, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 1};
    for (int k = 0; k < 16; ++k) sizes.u8(sides[k]).u8(sides[k]).u8(0).u8(0).u16(1).u16(depths[k]).u32(40).u32(300 + 40u * k);
    // Each entry gets its own 40-byte image header, placed end to end from 300 to 939, with a bit
    // count that agrees with the directory.
    for (int k = 0; k < 16; ++k) sizes.put32(300 + 40u * k, 40).put16(300 + 40u * k + 14, depths[k]);
    sizes.padTo(1000);

    Bytes wpgBehind256 = wpgHeader();  // a colour map of 300 bytes, then the bitmap record
    // A length byte of FFh says that a 16-bit length follows. The record ends at 16 + 4 + 300 =
    // 320, so the bitmap record is found only if the walk reads on past the first 256 bytes.
    wpgBehind256.u8(0x0E).u8(0xFF).u16(300).zeros(300);
    // In a record of type 14h the width, height and bit count come after 10 other bytes; in type
    // 0Bh they come first. The 4 bits here give 16 colours.
    wpgBehind256.u8(0x14).u8(20).zeros(10).u16(1024).u16(768).u8(4).zeros(5);

    Bytes wpgLongForm = wpgHeader();  // 31-bit length 16, with a decoy bitmap type inside its data
    // The top bit of the 16-bit length announces a second word: the other 15 bits are the high
    // part and the next word the low part, here 0 and 16. Stepping by a wrong length would land on
    // the decoy or miss the real record behind it.
    wpgLongForm.u8(0x0F).u8(0xFF).u16(0x8000).u16(16).u8(0x0B).zeros(15);
    wpgLongForm.u8(0x0B).u8(10).u16(200).u16(100).u8(1).zeros(5);

    Bytes wpgNoBitmap = wpgHeader();
    // Each record takes 202 bytes, so the sixth starts at 16 + 5 * 202 = 1026. The walk therefore
    // leaves the 1,024-byte window while the file still goes on to 1228.
    for (int k = 0; k < 6; ++k) wpgNoBitmap.u8(0x0E).u8(200).zeros(200);

    Bytes wpgHuge = wpgHeader();  // the largest 31-bit length jumps far past the window
    // The length is 7FFFFFFFh and the data starts at 22, so their sum does not fit a signed 32-bit
    // number. A wrapped position must not lead back into the file, nor may the 0Bh at the start of
    // the data be taken for a record.
    wpgHuge.u8(0x0F).u8(0xFF).u16(0xFFFF).u16(0xFFFF).u8(0x0B).zeros(20);

    // The colours are 2 to the power of the bit count. Up to 256 they stand in the third size
    // column; above that the column shows 0 and the next one gives 65536, 16777216 or "32-bit". A
    // bit count of 0, as with JPEG or PNG inside a bitmap, gives 1, and one that cannot be read
    // gives "?". The spaces in the expected text count, as whole lines are compared.
    const Case cases[] = {
        {"PCX 5, 3 planes of 8 bits, run-length", "P", "PCX", withPage, " PCX5   640 x 480 x   0  16777216  RLE  "},
        {"PCX 5, 8 bits, grey palette", "P", "PCX", pcxWindow(5, 1, 8, 10, 20, 329, 219).put8(68, 2),
         " PCX5   320 x 200 x 256               GS"},
        {"PCX 3 takes its size from the words at 12 and 14", "P", "PCX",
         pcxWindow(3, 1, 1, 0, 0, 99, 99).put16(12, 720).put16(14, 348).put8(2, 1),
         " PCX3   720 x 348 x   2            RLE  "},
        {"PCX window that ends before it starts wraps in 16 bits", "P", "PCX", pcxWindow(5, 1, 4, 10, 0, 5, 9),
         " PCX5 65532 x  10 x  16                 "},
        {"PCX without its signature", "P", "PCX", pcx(5, 1, 8).put8(0, 0x0B), ""},
        {"DCX of three pages", "F", "DCX", dcx({1024, 2048, 3072}, withPage, 1024),
         " DCX5   640 x 480 x   0  16777216  03P  "},
        {"DCX counts at most 63 pages", "F", "DCX", dcx(hundred, withPage, 1024),
         " DCX5   640 x 480 x   0  16777216  63P  "},
        {"DCX whose first page is no PCX", "F", "DCX", dcx({1024, 2048}, pcx(5, 1, 8).put8(0, 0), 1024), ""},
        {"Windows bitmap of 24 bits", "B", "BMP", bitmap(40, 64, 48, 24), " BMPW    64 x  48 x   0  16777216       "},
        {"bitmap with a 108-byte header", "B", "BMP", bitmap(108, 640, 480, 24),
         " BMP2   640 x 480 x   0  16777216       "},
        {"run-length bitmap of 8 bits", "B", "DIB", bitmap(40, 16, 16, 8, 1), " BMPW    16 x  16 x 256            RLE  "},
        {"negative compression field is no compression", "B", "BMP", bitmap(40, 16, 16, 4, 0xFFFFFFFF),
         " BMPW    16 x  16 x  16                 "},
        {"top-down bitmap", "B", "BMP", bitmap(40, 16, -48, 1), " BMPW    16 x  48 x   2                 "},
        {"bit fields of 16 bits are uncompressed", "B", "BMP", bitmap(40, 16, 16, 16, 3),
         " BMPW    16 x  16 x   0     65536       "},
        {"alpha bit fields are uncompressed", "B", "BMP", bitmap(108, 16, 16, 32, 6),
         " BMP2    16 x  16 x   0    32-bit       "},
        {"run-length bitmap of 4 bits", "B", "BMP", bitmap(40, 16, 16, 4, 2), " BMPW    16 x  16 x  16            RLE  "},
        {"JPEG inside a bitmap", "B", "BMP", bitmap(124, 16, 16, 0, 4), " BMP2    16 x  16 x   1            DCT  "},
        {"PNG inside a bitmap", "B", "BMP", bitmap(124, 16, 16, 0, 5), " BMP2    16 x  16 x   1            LZ7  "},
        {"OS/2 2.x bitmap with Huffman coding", "B", "BMP", bitmap(64, 16, 16, 1, 3),
         " BMP2    16 x  16 x   2            Huf  "},
        {"32 bits: the depth stands for the colours", "B", "BMP", bitmap(40, 16, 16, 32),
         " BMPW    16 x  16 x   0    32-bit       "},
        {"OS/2 bitmap", "B", "BMP", bitmap(12, 33, 17, 8), " BMPO    33 x  17 x 256                 "},
        {"OS/2 bitmap array", "B", "BMP", bitmapArray(bitmap(12, 33, 17, 4)), " BMPO    33 x  17 x  16                 "},
        {"CompuServe RLE, high resolution", "C", "RLE", Bytes().raw({0x1B, 'G', 'H'}).zeros(20),
         " RLE    256 x 192 x   2            RLE  "},
        {"CompuServe RLE, medium resolution", "C", "RLE", Bytes().raw({0x1B, 'G', 'M'}).zeros(20),
         " RLE    128 x  96 x   2            RLE  "},
        {"Windows run-length bitmap named RLE", "C", "RLE", bitmap(40, 16, 16, 8, 1),
         " BMPW    16 x  16 x 256            RLE  "},
        {"RIFF DIB", "R", "RIF", riffDib(bitmap(40, 64, 48, 8)), " RDIB    64 x  48 x 256                 "},
        {"RIFF DIB whose data chunk follows an odd-sized chunk", "R", "RIF",
         riffDib(bitmap(40, 64, 48, 8), Bytes().text("INAM").u32(3).text("ab").u8(0).u8(0)),
         " RDIB    64 x  48 x 256                 "},
        {"RIFF DIB without a bitmap inside", "R", "RIF",
         Bytes().text("RIFF").u32(100).text("RDIB").text("data").u32(80).zeros(60), ""},
        {"Windows icon whose colours come from the image's bit count", "I", "ICO", iconFile(1, 32, 32, 0, 22, 4),
         " ICOW    32 x  32 x  16                 "},
        {"Windows icon with a colour count", "I", "ICO", iconFile(1, 48, 48, 16, 22, 8),
         " ICOW    48 x  48 x  16                 "},
        {"Windows cursor", "I", "CUR", iconFile(2, 16, 16, 2, 22, 1), " CURW    16 x  16 x   2                 "},
        {"icon directory of type 0 is no icon", "I", "ICO", iconFile(0, 16, 16, 0, 22, 1), ""},
        {"icon of 24 bits", "I", "ICO", iconFile(1, 32, 32, 0, 22, 24), " ICOW    32 x  32 x   0  16777216       "},
        {"icon of 256 x 256 pixels, 32 bits", "I", "ICO", iconFile(1, 0, 0, 0, 22, 32),
         " ICOW   256 x 256 x   0    32-bit       "},
        {"icon bit count beyond the header read is read from the file", "I", "ICW", manyIcons,
         " ICOW    16 x  16 x 256                 "},
        {"the largest icon image, at the most bits", "I", "ICO", sizes, " ICOW    48 x  48 x 256                 "},
        {"icon bit count beyond the end of the file", "I", "ICO",
         Bytes().u16(0).u16(1).u16(1).u8(16).u8(16).u8(0).u8(0).u32(0).u32(0).u32(1000).padTo(300),
         " ICOW    16 x  16 x   ?                 "},
        {"icon header of type 3 is neither form", "I", "ICO", iconFile(3, 16, 16, 0, 22, 1), ""},
        {"icon whose image is a PNG: its header gives the size and depth", "I", "ICO",
         Bytes().u16(0).u16(1).u16(1).u8(0).u8(0).u8(0).u8(0).u16(1).u16(32).u32(60).u32(22)
             .raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).be32(13).text("IHDR").be32(300).be32(200).u8(8).u8(2)
             .padTo(82),
         " ICOW   300 x 200 x   0  16777216  LZ7  "},
        {"OS/2 colour icon with a 40-byte header", "I", "IC2", bitmap(40, 32, 64, 4, 0, "CI"),
         " ICOW    32 x  64 x  16                 "},
        {"OS/2 icon", "I", "ICO", bitmap(12, 32, 64, 1, 0, "IC"), " ICOO    32 x  64 x   2                 "},
        {"OS/2 pointer", "I", "PTR", bitmap(12, 32, 64, 1, 0, "PT"), " CURO    32 x  64 x   2                 "},
        {"OS/2 colour pointer with a 64-byte header", "I", "PTR", bitmap(64, 32, 64, 8, 0, "CP"),
         " CUR2    32 x  64 x 256                 "},
        {"OS/2 icon array", "I", "ICO", bitmapArray(bitmap(12, 32, 64, 4, 0, "CI")),
         " ICOO    32 x  64 x  16                 "},
        {"animated cursor of cursors", "A", "ANI", aniFile({iconFile(2, 32, 32, 2, 22, 1)}),
         " ANIC    32 x  32 x   2                 "},
        {"animated cursor of icons with the bit count", "A", "ANI", aniFile({iconFile(1, 32, 32, 0, 22, 4)}),
         " ANII    32 x  32 x  16                 "},
        {"animated cursor bit count beyond the 128 bytes read", "A", "ANI", aniFile({iconFile(1, 32, 32, 0, 200, 8)}),
         " ANII    32 x  32 x 256                 "},
        {"the walk goes on after a match: the last frame list wins", "A", "ANI",
         aniFile({iconFile(1, 32, 32, 16, 22, 4), iconFile(2, 48, 24, 2, 22, 1)}),
         " ANIC    48 x  24 x   2                 "},
        {"MSP version 1", "M", "MSP", Bytes().text("DanM").u16(576).u16(720).zeros(4).u8(1).zeros(19),
         " MSPD   576 x 720 x   2                 "},
        {"MSP version 2", "M", "MSP", Bytes().text("LinS").u16(800).u16(600).zeros(24),
         " MSPL   800 x 600 x   1                 "},
        {"MSP without its signature", "M", "MSP", Bytes().text("LinX").u16(800).u16(600).zeros(24), ""},
        {"WPG bitmap record of type 0Bh", "W", "WPG", wpgHeader().u8(0x0B).u8(10).u16(200).u16(100).u8(1).zeros(5),
         " WPG    200 x 100 x   2                 "},
        {"WPG bitmap record behind offset 256", "W", "WPG", wpgBehind256, " WPG   1024 x 768 x  16                 "},
        {"WPG record of the long length form", "W", "WPG", wpgLongForm, " WPG    200 x 100 x   2                 "},
        {"WPG without a bitmap record in the first 1,024 bytes", "W", "WPG", wpgNoBitmap, ""},
        {"WPG record that jumps beyond 2 GB", "W", "WPG", wpgHuge, ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.base) + "." + c.ext;
        const FileEntry e = analyseBytes(name, c.bytes);
        // The size column comes from the bytes built, so a helper may change its padding without
        // edits to the table. The comparison does not stop the loop, and `what` tells which row
        // failed.
        EXPECT_EQ(normalLine(e), columns(c.base, c.ext, c.bytes.size()) + c.info) << c.what;
    }
}

TEST(PcPaint, WideAndFilesBbsLines) {
    Bytes page = pcxWindow(5, 3, 8, 0, 0, 639, 479);
    // Sets run-length coding and the grey palette together, since the wide form must show both
    // marks side by side as "RLEGS".
    page.put8(2, 1).put8(68, 2);
    const FileEntry e = analyseBytes("SCAN.PCX", page);
    EXPECT_EQ(normalLine(e, true), columns("SCAN", "PCX", 128) + " PCX5   640 x  480 x    0    16777216    RLEGS");
    // The FILES.BBS line carries the same picture text as the wide line, but behind the full file
    // name padded to 13 columns, without size, date and time.
    EXPECT_EQ(filesBbsLine(e), "SCAN.PCX      PCX5   640 x  480 x    0    16777216    RLEGS");
}

TEST(PcPaint, AnimatedCursorIsAnAnimationAndOtherPicturesArePictures) {
    // One frame is enough: the kind follows from the file format, not from how many frames it
    // holds.
    EXPECT_EQ(analyseBytes("A.ANI", aniFile({iconFile(2, 32, 32, 2, 22, 1)})).kind, kindAnimation);
    EXPECT_EQ(analyseBytes("B.BMP", bitmap(40, 1, 1, 1)).kind, kindPicture);
    EXPECT_EQ(analyseBytes("I.ICO", iconFile(1, 16, 16, 0, 22, 1)).kind, kindPicture);
}

TEST(PcPaint, AnimatedCursorWalkEndsWhenItCannotMoveOn) {
    // A chunk size of -8 would stay in place; the frame list behind it is never reached.
    Bytes backwards;
    // The next chunk lies 8 header bytes plus the length further on, and 8 - 8 is 0: without a
    // check the walk would read this chunk forever.
    backwards.text("RIFF").u32(400).text("ACON").text("junk").u32(0xFFFFFFF8u).zeros(8);
    Bytes frames = aniFile({iconFile(2, 32, 32, 2, 22, 1)});
    // Skips the first 12 bytes, the other file's "RIFF", length and "ACON", so that only its
    // chunks follow. They hold a valid frame list, which makes any recognition here a sign that
    // the walk got past the bad chunk.
    backwards.data.insert(backwards.data.end(), frames.data.begin() + 12, frames.data.end());
    EXPECT_EQ(analyseBytes("A.ANI", backwards).kind, kindNone);

    // A size of -16 after the frame list ends the walk and keeps what it found.
    Bytes found = aniFile({iconFile(2, 32, 32, 2, 22, 1)});
    // The RIFF length is raised first so that the appended chunk counts as inside the file's
    // limit. Its step is 8 - 16 = -8, which would lead back into the frame list already read.
    found.put32(4, 0x7FFFFFFF).text("junk").u32(0xFFFFFFF0u);
    EXPECT_EQ(normalLine(analyseBytes("A.ANI", found)), columns("A", "ANI", found.size()) + " ANIC    32 x  32 x   2                 ");

    // A limit of 2 GB over a short file of empty chunks ends at the end of the file.
    Bytes empty;
    // The only chunk ends at 20, the end of the file. A walk that trusted the limit alone could go
    // on in steps of 8 bytes for some 268 million rounds.
    empty.text("RIFF").u32(0x7FFFFFFF).text("ACON").text("junk").u32(0);
    EXPECT_EQ(analyseBytes("A.ANI", empty).kind, kindNone);
}

TEST(PcPaint, RereadsLeaveTheBufferChangedForLaterAnalysers) {
    // "BA" is read past before the type is known, also when no bitmap follows.
    Bytes array;
    array.text("BA").u32(40).u32(0).u32(0).text("XYnot a bitmap");
    for (const char* name : {"A.BMP", "A.ICO"}) {
        // Each name gets a fresh context, because a run changes the buffer and would otherwise
        // spoil the next one.
        FileInContext f(name, array);
        runAnalysers(f.ctx);
        EXPECT_EQ(f.entry.kind, kindNone) << name;
        // The text stands at offset 14 in the file, so finding it at 0 shows that the buffer was
        // reloaded from behind the array header. Analysers that run later see this content, so
        // restoring the buffer would change what they can recognise.
        EXPECT_TRUE(f.ctx.matches(0, "XYnot a bitmap")) << name;
    }

    // The animated-cursor walk leaves its last chunk in the buffer.
    Bytes noFrames;
    // There is no LIST chunk, so nothing is recognised and the walk runs to the last chunk. "rate"
    // starts at file offset 24; finding it at 0 shows that the buffer was refilled at that chunk.
    noFrames.text("RIFF").u32(32).text("ACON").text("anih").u32(4).u32(0).text("rate").u32(4).u32(7);
    FileInContext f("A.ANI", noFrames);
    runAnalysers(f.ctx);
    EXPECT_EQ(f.entry.kind, kindNone);
    EXPECT_TRUE(f.ctx.matches(0, "rate"));
}

TEST(PcPaint, WpgFieldsBeyondTheWindowReadAsZero) {
    // A record jumps to 1,015, where a bitmap record starts whose fields lie past byte 1,023.
    Bytes b = wpgHeader();
    b.u8(0x0E).u8(0xFF).u16(995).zeros(995);
    // The type is at 1015 and the length at 1016, but after 10 more bytes the width starts at
    // 1027. The file does hold 500, 400 and 8 there, so the zeros expected below come from the
    // window's end, not the file's.
    b.u8(0x14).u8(20).zeros(10).u16(500).u16(400).u8(8).zeros(20);
    // Checks the sum 16 + 4 + 995 first: if the header or record helper changed length, the record
    // would no longer straddle the window's end and the test would prove nothing.
    ASSERT_EQ(b.data[1015], 0x14);
    // The record is still accepted by its type alone, so a line is listed with sides of 0, and the
    // bit count of 0 gives 1 colour.
    EXPECT_EQ(normalLine(analyseBytes("W.WPG", b)), columns("W", "WPG", b.size()) +
                                                             " WPG      0 x   0 x   1                 ");
}
