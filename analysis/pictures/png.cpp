// PNG pictures: the IHDR chunk that follows the signature.
#include "analysis/frame/analysers.h"

namespace {

constexpr uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t pngWidth = 16;
constexpr size_t pngHeight = 20;
constexpr size_t pngBitDepth = 24;
constexpr size_t pngColourType = 25;
enum PngColourType : uint8_t { pngGrey = 0, pngRgb = 2, pngPalette = 3, pngGreyAlpha = 4, pngRgbAlpha = 6 };
constexpr int32_t pngPaletteSpace = 16777216;  // palette entries are 24-bit RGB
constexpr uint64_t pngFirstChunk = 8;
constexpr int pngChunksBeforeImageMax = 64;  // chunks looked at before the image data

// True when an animation control chunk (acTL) stands before the first image
// data chunk: an animated PNG.
bool isAnimated(AnalysisContext& ctx) {
    uint64_t pos = pngFirstChunk;
    for (int k = 0; k < pngChunksBeforeImageMax && pos < ctx.fileSize(); ++k) {
        if (ctx.readAt(pos, 0, 8) < 8 || ctx.matchesText(4, "IDAT")) return false;
        if (ctx.matchesText(4, "acTL")) return true;
        pos += 12u + ctx.bigEndianDwordAt(0);  // length, type, data and checksum
    }
    return false;
}

}  // namespace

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
        ctx.setColoursFromBits(3 * depth);  // 16-bit samples give 48 bits, shown as the depth
        break;
    case pngPalette:
        e.colours = powerOfTwo16(depth);
        e.colourCount = pngPaletteSpace;
        break;
    default:
        markUnknown(e, factColours);  // a colour type that PNG does not define
        break;
    }
    setCompression(e, "LZ7");
    if (isAnimated(ctx)) {
        e.kind = kindAnimation;
        setTypeTag(e, "APNG");
    }
}
