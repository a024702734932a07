// SGI pictures: the 512-byte big-endian header.
#include <cstdint>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// Recognises an SGI picture by its magic and the permitted storage and sample-width values, then
// fills the entry from fixed header offsets; a mismatch returns before the entry changes.
constexpr uint16_t sgiMagic = 474;
constexpr size_t sgiStorage = 2;
constexpr size_t sgiBytesPerChannel = 3;
constexpr size_t sgiWidth = 6;
constexpr size_t sgiHeight = 8;
constexpr size_t sgiChannels = 10;

}  // namespace

void analyseSgi(AnalysisContext& ctx) {
    const uint8_t bytes = ctx.u8(sgiBytesPerChannel);
    if (ctx.be16(0) != sgiMagic || ctx.u8(sgiStorage) > 1 || (bytes != 1 && bytes != 2)) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "SGI ");
    setSize(e, ctx.be16(sgiWidth), ctx.be16(sgiHeight));
    const uint16_t channels = ctx.be16(sgiChannels);
    // Channels past the third add nothing: 2 bytes and 4 channels give 8 * 2 * 3 = 48 bits.
    ctx.setColoursFromBits(8u * bytes * (channels >= 3 ? 3 : 1));
    if (channels < 3) setImageMark(e, "GS");
    if (ctx.u8(sgiStorage) == 1) setCompression(e, "RLE");
}
