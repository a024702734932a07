// Ogg Theora clips: the identification header of the first Theora stream.
#include <cstdint>
#include <string_view>

#include "analysis/containers/ogg.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

constexpr std::string_view theoraMagic = "\x80theora";
constexpr size_t theoraVersion = 7;
constexpr size_t theoraPictureWidth = 14;  // 24 bits each, big-endian
constexpr size_t theoraPictureHeight = 17;
constexpr size_t theoraRateNumerator = 22;
constexpr size_t theoraRateDenominator = 26;
constexpr size_t theoraShiftWord = 40;  // quality, key-frame shift, pixel format
constexpr uint32_t theoraGranuleFromOne = 0x030201;  // from 3.2.1 granules count frames from one

}  // namespace

void analyseTheora(AnalysisContext& ctx) {
    OggPage first;
    if (!oggPageAt(ctx, 0, first) || first.bodyRead < 42 || !ctx.matches(first.headerLength, theoraMagic)) return;
    const size_t h = first.headerLength;
    const uint32_t version = bigEndian24(ctx, h + theoraVersion);
    const uint64_t width = bigEndian24(ctx, h + theoraPictureWidth), height = bigEndian24(ctx, h + theoraPictureHeight);
    const double numerator = ctx.be32(h + theoraRateNumerator);
    const double denominator = ctx.be32(h + theoraRateDenominator);
    const unsigned shift = ctx.be16(h + theoraShiftWord) >> 5 & 0x1F;
    double seconds = 0;
    uint64_t granule = 0;
    if (numerator > 0 && lastOggGranule(ctx, first.serial, granule)) {
        // The granule holds the last key frame's number above the shift and the frames since below.
        uint64_t frames = (granule >> shift) + (granule & ((uint64_t{1} << shift) - 1));
        if (version < theoraGranuleFromOne) ++frames;
        seconds = static_cast<double>(frames) * denominator / numerator;
    }
    startMediaPicture(ctx, kindAnimation, "OGGT");
    setClip(ctx.entry, width, height, "THE", seconds);
}
