// DirectDraw surfaces: the 128-byte header and its pixel format.
#include <cstdint>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// Recognises a DirectDraw surface and records its size, coding and colour depth from fixed header
// offsets. The pixel-format flags choose between two readings: a four-character code, turned into
// a three-letter name, or a plain bit count.
constexpr size_t ddsHeight = 12;
constexpr size_t ddsWidth = 16;
constexpr size_t ddsPixelFlags = 80;
constexpr size_t ddsFourCc = 84;
constexpr size_t ddsRgbBits = 88;
constexpr uint32_t ddsHasFourCc = 0x4;
constexpr uint32_t ddsLuminance = 0x20000;

struct FourCcName {
    std::string_view fourCc;
    std::string_view name;
};
constexpr FourCcName ddsCodings[] = {
    {"DXT1", "DX1"}, {"DXT2", "DX2"}, {"DXT3", "DX3"}, {"DXT4", "DX4"}, {"DXT5", "DX5"}, {"DX10", "D10"},
    {"ATI1", "AT1"}, {"ATI2", "AT2"}, {"BC4U", "BC4"}, {"BC4S", "BC4"}, {"BC5U", "BC5"}, {"BC5S", "BC5"},
};

}  // namespace

void analyseDds(AnalysisContext& ctx) {
    // The header states its own size, 124, after the four-byte magic; both must match before the
    // entry is touched.
    if (!ctx.matches(0, "DDS ") || ctx.le32(4) != 124) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "DDS ");
    setSize(e, ctx.le32(ddsWidth), ctx.le32(ddsHeight));
    const uint32_t flags = ctx.le32(ddsPixelFlags);
    if (flags & ddsHasFourCc) {
        // The code's first three characters stand as a fallback; a table match replaces them, so
        // DXT1 ends as DX1, not DXT.
        setCompression(e, ctx.slice(ddsFourCc, 3));
        for (const FourCcName& c : ddsCodings)
            if (ctx.matches(ddsFourCc, c.fourCc)) setCompression(e, c.name);
        ctx.setColoursFromBits(trueColourBits);  // the block codings decode to 24-bit colours
    } else {
        const uint32_t bits = ctx.le32(ddsRgbBits);
        ctx.setColoursFromBits(bits > trueColourBits ? trueColourBits : bits);  // alpha bits are no colours
        if (flags & ddsLuminance) setImageMark(e, "GS");
    }
}
