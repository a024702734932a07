// PNG pictures: the IHDR chunk that follows the signature; of an animated
// PNG also its frames and their delays.
#include <algorithm>
#include <cstdint>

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
constexpr uint64_t pngChunkFrame = 12;  // length, type and checksum around the data
constexpr uint64_t pngChunkData = 8;    // the data follows the length and type
constexpr int pngChunksBeforeImageMax = 64;  // chunks looked at before the image data
constexpr int pngChunkStepsMax = 4096;       // chunks walked for the frames' delays
// acTL: frames of the animation, then plays (0: it repeats for ever).
constexpr size_t actlFrames = 0;
constexpr uint32_t actlLength = 8;
// fcTL: sequence, width, height, x, y, then the frame's delay as a fraction
// of a second, disposal and blending.
constexpr size_t fctlDelay = 20;
constexpr uint32_t fctlLength = 26;
constexpr uint32_t fctlDefaultDenominator = 100;  // a denominator of 0 means hundredths
constexpr uint64_t microsPerSecond = 1000000;
constexpr uint64_t microsPerTenth = 100000;

// True when an animation control chunk (acTL) stands before the first image
// data chunk: an animated PNG.
bool isAnimated(AnalysisContext& ctx) {
    uint64_t pos = pngFirstChunk;
    for (int k = 0; k < pngChunksBeforeImageMax && pos < ctx.fileSize(); ++k) {
        if (ctx.readAt(pos, 0, 8) < 8 || ctx.matches(4, "IDAT")) return false;
        if (ctx.matches(4, "acTL")) return true;
        pos += pngChunkFrame + ctx.be32(0);
    }
    return false;
}

// The frame count of acTL and the playing time of one play, the sum of the
// delays of the frame control chunks (fcTL). The time is unknown when the walk
// ends before it has seen as many frames as acTL states.
void readFrames(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    uint32_t stated = 0, seen = 0;
    uint64_t micros = 0;
    uint64_t pos = pngFirstChunk;
    for (int k = 0; k < pngChunkStepsMax && pos < ctx.fileSize(); ++k) {
        if (ctx.readAt(pos, 0, 8) < 8 || ctx.matches(4, "IEND")) break;
        const uint32_t length = ctx.be32(0);
        const uint64_t data = pos + pngChunkData;
        if (ctx.matches(4, "acTL") && length >= actlLength && stated == 0 && ctx.readAt(data + actlFrames, 0, 4) == 4) {
            stated = ctx.be32(0);
        } else if (ctx.matches(4, "fcTL") && length >= fctlLength && ctx.readAt(data + fctlDelay, 0, 4) == 4) {
            const uint32_t denominator = ctx.be16(2);
            micros += ctx.be16(0) * microsPerSecond / (denominator == 0 ? fctlDefaultDenominator : denominator);
            ++seen;
        }
        pos += pngChunkFrame + length;
    }
    e.frames = stated;
    if (stated == 0) markUnknown(e, factFrames);  // acTL must state at least one frame
    const uint64_t tenths = (micros + microsPerTenth / 2) / microsPerTenth;
    if (stated == 0 || seen < stated) markUnknown(e, factDuration);
    else e.duration = -static_cast<int32_t>(std::min<uint64_t>(tenths, INT32_MAX));
}

}  // namespace

void analysePng(AnalysisContext& ctx) {
    if (!ctx.bytesEqual(0, pngSignature, sizeof pngSignature - 1)) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "PNG ");
    e.width = static_cast<uint16_t>(ctx.be32(pngWidth));
    e.height = static_cast<uint16_t>(ctx.be32(pngHeight));
    const uint32_t depth = ctx.u8(pngBitDepth);
    switch (ctx.u8(pngColourType)) {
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
        readFrames(ctx);
    }
}
