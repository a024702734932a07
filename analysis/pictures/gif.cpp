// GIF pictures: the logical screen descriptor after the "GIF87a" or "GIF89a" signature.
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t gifVersion = 3;
constexpr size_t gifWidth = 6;
constexpr size_t gifHeight = 8;
constexpr size_t gifFlags = 10;

}  // namespace

void analyseGif(AnalysisContext& ctx) {
    if (!ctx.matches(0, "GIF")) return;
    FileEntry& e = ctx.entry;
    e.kind = kindPicture;  // GIF writes every picture field itself
    setTypeTag(e, "G" + ctx.slice(gifVersion, 3));
    e.width = ctx.le16(gifWidth);
    e.height = ctx.le16(gifHeight);
    const uint8_t flags = ctx.u8(gifFlags);
    e.colours = powerOfTwo16((flags & 7) + 1);                    // size of the global colour table
    e.colourCount = powerOfTwo32(3 * (((flags >> 4) & 7) + 1));  // colour resolution, three primaries
    setImageMark(e, "  ");
    setCompression(e, "LZW");
}
