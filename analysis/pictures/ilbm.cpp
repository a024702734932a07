// IFF pictures (ILBM and PBM): the BMHD chunk, taken to start at offset 12.
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t iffFormType = 8;
constexpr size_t iffWidth = 20;
constexpr size_t iffHeight = 22;
constexpr size_t iffPlanes = 28;
constexpr size_t iffCompression = 30;
constexpr uint8_t iffByteRun = 1;

}  // namespace

void analyseIff(AnalysisContext& ctx) {
    if (!ctx.matches(0, "FORM")) return;
    if (!ctx.matches(iffFormType, "ILBM") && !ctx.matches(iffFormType, "PBM ")) {
        analyseIffSoundForm(ctx);  // the extension IFF also names 8SVX and AIFF sounds
        return;
    }
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, ctx.slice(iffFormType, 4));
    e.width = ctx.be16(iffWidth);
    e.height = ctx.be16(iffHeight);
    ctx.setColoursFromBits(ctx.u8(iffPlanes));
    if (ctx.u8(iffCompression) == iffByteRun) setCompression(e, "BRL");
}
