// Further raster formats: GIF, IFF, GEM, JPEG, ColoRIX, FLI/FLC, CUT, PIC,
// Targa, PNG, Sun raster and MacPaint.
#include "analysis/frame/analysers.h"
#include "analysis/frame/frame.h"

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

// --- GEM image: no signature, but a header of version, header length in
// words, planes, pattern length, pixel sizes, then width and height ---
constexpr size_t gemVersion = 0;
constexpr size_t gemHeaderWords = 2;
constexpr size_t gemPlanes = 4;
constexpr size_t gemPatternLength = 6;
constexpr size_t gemWidth = 12;
constexpr size_t gemHeight = 14;
constexpr uint16_t gemLatestVersion = 3;
constexpr uint16_t gemShortestHeader = 8;   // words; XIMG and other extensions make it longer
constexpr uint16_t gemLongestHeader = 128;
constexpr uint16_t gemMostPlanes = 32;
constexpr uint16_t gemLongestPattern = 8;

// --- JPEG: marker segments walked through the file ---
constexpr uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF};  // start-of-image marker, then the next marker
constexpr size_t hsiHeaderSize = 14;     // BE word: where the HSI header's JPEG data starts, less 2
constexpr uint64_t jpegFirstMarker = 2;  // just after the start-of-image marker
constexpr int jpegSegmentCap = 1024;     // segments walked before the frame header is given up
constexpr size_t jpegSegmentRead = 16;   // a marker, its length and the frame header fields
constexpr uint8_t jpegMarker = 0xFF;
constexpr uint8_t jpegStartOfScan = 0xDA, jpegEndOfImage = 0xD9;
constexpr uint8_t jpegRestartFirst = 0xD0, jpegRestartLast = 0xD7, jpegTemporary = 0x01;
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

// --- CUT ---
constexpr size_t cutReserved = 4;

// --- PIC ---
constexpr uint16_t picMagic = 0x1234;
constexpr size_t picWidth = 2;
constexpr size_t picHeight = 4;
constexpr size_t picBits = 10;

// --- Targa: no signature; the header's type, map and depth fields must hold values Targa knows ---
constexpr size_t tgaColourMapType = 1;
constexpr size_t tgaImageType = 2;
constexpr size_t tgaMapEntryBits = 7;
constexpr size_t tgaWidth = 12;
constexpr size_t tgaHeight = 14;
constexpr size_t tgaDepth = 16;
constexpr uint8_t tgaImageTypes[] = {1, 2, 3, 9, 10, 11, 32, 33};
constexpr uint8_t tgaDepths[] = {1, 2, 4, 8, 15, 16, 24, 32};

// --- PNG: the IHDR chunk follows the signature ---
constexpr uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t pngWidth = 16;
constexpr size_t pngHeight = 20;
constexpr size_t pngBitDepth = 24;
constexpr size_t pngColourType = 25;
enum PngColourType : uint8_t { pngGrey = 0, pngRgb = 2, pngPalette = 3, pngGreyAlpha = 4, pngRgbAlpha = 6 };
constexpr int32_t pngPaletteSpace = 16777216;  // palette entries are 24-bit RGB

// --- Sun raster: the low halves of big-endian dwords ---
constexpr uint32_t rasSignature = 0x59A66A95;
constexpr size_t rasWidth = 6;
constexpr size_t rasHeight = 10;
constexpr size_t rasDepth = 15;

// --- MacPaint in a MacBinary header ---
constexpr size_t macBinaryFileType = 65;
constexpr uint16_t macPaintWidth = 576;
constexpr uint16_t macPaintHeight = 720;

bool isGemHeader(const AnalysisContext& ctx) {
    const uint16_t headerWords = ctx.bigEndianWordAt(gemHeaderWords);
    const uint16_t planes = ctx.bigEndianWordAt(gemPlanes);
    const uint16_t pattern = ctx.bigEndianWordAt(gemPatternLength);
    return ctx.bigEndianWordAt(gemVersion) <= gemLatestVersion && headerWords >= gemShortestHeader &&
           headerWords <= gemLongestHeader && planes >= 1 && planes <= gemMostPlanes && pattern >= 1 &&
           pattern <= gemLongestPattern;
}

template <size_t n>
bool holds(const uint8_t (&values)[n], uint8_t value) {
    for (uint8_t v : values)
        if (v == value) return true;
    return false;
}

bool isTargaHeader(const AnalysisContext& ctx) {
    return ctx.byteAt(tgaColourMapType) <= 1 && holds(tgaImageTypes, ctx.byteAt(tgaImageType)) &&
           holds(tgaDepths, ctx.byteAt(tgaDepth)) && ctx.wordAt(tgaWidth) != 0 && ctx.wordAt(tgaHeight) != 0;
}

// Every start-of-frame marker: C0h-CFh but for C4h (Huffman tables), C8h
// (reserved) and CCh (arithmetic conditioning).
bool isFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
// Progressive frames: C2h, C6h, CAh, CEh.
bool isProgressiveFrame(uint8_t m) { return (m & 0xF3) == 0xC2; }

enum class JpegWalk { noMarker, noFrame, frame };

// Walks the marker segments from pos by their lengths, through the file, to
// the first frame header; when found the buffer holds it at offset 0.
JpegWalk findJpegFrame(AnalysisContext& ctx, uint64_t pos) {
    const uint64_t size = ctx.fileSize();
    if (pos >= size) return JpegWalk::noMarker;
    for (int step = 0; step < jpegSegmentCap && pos < size; ++step) {
        const size_t got = ctx.readAt(pos, 0, jpegSegmentRead);
        if (ctx.byteAt(0) != jpegMarker) return step == 0 ? JpegWalk::noMarker : JpegWalk::noFrame;
        const uint8_t marker = ctx.byteAt(1);
        if (marker == jpegMarker) {  // a fill byte before the marker
            ++pos;
            continue;
        }
        // A frame header cut by the end of the file counts as none.
        if (isFrameMarker(marker)) return got > sofComponents ? JpegWalk::frame : JpegWalk::noFrame;
        if (marker == jpegStartOfScan || marker == jpegEndOfImage) return JpegWalk::noFrame;
        if (marker == jpegTemporary || (marker >= jpegRestartFirst && marker <= jpegRestartLast)) {
            pos += 2;  // markers without a segment
            continue;
        }
        const uint16_t length = ctx.bigEndianWordAt(2);
        if (length < 2) return JpegWalk::noFrame;  // a length that does not cover itself would not move on
        pos += 2u + length;
    }
    return JpegWalk::noFrame;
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
    if (!ctx.matchesText(iffFormType, "ILBM") && !ctx.matchesText(iffFormType, "PBM ")) {
        analyseIffSoundForm(ctx);  // the extension IFF also names 8SVX and AIFF sounds
        return;
    }
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, ctx.bytesAt(iffFormType, 4));
    e.width = ctx.bigEndianWordAt(iffWidth);
    e.height = ctx.bigEndianWordAt(iffHeight);
    ctx.setColoursFromBits(ctx.byteAt(iffPlanes));
    if (ctx.byteAt(iffCompression) == iffByteRun) setCompression(e, "BRL");
}

void analyseGem(AnalysisContext& ctx) {
    if (!isGemHeader(ctx)) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "GEM ");
    e.width = ctx.bigEndianWordAt(gemWidth);
    e.height = ctx.bigEndianWordAt(gemHeight);
    ctx.setColoursFromBits(ctx.bigEndianWordAt(gemPlanes));
}

void analyseJpeg(AnalysisContext& ctx) {
    const bool hsi = ctx.matchesText(0, "hs");
    if (!hsi && !ctx.bytesEqual(0, jpegStart, sizeof jpegStart - 1)) return;
    // The HSI form holds its JPEG data behind a header of its own.
    const uint64_t first = hsi ? ctx.bigEndianWordAt(hsiHeaderSize) + 2u : jpegFirstMarker;
    const JpegWalk walk = findJpegFrame(ctx, first);
    if (walk == JpegWalk::noMarker) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, hsi ? "HSIJ" : "JPEG");
    setCompression(e, "DCT");
    if (walk == JpegWalk::noFrame) {
        e.width = 0;
        e.height = 0;
        e.colours = 1;
        return;
    }
    if (isProgressiveFrame(ctx.byteAt(1))) setCompression(e, "DCP");
    e.height = ctx.bigEndianWordAt(sofHeight);
    e.width = ctx.bigEndianWordAt(sofWidth);
    const uint32_t components = ctx.byteAt(sofComponents);
    // 32 bits or more: colourCount 0, blank.
    ctx.setColoursFromBits(ctx.byteAt(sofPrecision) * components);
    if (components == 1) setImageMark(e, "GS");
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
    const uint8_t depth = ctx.byteAt(fliDepth);
    ctx.setColoursFromBits(depth == 0 ? 8 : depth);  // depth 0: the usual 8-bit palette
}

void analyseCut(AnalysisContext& ctx) {
    // No signature: a width, a height and a reserved word of 0.
    if (ctx.wordAt(0) == 0 || ctx.wordAt(2) == 0 || ctx.wordAt(cutReserved) != 0) return;
    ctx.initImageEntry();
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
    if (!isTargaHeader(ctx)) return;
    ctx.initImageEntry();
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
        ctx.setColoursFromBits(depth);  // 16-bit grey: 65536 levels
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
    if (ctx.bigEndianDwordAt(0) != rasSignature) return;
    ctx.initImageEntry();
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
