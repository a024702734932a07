// Autodesk Animator flics (FLI and FLC): the 128-byte header.
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t fliMagicLow = 4;
constexpr size_t fliMagicHigh = 5;
constexpr uint8_t fliMagicHighByte = 0xAF;
constexpr uint8_t fliMagicLowFli = 0x11;
constexpr size_t fliWidth = 8;
constexpr size_t fliHeight = 10;
constexpr size_t fliDepth = 12;

}  // namespace

void analyseFli(AnalysisContext& ctx) {
    if (ctx.u8(fliMagicHigh) != fliMagicHighByte) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, ctx.u8(fliMagicLow) == fliMagicLowFli ? "AFLI" : "AFLC");
    e.width = ctx.le16(fliWidth);
    e.height = ctx.le16(fliHeight);
    const uint8_t depth = ctx.u8(fliDepth);
    ctx.setColoursFromBits(depth == 0 ? 8 : depth);  // depth 0: the usual 8-bit palette
}
