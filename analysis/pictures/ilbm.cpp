// IFF pictures (ILBM and PBM): a FORM whose bitmap header chunk (BMHD),
// before the BODY and most often the first chunk, gives the picture's size,
// its number of bit planes and its compression.
#include "analysis/containers/riff_iff.h"
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t iffFormType = 8;
constexpr uint64_t iffFirstChunk = 12;
// Fields of the bitmap header's data.
constexpr size_t bmhdWidth = 0;
constexpr size_t bmhdHeight = 2;
constexpr size_t bmhdPlanes = 8;
constexpr size_t bmhdCompression = 10;
constexpr uint64_t bmhdFieldsRead = bmhdCompression + 1;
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
    ChunkWalk walk(ctx, iffFirstChunk, formEnd(ctx, true), true);
    Chunk c;
    while (walk.next(c) && !c.is("BODY")) {
        if (!c.is("BMHD")) continue;
        if (c.size < bmhdFieldsRead) break;  // cut short by the end of the form or the file
        e.width = ctx.be16(chunkHeader + bmhdWidth);
        e.height = ctx.be16(chunkHeader + bmhdHeight);
        ctx.setColoursFromBits(ctx.u8(chunkHeader + bmhdPlanes));
        if (ctx.u8(chunkHeader + bmhdCompression) == iffByteRun) setCompression(e, "BRL");
        return;
    }
    markUnknown(e, factWidth | factHeight | factColours);
}
