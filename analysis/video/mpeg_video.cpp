// MPEG-1 and MPEG-2 program and video streams: the first sequence header.
#include <cstdint>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

constexpr uint8_t mpegPack = 0xBA, mpegSequence = 0xB3, mpegExtension = 0xB5;
constexpr uint8_t mpeg2PackBits = 0x40;  // an MPEG-2 pack header starts "01"

}  // namespace

void analyseMpegVideo(AnalysisContext& ctx) {
    const bool program = ctx.be32(0) == (0x100u | mpegPack);
    if (!program && ctx.be32(0) != (0x100u | mpegSequence)) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindAnimation, program ? "MPEG" : "MPGV");
    bool mpeg2 = program && (ctx.u8(4) & 0xC0) == mpeg2PackBits;
    const size_t got = loadBuffer(ctx, 0, mediaWindow);
    // The sequence header: 12 bits of width, 12 of height; an extension start
    // code right after it marks MPEG-2 video.
    for (size_t k = 0; k + 8 <= got; ++k) {
        if (ctx.u8(k) != 0 || ctx.u8(k + 1) != 0 || ctx.u8(k + 2) != 1 || ctx.u8(k + 3) != mpegSequence)
            continue;
        const uint32_t size = bigEndian24(ctx, k + 4);
        e.width = static_cast<uint16_t>(size >> 12);
        e.height = static_cast<uint16_t>(size & 0xFFF);
        for (size_t x = k + 12; x + 4 <= got && x < k + 12 + 128 + 12; ++x)
            if (ctx.u8(x) == 0 && ctx.u8(x + 1) == 0 && ctx.u8(x + 2) == 1) {
                mpeg2 = mpeg2 || ctx.u8(x + 3) == mpegExtension;
                break;
            }
        break;
    }
    setCompression(e, mpeg2 ? "M2V" : "M1V");
}
