// Sun raster pictures: the low halves of big-endian dwords.
#include "analysis/frame/analysers.h"

namespace {

constexpr uint32_t rasSignature = 0x59A66A95;
constexpr size_t rasWidth = 6;
constexpr size_t rasHeight = 10;
constexpr size_t rasDepth = 15;

}  // namespace

void analyseRas(AnalysisContext& ctx) {
    if (ctx.be32(0) != rasSignature) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "RAS ");
    e.width = ctx.be16(rasWidth);
    e.height = ctx.be16(rasHeight);
    ctx.setColoursFromBits(ctx.u8(rasDepth));  // 32 bits: shown as the depth
}
