// WebP pictures: a RIFF form whose first chunk is a lossy (VP8), lossless
// (VP8L) or extended (VP8X) image header.
#include <cstdint>
#include <string_view>

#include "analysis/containers/riff_iff.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

constexpr size_t webpChunk = 12;      // the first chunk after "RIFF", size, "WEBP"
constexpr size_t webpChunkData = 20;
constexpr size_t vp8StartCode = 23;   // after the 3-byte frame tag
constexpr size_t vp8Width = 26;
constexpr size_t vp8Height = 28;
constexpr uint8_t vp8lSignature = 0x2F;
constexpr size_t vp8xFlags = 20;
constexpr size_t vp8xWidth = 24;      // canvas size less one, 24 bits each
constexpr size_t vp8xHeight = 27;
constexpr uint8_t vp8xAlpha = 0x10;
constexpr uint8_t vp8xAnimation = 0x02;
constexpr size_t anmfFrameData = 16;  // an animation frame's position, size and timing
constexpr int maxWebpChunks = 32;

// The compression of the first image chunk ("VP8 " lossy, "VP8L" lossless)
// after the extended header, looking inside the animation frames, whose own
// chunks follow their frame header.
std::string_view webpCoding(AnalysisContext& ctx, uint64_t formLimit) {
    const auto codingOf = [](const Chunk& c) -> std::string_view {
        if (c.is("VP8 ")) return "VP8";
        if (c.is("VP8L")) return "VPL";
        return "";
    };
    ChunkWalk walk(ctx, webpChunk, formLimit, false);
    Chunk c;
    for (int k = 0; k < maxWebpChunks && walk.next(c); ++k) {
        if (!codingOf(c).empty()) return codingOf(c);
        if (!c.is("ANMF") || c.size <= anmfFrameData) continue;
        ChunkWalk frame(ctx, c.body + anmfFrameData, c.body + c.size, false);
        Chunk inner;
        for (int n = 0; n < maxWebpChunks && frame.next(inner); ++n)
            if (!codingOf(inner).empty()) return codingOf(inner);
    }
    return "";
}

}  // namespace

void analyseWebp(AnalysisContext& ctx) {
    if (!ctx.matches(0, "RIFF") || !ctx.matches(8, "WEBP")) return;
    FileEntry& e = ctx.entry;
    std::string_view coding;
    bool alpha = false, animated = false;
    uint64_t width = 0, height = 0;
    if (ctx.matches(webpChunk, "VP8 ")) {
        if (ctx.u8(vp8StartCode) != 0x9D || ctx.u8(vp8StartCode + 1) != 0x01 || ctx.u8(vp8StartCode + 2) != 0x2A)
            return;
        coding = "VP8";
        width = ctx.le16(vp8Width) & 0x3FFF;  // the top two bits scale the picture
        height = ctx.le16(vp8Height) & 0x3FFF;
    } else if (ctx.matches(webpChunk, "VP8L")) {
        if (ctx.u8(webpChunkData) != vp8lSignature) return;
        // 14 bits of width less one, 14 of height less one, then the alpha bit.
        const uint32_t bits = ctx.le32(webpChunkData + 1);
        coding = "VPL";
        width = (bits & 0x3FFF) + 1;
        height = (bits >> 14 & 0x3FFF) + 1;
        alpha = bits >> 28 & 1;
    } else if (ctx.matches(webpChunk, "VP8X")) {
        alpha = ctx.u8(vp8xFlags) & vp8xAlpha;
        animated = ctx.u8(vp8xFlags) & vp8xAnimation;
        width = ctx.le24(vp8xWidth) + 1u;
        height = ctx.le24(vp8xHeight) + 1u;
        coding = webpCoding(ctx, formEnd(ctx, false));
    } else {
        return;
    }
    // Animated: AWEB, as APNG names an animated PNG (WEBA would read as WebM audio).
    startMediaPicture(ctx, animated ? kindAnimation : kindPicture, animated ? "AWEB" : "WEBP");
    setSize(e, width, height);
    ctx.setColoursFromBits(trueColourBits);
    setCompression(e, coding);
    if (alpha) setImageMark(e, "AL");
}
