// PC paint and bitmap formats: PCX and DCX, Windows and OS/2 bitmaps, icons
// and cursors, animated cursors, CompuServe RLE, Microsoft Paint and
// WordPerfect graphics.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/containers/riff_iff.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "console/national.h"

namespace {

// Replaces character `index` of a four-character type tag.
void setTagCharacter(FileEntry& e, size_t index, char c) {
    std::string tag = e.typeTag;
    tag.resize(typeTagMax, ' ');
    tag[index] = c;
    setTypeTag(e, tag);
}

// --- PCX ---------------------------------------------------------------------

constexpr uint8_t pcxSignature = 0x0A;
constexpr size_t pcxVersion = 1;
constexpr size_t pcxEncoding = 2;        // 1 = run-length
constexpr size_t pcxBitsPerPixel = 3;
constexpr size_t pcxXMin = 4, pcxYMin = 6, pcxXMax = 8, pcxYMax = 10;
constexpr size_t pcxOldWidth = 12, pcxOldHeight = 14;  // before version 5
constexpr size_t pcxPlanes = 65;
constexpr size_t pcxPaletteInfo = 68;    // 2 = grey scale
constexpr uint8_t pcxWindowVersion = 5;

// --- DCX ---------------------------------------------------------------------

constexpr uint32_t dcxSignature = 0x3ADE68B1;
constexpr size_t dcxPageTable = 4;
constexpr uint32_t dcxMaxPages = 63;

// --- Bitmaps -------------------------------------------------------------------

constexpr size_t bmpFileHeaderSize = 14;     // also where an OS/2 array's first bitmap starts
constexpr size_t bmpInfoSize = 14;
constexpr uint32_t os2InfoSize = 12;
constexpr uint32_t windowsInfoSize = 40;
constexpr size_t os2Width = 18, os2Height = 20, os2BitCount = 24;
constexpr size_t winWidth = 18, winHeight = 22, winBitCount = 28, winCompression = 30;

// The compression field's values: Windows headers give 3 and 6 to bit
// fields (uncompressed), 4 and 5 to a JPEG or PNG picture inside; the
// 64-byte OS/2 2.x header gives 3 to Huffman coding and 4 to RLE24.
struct BitmapCompression {
    uint32_t value;
    const char* windows;
    const char* os2;
};
constexpr BitmapCompression bitmapCompressions[] = {
    {1, "RLE", "RLE"}, {2, "RLE", "RLE"}, {3, "   ", "Huf"}, {4, "DCT", "RLE"}, {5, "LZ7", "RLE"}, {6, "   ", "RLE"},
};
constexpr uint32_t os2Version2InfoSize = 64;

// Seeks to the first bitmap of an OS/2 bitmap array, which then replaces the header.
void enterBitmapArray(AnalysisContext& ctx) {
    if (!ctx.matches(0, "BA")) return;
    ctx.seek(bmpFileHeaderSize);
    ctx.readIntoBuffer(0, headerReadSize);
}

// --- Icons and cursors -----------------------------------------------------

constexpr size_t iconReserved = 0, iconType = 2;
constexpr uint16_t iconTypeIcon = 1, iconTypeCursor = 2;
constexpr size_t iconCount = 4;
constexpr size_t iconDirectory = 6;  // the first 16-byte entry
// In an entry: width, height, palette size, bits per pixel, the image's offset.
constexpr size_t iconEntryWidth = 0, iconEntryHeight = 1, iconEntryColours = 2, iconEntryImage = 12;
constexpr uint16_t iconSize256 = 256;  // what a width or height byte of 0 means
constexpr size_t imageBitCount = 14;  // in the image's bitmap information header

// Since Windows Vista an icon image may be a whole PNG file.
constexpr std::string_view pngSignature{"\x89PNG\r\n\x1A\n", 8};
constexpr size_t pngWidth = 16, pngHeight = 20, pngBitDepth = 24, pngColourType = 25;
constexpr size_t iconImageRead = 32;  // the image's bitmap or PNG header

// Samples per pixel of the PNG colour types 0 to 6 (grey, -, RGB, palette, grey and alpha, -, RGBA).
constexpr uint8_t pngSamples[] = {1, 0, 3, 1, 2, 0, 4};

uint16_t iconDimension(uint8_t byte) { return byte == 0 ? iconSize256 : byte; }

constexpr size_t iconEntrySize = 16;
constexpr size_t iconEntryBits = 6;  // bits per pixel as the directory states them (0: see the image)

// The directory entry (its buffer offset) of the largest image: the most
// pixels, then the most bits, then the largest palette (0 meaning none, so
// a true-colour image). The directory is read from file offset bufferStart.
size_t largestIconEntry(AnalysisContext& ctx, uint64_t bufferStart) {
    const size_t count = ctx.le16(iconCount);
    const size_t maxEntries = (headerBufSize - iconDirectory) / iconEntrySize;
    const size_t entries = count < maxEntries ? count : maxEntries;
    if (iconDirectory + entries * iconEntrySize > headerReadSize)
        ctx.readAt(bufferStart, 0, iconDirectory + entries * iconEntrySize);
    size_t best = iconDirectory;
    uint64_t bestRank = 0;
    for (size_t k = 0; k < entries; ++k) {
        const size_t at = iconDirectory + k * iconEntrySize;
        const uint64_t pixels =
            uint64_t{iconDimension(ctx.u8(at + iconEntryWidth))} * iconDimension(ctx.u8(at + iconEntryHeight));
        const uint8_t palette = ctx.u8(at + iconEntryColours);
        const uint64_t rank = pixels << 24 | uint64_t{ctx.le16(at + iconEntryBits) & 0xFFu} << 16 |
                              (palette == 0 ? 0xFFFFu : palette);
        if (rank > bestRank) best = at, bestRank = rank;
    }
    return best;
}

// Size and colours of the largest icon image, whose directory the buffer
// holds at offset 0 as read from file offset `bufferStart`: the entry's
// colour count, or the image's own bit count when that is 0; a PNG image
// gives its size and depth itself.
void setIconColours(AnalysisContext& ctx, uint64_t bufferStart) {
    FileEntry& e = ctx.entry;
    const size_t entry = largestIconEntry(ctx, bufferStart);
    e.width = iconDimension(ctx.u8(entry + iconEntryWidth));
    e.height = iconDimension(ctx.u8(entry + iconEntryHeight));
    const uint8_t paletteSize = ctx.u8(entry + iconEntryColours);
    const FileWindow image = readWindow(ctx, bufferStart + ctx.le32(entry + iconEntryImage), iconImageRead);
    if (image.matches(0, pngSignature)) {
        e.width = image.be16(pngWidth + 2);  // the low halves of the IHDR width and height
        e.height = image.be16(pngHeight + 2);
        const uint8_t type = image.u8(pngColourType);
        ctx.setColoursFromBits(type < sizeof pngSamples ? uint32_t{image.u8(pngBitDepth)} * pngSamples[type] : 0);
        setCompression(e, "LZ7");
        return;
    }
    if (paletteSize != 0) {
        e.colours = paletteSize;
        return;
    }
    // An image beyond the end of the file gives no colour figure.
    if (image.holds(imageBitCount, 1)) ctx.setColoursFromBits(image.u8(imageBitCount));
    else markUnknown(e, factColours);
}

// --- Animated cursors -------------------------------------------------------

constexpr size_t aniChunkReadSize = 128;
constexpr uint64_t aniFirstChunk = 12;
constexpr uint64_t aniFrameData = 20;   // from the LIST chunk to the first icon's data

// --- MSP ---------------------------------------------------------------------

constexpr size_t mspWidth = 4, mspHeight = 6, mspBitPlanes = 12;

// --- WPG ---------------------------------------------------------------------

constexpr size_t wpgWindowSize = 1024;
constexpr int64_t wpgFirstRecord = 16;
constexpr uint8_t wpgBitmapType1 = 0x0B, wpgBitmapType2 = 0x14;

// The first 1,024 bytes of a WPG file, filled beyond the header read only
// when the walk first reaches there.
struct WpgWindow {
    AnalysisContext& ctx;
    bool filled = false;

    uint8_t byte(uint64_t offset) {
        // Fields beyond the window read as zero.
        if (offset >= wpgWindowSize) return 0;
        if (offset >= headerReadSize && !filled) {
            filled = true;
            ctx.seek(headerReadSize);
            ctx.readIntoBuffer(headerReadSize, wpgWindowSize - headerReadSize);
        }
        return ctx.u8(offset);
    }
    uint16_t word(uint64_t offset) { return static_cast<uint16_t>(byte(offset) | byte(offset + 1) << 8); }
};

struct WpgStep {
    uint64_t next;       // where the following record starts
    uint32_t headerSize; // type byte and length field: 2, 4 or 6
};

// One record step: a type byte, then a length of one byte, or FFh and a
// word, or FFh and a 31-bit length in two words (high word first, bit 15 set).
WpgStep nextWpgRecord(WpgWindow& window, uint64_t pos) {
    const uint8_t shortLength = window.byte(pos + 1);
    if (shortLength != 0xFF) return {pos + 2 + shortLength, 2};
    const uint16_t w = window.word(pos + 2);
    if ((w & 0x8000) == 0) return {pos + 4 + w, 4};
    const uint64_t length = uint64_t{w & 0x7FFFu} * 65536 + window.word(pos + 4);
    return {pos + 6 + length, 6};
}

}  // namespace

// A Windows or OS/2 bitmap: "BM", reserved words of zero and a known size of
// the information header that follows the file header.
bool bitmapHeader(const FileWindow& h) {
    constexpr size_t reserved = 6, infoSize = 14;
    const uint32_t size = h.le32(infoSize);
    return h.le32(reserved) == 0 &&
           (size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
            size == 124);
}

void analysePcx(AnalysisContext& ctx) {
    if (ctx.u8(0) != pcxSignature) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    const uint8_t version = ctx.u8(pcxVersion);
    setTypeTag(e, std::string("PCX") + static_cast<char>(version + '0'));
    if (version >= pcxWindowVersion) {
        e.width = static_cast<uint16_t>(ctx.le16(pcxXMax) - ctx.le16(pcxXMin) + 1);
        e.height = static_cast<uint16_t>(ctx.le16(pcxYMax) - ctx.le16(pcxYMin) + 1);
    } else {
        e.width = ctx.le16(pcxOldWidth);
        e.height = ctx.le16(pcxOldHeight);
    }
    ctx.setColoursFromBits(uint32_t{ctx.u8(pcxPlanes)} * ctx.u8(pcxBitsPerPixel));
    if (ctx.u8(pcxPaletteInfo) == 2) setImageMark(e, "GS");
    if (ctx.u8(pcxEncoding) == 1) setCompression(e, "RLE");
}

void analyseDcx(AnalysisContext& ctx) {
    if (ctx.le32(0) != dcxSignature) return;
    // The first page offset counts as present; the pages end at the first 0.
    uint32_t pages = 1;
    while (pages < dcxMaxPages && ctx.le32(dcxPageTable + 4 * pages) != 0) ++pages;
    ctx.seek(ctx.le32(dcxPageTable));
    ctx.readIntoBuffer(0, headerReadSize);
    analysePcx(ctx);
    FileEntry& e = ctx.entry;
    if (e.kind != kindPicture) return;
    setTagCharacter(e, 0, 'D');
    setCompression(e, padDecimal(pages, 2) + "P");
}

void interpretBmpHeader(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    const uint32_t infoSize = ctx.le32(bmpInfoSize);
    uint32_t bits;
    if (infoSize == os2InfoSize) {
        setTagCharacter(e, 3, 'O');
        e.width = ctx.le16(os2Width);
        e.height = ctx.le16(os2Height);
        bits = ctx.le16(os2BitCount);
    } else {
        setTagCharacter(e, 3, infoSize == windowsInfoSize ? 'W' : '2');
        e.width = ctx.le16(winWidth);
        // A negative height marks a bitmap stored top-down.
        const int32_t height = static_cast<int32_t>(ctx.le32(winHeight));
        e.height = static_cast<uint16_t>(height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height));
        bits = ctx.le16(winBitCount);
        const auto compression = static_cast<int32_t>(ctx.le32(winCompression));
        if (compression > 0) setCompression(e, "RLE");  // values no header defines
        for (const BitmapCompression& c : bitmapCompressions)
            if (static_cast<uint32_t>(compression) == c.value)
                setCompression(e, infoSize == os2Version2InfoSize ? c.os2 : c.windows);
    }
    ctx.setColoursFromBits(bits);
}

void analyseBmp(AnalysisContext& ctx) {
    enterBitmapArray(ctx);
    if (!ctx.matches(0, "BM")) return;
    ctx.initImageEntry();
    setTypeTag(ctx.entry, "BMP ");
    interpretBmpHeader(ctx);
}

void analyseRiffDib(AnalysisContext& ctx) {
    if (!ctx.matches(0, "RIFF") || !ctx.matches(8, "RDIB")) return;
    // The bitmap file stands whole in the data chunk.
    constexpr uint64_t rdibFirstChunk = 12;
    ChunkWalk walk(ctx, rdibFirstChunk, formEnd(ctx, false), false);
    Chunk c;
    while (walk.next(c) && !c.is("data")) {}
    if (!c.is("data")) return;
    ctx.readAt(c.body, 0, headerReadSize);
    analyseBmp(ctx);
    FileEntry& e = ctx.entry;
    if (e.kind == kindPicture) setTypeTag(e, "RDIB");
}

void analyseRle(AnalysisContext& ctx) {
    constexpr uint16_t compuServeRle = 0x1B47;  // escape, "G"
    if (ctx.be16(0) != compuServeRle) {
        analyseBmp(ctx);  // a Windows run-length bitmap
        return;
    }
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setCompression(e, "RLE");
    setTypeTag(e, "RLE ");
    e.colours = 2;
    const bool highResolution = ctx.u8(2) == 'H';
    e.width = highResolution ? 256 : 128;
    e.height = highResolution ? 192 : 96;
}

void analyseIcon(AnalysisContext& ctx) {
    const uint16_t type = ctx.le16(iconType);
    // The Windows form: reserved word 0, type 1 or 2, at least one image.
    if (ctx.le16(iconReserved) == 0 && (type == iconTypeIcon || type == iconTypeCursor) && ctx.le16(iconCount) != 0) {
        ctx.initImageEntry();
        setTypeTag(ctx.entry, type == iconTypeIcon ? "ICOW" : "CURW");
        setIconColours(ctx, 0);
        return;
    }
    enterBitmapArray(ctx);
    const char* tag;
    if (ctx.matches(0, "IC") || ctx.matches(0, "CI"))
        tag = "ICO ";
    else if (ctx.matches(0, "CP") || ctx.matches(0, "PT"))
        tag = "CUR ";
    else
        return;
    ctx.initImageEntry();
    setTypeTag(ctx.entry, tag);
    interpretBmpHeader(ctx);
}

void analyseAni(AnalysisContext& ctx) {
    if (!ctx.matches(0, "RIFF") || !ctx.matches(8, "ACON")) return;
    // The chunks of the form, odd sizes padded to even.
    ChunkWalk walk(ctx, aniFirstChunk, formEnd(ctx, false), false, aniChunkReadSize - chunkHeader);
    Chunk c;
    while (walk.next(c)) {
        if (!c.is("LIST") || !ctx.matches(8, "fram") || !ctx.matches(12, "icon")) continue;
        ctx.initImageEntry();
        FileEntry& e = ctx.entry;
        e.kind = kindAnimation;
        setTypeTag(e, "ANI ");
        const uint64_t frame = c.start + aniFrameData;
        ctx.seek(frame);
        ctx.readIntoBuffer(0, aniChunkReadSize);
        if (ctx.le16(iconType) == iconTypeIcon) setTagCharacter(e, 3, 'I');
        if (ctx.le16(iconType) == iconTypeCursor) setTagCharacter(e, 3, 'C');
        setIconColours(ctx, frame);
    }
}

void analyseMsp(AnalysisContext& ctx) {
    if (!ctx.matches(0, "LinS") && !ctx.matches(0, "DanM")) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, std::string("MSP") + static_cast<char>(ctx.u8(0)));
    e.width = ctx.le16(mspWidth);
    e.height = ctx.le16(mspHeight);
    ctx.setColoursFromBits(ctx.u8(mspBitPlanes));
}

void analyseWpg(AnalysisContext& ctx) {
    if (!ctx.matches(0, "\xFFWPC")) return;
    WpgWindow window{ctx};
    uint64_t pos = wpgFirstRecord;
    uint8_t type = 0;
    while (pos < wpgWindowSize) {
        type = window.byte(pos);
        if (type == wpgBitmapType1 || type == wpgBitmapType2) break;
        pos = nextWpgRecord(window, pos).next;  // every step moves at least 2 bytes on
    }
    if (pos >= wpgWindowSize) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "WPG ");
    const uint64_t d = pos + nextWpgRecord(window, pos).headerSize;
    const uint64_t fields = type == wpgBitmapType1 ? 0 : 10;
    e.width = window.word(d + fields);
    e.height = window.word(d + fields + 2);
    ctx.setColoursFromBits(window.byte(d + fields + 4));
}
