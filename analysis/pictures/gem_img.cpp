// GEM images: no signature, but a header of version, header length in words,
// planes, pattern length, pixel sizes, then width and height.
#include "analysis/frame/analysers.h"

namespace {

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
bool isGemHeader(const AnalysisContext& ctx) {
    const uint16_t headerWords = ctx.be16(gemHeaderWords);
    const uint16_t planes = ctx.be16(gemPlanes);
    const uint16_t pattern = ctx.be16(gemPatternLength);
    return ctx.be16(gemVersion) <= gemLatestVersion && headerWords >= gemShortestHeader &&
           headerWords <= gemLongestHeader && planes >= 1 && planes <= gemMostPlanes && pattern >= 1 &&
           pattern <= gemLongestPattern;
}

}  // namespace

void analyseGem(AnalysisContext& ctx) {
    if (!isGemHeader(ctx)) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "GEM ");
    e.width = ctx.be16(gemWidth);
    e.height = ctx.be16(gemHeight);
    ctx.setColoursFromBits(ctx.be16(gemPlanes));
}
