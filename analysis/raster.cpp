// Further raster formats: GIF, IFF, GEM, JPEG, ColoRIX, FLI/FLC, CUT, PIC,
// Targa, PNG, Sun raster and MacPaint.
#include "analysis/analysers.h"
#include "analysis/frame.h"

namespace {

// --- GIF ---
constexpr size_t gifVersion = 3;
constexpr size_t gifWidth = 6;
constexpr size_t gifHeight = 8;
constexpr size_t gifFlags = 10;

// --- IFF ILBM / PBM: the BMHD chunk is taken to start at 12 ---
constexpr size_t iffFormType = 8;
constexpr size_t iffWidth = 20;
constexpr size_t iffHeight = 22;
constexpr size_t iffPlanes = 28;
constexpr size_t iffCompression = 30;
constexpr uint8_t iffByteRun = 1;

// --- GEM image ---
constexpr size_t gemPlanes = 4;
constexpr size_t gemWidth = 12;
constexpr size_t gemHeight = 14;

// --- JPEG: the walk looks at the file's first 1,024 bytes ---
constexpr size_t jpegWindow = 1024;
constexpr size_t hsiHeaderSize = 14;     // BE word: where the HSI header's JPEG data starts, less 2
constexpr uint8_t jpegBaselineFrame = 0xC0;
constexpr size_t sofPrecision = 4;
constexpr size_t sofHeight = 5;
constexpr size_t sofWidth = 7;
constexpr size_t sofComponents = 9;

// --- ColoRIX ---
constexpr size_t rixWidth = 4;
constexpr size_t rixHeight = 6;
constexpr size_t rixPaletteType = 9;
constexpr uint8_t rixCompressed = 0x80;

// --- FLI / FLC ---
constexpr size_t fliMagicLow = 4;
constexpr size_t fliMagicHigh = 5;
constexpr uint8_t fliMagicHighByte = 0xAF;
constexpr uint8_t fliMagicLowFli = 0x11;
constexpr size_t fliWidth = 8;
constexpr size_t fliHeight = 10;
constexpr size_t fliDepth = 12;

// --- PIC ---
constexpr uint16_t picMagic = 0x1234;
constexpr size_t picWidth = 2;
constexpr size_t picHeight = 4;
constexpr size_t picBits = 10;

// --- Targa ---
constexpr size_t tgaColourMapType = 1;
constexpr size_t tgaImageType = 2;
constexpr size_t tgaMapEntryBits = 7;
constexpr size_t tgaWidth = 12;
constexpr size_t tgaHeight = 14;
constexpr size_t tgaDepth = 16;

// --- PNG: the IHDR chunk follows the signature ---
constexpr uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t pngWidth = 16;
constexpr size_t pngHeight = 20;
constexpr size_t pngBitDepth = 24;
constexpr size_t pngColourType = 25;
enum PngColourType : uint8_t { pngGrey = 0, pngRgb = 2, pngPalette = 3, pngGreyAlpha = 4, pngRgbAlpha = 6 };
constexpr int32_t pngPaletteSpace = 16777216;  // palette entries are 24-bit RGB

// --- Sun raster: the low halves of big-endian dwords ---
constexpr size_t rasWidth = 6;
constexpr size_t rasHeight = 10;
constexpr size_t rasDepth = 15;

// --- MacPaint in a MacBinary header ---
constexpr size_t macBinaryFileType = 65;
constexpr uint16_t macPaintWidth = 576;
constexpr uint16_t macPaintHeight = 720;

// A byte of the JPEG window; bytes past it read as zero, whatever the buffer
// still holds there from earlier reads.
uint8_t jpegByte(const AnalysisContext& ctx, size_t offset) { return offset < jpegWindow ? ctx.byteAt(offset) : 0; }
uint16_t jpegWord(const AnalysisContext& ctx, size_t offset) {
    return static_cast<uint16_t>(jpegByte(ctx, offset) << 8 | jpegByte(ctx, offset + 1));
}

}  // namespace

void analyseGif(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "GIF")) return;
    FileEntry& e = ctx.entry;
    e.kind = kindPicture;  // GIF writes every picture field itself
    setTypeTag(e, "G" + ctx.bytesAt(gifVersion, 3));
    e.width = ctx.wordAt(gifWidth);
    e.height = ctx.wordAt(gifHeight);
    const uint8_t flags = ctx.byteAt(gifFlags);
    e.colours = powerOfTwo16((flags & 7) + 1);                    // size of the global colour table
    e.colourCount = powerOfTwo32(3 * (((flags >> 4) & 7) + 1));  // colour resolution, three primaries
    setImageMark(e, "  ");
    setCompression(e, "LZW");
}

void analyseIff(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "FORM")) return;
    if (!ctx.matchesText(iffFormType, "ILBM") && !ctx.matchesText(iffFormType, "PBM ")) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, ctx.bytesAt(iffFormType, 4));
    e.width = ctx.bigEndianWordAt(iffWidth);
    e.height = ctx.bigEndianWordAt(iffHeight);
    e.colours = powerOfTwo16(ctx.byteAt(iffPlanes));
    if (ctx.byteAt(iffCompression) == iffByteRun) setCompression(e, "BRL");
}

void analyseGem(AnalysisContext& ctx) {
    ctx.initImageEntry();  // GEM images have no signature
    FileEntry& e = ctx.entry;
    setTypeTag(e, "GEM ");
    e.width = ctx.bigEndianWordAt(gemWidth);
    e.height = ctx.bigEndianWordAt(gemHeight);
    e.colours = powerOfTwo16(ctx.bigEndianWordAt(gemPlanes));
}

void analyseJpeg(AnalysisContext& ctx) {
    ctx.initImageEntry();  // no signature: every JPG/JIF file is taken
    FileEntry& e = ctx.entry;
    ctx.readIntoBuffer(headerReadSize, jpegWindow - headerReadSize);
    uint32_t pos;
    if (ctx.matchesText(0, "hs")) {
        setTypeTag(e, "HSIJ");
        pos = ctx.bigEndianWordAt(hsiHeaderSize) + 2u;
    } else {
        setTypeTag(e, "JPEG");
        pos = 2;  // just after the start-of-image marker
    }
    // Each step moves at least 2 bytes on, so the walk always leaves the window.
    while (pos < jpegWindow && jpegByte(ctx, pos + 1) != jpegBaselineFrame) pos += 2u + jpegWord(ctx, pos + 2);
    // A start of frame whose fields run past the window counts as not found.
    if (pos < jpegWindow && jpegWindow - pos > sofComponents) {
        e.height = jpegWord(ctx, pos + sofHeight);
        e.width = jpegWord(ctx, pos + sofWidth);
        const uint32_t components = jpegByte(ctx, pos + sofComponents);
        // 32 bits or more: colourCount 0, blank.
        ctx.setColoursFromBits(jpegByte(ctx, pos + sofPrecision) * components);
        if (components == 1) setImageMark(e, "GS");
    } else {
        e.width = 0;
        e.height = 0;
        e.colours = 1;
    }
    setCompression(e, "DCT");
}

void analyseRix(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "RIX3")) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "CRIX");
    e.width = ctx.wordAt(rixWidth);
    e.height = ctx.wordAt(rixHeight);
    const uint8_t paletteType = ctx.byteAt(rixPaletteType);
    e.colours = 1;
    if ((paletteType & 7) == 4) e.colours = 16;
    if ((paletteType & 7) == 0) e.colours = 256;
    if (paletteType & rixCompressed) setCompression(e, "RIX");
}

void analyseFli(AnalysisContext& ctx) {
    if (ctx.byteAt(fliMagicHigh) != fliMagicHighByte) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, ctx.byteAt(fliMagicLow) == fliMagicLowFli ? "AFLI" : "AFLC");
    e.width = ctx.wordAt(fliWidth);
    e.height = ctx.wordAt(fliHeight);
    e.colours = powerOfTwo16(ctx.byteAt(fliDepth));
    if (e.colours == 1) e.colours = 256;  // depth 0: the usual 8-bit palette
}

void analyseCut(AnalysisContext& ctx) {
    ctx.initImageEntry();  // CUT pictures have no signature
    FileEntry& e = ctx.entry;
    setTypeTag(e, "CUT ");
    e.width = ctx.wordAt(0);
    e.height = ctx.wordAt(2);
    e.colours = 1;
}

void analysePic(AnalysisContext& ctx) {
    if (ctx.wordAt(0) != picMagic) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "PIC ");
    e.width = ctx.wordAt(picWidth);
    e.height = ctx.wordAt(picHeight);
    e.colours = powerOfTwo16(ctx.byteAt(picBits));
    if (e.colours == 0) e.colours = 16;
}

void analyseTarga(AnalysisContext& ctx) {
    ctx.initImageEntry();  // Targa has no signature
    FileEntry& e = ctx.entry;
    setTypeTag(e, "TARG");
    e.width = ctx.wordAt(tgaWidth);
    e.height = ctx.wordAt(tgaHeight);
    ctx.setColoursFromBits(ctx.byteAt(tgaDepth));  // 32 bits or more: colourCount 0, blank
    // A colour-mapped picture shows the colour space of its palette entries (32 bits or more: blank).
    if (e.colours != 0 && ctx.byteAt(tgaColourMapType) != 0) e.colourCount = powerOfTwo32(ctx.byteAt(tgaMapEntryBits));
    const uint8_t type = ctx.byteAt(tgaImageType);
    if (type >= 8 && type <= 11) setCompression(e, "RLE");
    if (type == 32 || type == 33) setCompression(e, "Huf");
    if (type == 3 || type == 11) setImageMark(e, "GS");
}

void analysePng(AnalysisContext& ctx) {
    if (!ctx.bytesEqual(0, pngSignature, sizeof pngSignature - 1)) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "PNG ");
    e.width = static_cast<uint16_t>(ctx.bigEndianDwordAt(pngWidth));
    e.height = static_cast<uint16_t>(ctx.bigEndianDwordAt(pngHeight));
    const uint32_t depth = ctx.byteAt(pngBitDepth);
    switch (ctx.byteAt(pngColourType)) {
    case pngGrey:
    case pngGreyAlpha:
        e.colours = powerOfTwo16(depth);
        setImageMark(e, "GS");
        break;
    case pngRgb:
    case pngRgbAlpha:
        ctx.setColoursFromBits(3 * depth);  // 16-bit samples give 48 bits: colourCount 0, blank
        break;
    case pngPalette:
        e.colours = powerOfTwo16(depth);
        e.colourCount = pngPaletteSpace;
        break;
    default:
        break;  // unknown colour type: no colour field
    }
    setCompression(e, "LZ7");
}

void analyseRas(AnalysisContext& ctx) {
    ctx.initImageEntry();  // no signature check
    FileEntry& e = ctx.entry;
    setTypeTag(e, "RAS ");
    e.width = ctx.bigEndianWordAt(rasWidth);
    e.height = ctx.bigEndianWordAt(rasHeight);
    ctx.setColoursFromBits(ctx.byteAt(rasDepth));  // 32 bits or more: colourCount 0, blank
}

void analyseMacPaint(AnalysisContext& ctx) {
    if (!ctx.matchesText(macBinaryFileType, "PNTGMPNT")) return;  // file type and creator
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "MAC ");
    e.width = macPaintWidth;
    e.height = macPaintHeight;
    e.colours = 2;
}
