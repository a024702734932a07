// Photoshop pictures (PSD, and PSB for large documents): the 26-byte file header.
#include <cstdint>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

constexpr size_t psdVersion = 4;
constexpr size_t psdHeight = 14;
constexpr size_t psdWidth = 18;
constexpr size_t psdDepth = 22;
constexpr size_t psdMode = 24;
constexpr uint64_t psdHeaderLength = 26;
enum PsdMode : uint16_t { psdBitmap = 0, psdGrey = 1, psdIndexed = 2, psdRgb = 3, psdCmyk = 4, psdMultichannel = 7,
                          psdDuotone = 8, psdLab = 9 };

}  // namespace

void analysePhotoshop(AnalysisContext& ctx) {
    if (!ctx.matches(0, "8BPS")) return;
    const uint16_t version = ctx.be16(psdVersion);
    if (version != 1 && version != 2) return;
    FileEntry& e = ctx.entry;
    const bool large = version == 2;
    startMediaPicture(ctx, kindPicture, large ? "PSB " : "PSD ");
    setSize(e, ctx.be32(psdWidth), ctx.be32(psdHeight));
    const uint32_t depth = ctx.be16(psdDepth);
    switch (ctx.be16(psdMode)) {
    case psdBitmap: e.colours = 2; break;
    case psdGrey:
    case psdDuotone:
        ctx.setColoursFromBits(depth);
        setImageMark(e, "GS");
        break;
    case psdIndexed:
        e.colours = 256;
        e.colourCount = 1 << trueColourBits;  // the palette's colour space, as for palette PNGs
        break;
    case psdCmyk: ctx.setColoursFromBits(4 * depth); break;
    case psdRgb:
    case psdLab:
    case psdMultichannel: ctx.setColoursFromBits(3 * depth); break;
    default: break;
    }
    // Past the colour-mode data, the resources and the layers (a 64-bit length
    // in large documents) the merged image starts with its compression word.
    uint64_t pos = psdHeaderLength;
    for (int section = 0; section < 3; ++section) {
        const bool wide = large && section == 2;
        if (loadBuffer(ctx, pos, 8) < (wide ? 8u : 4u)) return;
        const uint64_t length = wide ? static_cast<uint64_t>(ctx.be32(0)) << 32 | ctx.be32(4)
                                     : ctx.be32(0);
        if (length > ctx.fileSize() - pos) return;
        pos += (wide ? 8 : 4) + length;
    }
    if (loadBuffer(ctx, pos, 2) < 2) return;
    static constexpr std::string_view codings[] = {"   ", "RLE", "ZIP", "ZIP"};
    const uint16_t coding = ctx.be16(0);
    if (coding < 4) setCompression(e, codings[coding]);
}
