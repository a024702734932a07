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
