// JPEG XL pictures: a bare code stream (FF 0A), or the box container whose
// jxlc box (or first jxlp box) holds it. The code stream opens with the size
// header and the image metadata, bit fields read from the low bit up.
#include <cstdint>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

constexpr uint8_t jxlCodeStream[] = {0xFF, 0x0A};
constexpr uint8_t jxlContainer[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr size_t headerBits = 64;      // bytes of code stream read: far more than its headers take
constexpr int boxesMax = 64;
constexpr size_t jxlpIndexSize = 4;    // a partial code stream box starts with its index
constexpr uint8_t colourSpaceGrey = 1;

// Bits of the code stream, from the low bit of each byte up; past the bytes held all bits read 0.
struct BitReader {
    const FileWindow& w;
    size_t offset;
    size_t bit = 0;
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k, ++bit) v |= static_cast<uint32_t>((w.u8(offset + bit / 8) >> (bit % 8)) & 1) << k;
        return v;
    }
    // The format's U32: a 2-bit selector of four distributions, each a constant plus a field.
    uint32_t u32(const uint32_t (&base)[4], const int (&width)[4]) {
        const uint32_t s = bits(2);
        return base[s] + bits(width[s]);
    }
};

// The size header's width or height in pixels: a multiple of 8 in 5 bits, or a U32.
uint32_t dimension(BitReader& r, bool small) {
    if (small) return 8 * (r.bits(5) + 1);
    return r.u32({1, 1, 1, 1}, {9, 13, 18, 30});
}

// The width from the height by one of seven aspect ratios (0: stored).
uint32_t widthOf(uint32_t height, uint32_t ratio) {
    constexpr uint32_t numerators[] = {1, 12, 4, 3, 16, 5, 2}, denominators[] = {1, 10, 3, 2, 9, 4, 1};
    return static_cast<uint32_t>(uint64_t{height} * numerators[ratio - 1] / denominators[ratio - 1]);
}

// Size and colours from the code stream at `offset` in w.
void readCodeStream(AnalysisContext& ctx, const FileWindow& w, size_t offset) {
    FileEntry& e = ctx.entry;
    BitReader r{w, offset + sizeof jxlCodeStream};
    const bool small = r.bits(1);
    const uint32_t height = dimension(r, small);
    const uint32_t ratio = r.bits(3);
    const uint32_t width = ratio == 0 ? dimension(r, small) : widthOf(height, ratio);
    setSize(e, width, height);
    // The image metadata: all defaults are 8-bit RGB; with extra fields
    // (orientation, previews, animation) the depth lies further on than read here.
    if (r.bits(1)) {
        ctx.setColoursFromBits(trueColourBits);
        return;
    }
    if (r.bits(1)) {
        markUnknown(e, factColours);
        return;
    }
    const bool floatSamples = r.bits(1);
    const uint32_t depth = floatSamples ? 0 : r.u32({8, 10, 12, 1}, {0, 0, 0, 6});
    r.bits(1);  // 16-bit buffers suffice
    const uint32_t extraChannels = r.u32({0, 1, 2, 1}, {0, 0, 4, 12});
    if (floatSamples || extraChannels != 0) {
        markUnknown(e, factColours);
        return;
    }
    r.bits(1);  // XYB coded
    bool grey = false;
    if (!r.bits(1) && !r.bits(1)) grey = r.u32({0, 1, 2, 18}, {0, 0, 4, 6}) == colourSpaceGrey;
    ctx.setColoursFromBits(depth * (grey ? 1 : 3));
    if (grey) setImageMark(e, "GS");
}

}  // namespace

void analyseJpegXl(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (h.u8(0) == jxlCodeStream[0] && h.u8(1) == jxlCodeStream[1]) {
        startMediaPicture(ctx, kindPicture, "JXL ");
        setCompression(ctx.entry, "JXL");
        readCodeStream(ctx, readWindow(ctx, 0, headerBits), 0);
        return;
    }
    if (!h.holds(0, sizeof jxlContainer) || !h.matches(4, "JXL ") || h.be32(0) != 12 || h.u8(8) != 0x0D) return;
    startMediaPicture(ctx, kindPicture, "JXL ");
    setCompression(ctx.entry, "JXL");
    // The boxes: a 32-bit size (1: a 64-bit size follows; 0: to the file's end) and a type.
    uint64_t pos = sizeof jxlContainer;
    for (int k = 0; k < boxesMax && pos < ctx.fileSize(); ++k) {
        const FileWindow box = readWindow(ctx, pos, 16 + jxlpIndexSize + headerBits);
        uint64_t size = box.be32(0);
        size_t header = 8;
        if (size == 1) size = box.be64(8), header = 16;
        if (size == 0) size = ctx.fileSize() - pos;
        if (box.matches(4, "jxlc")) return readCodeStream(ctx, box, header);
        if (box.matches(4, "jxlp")) return readCodeStream(ctx, box, header + jxlpIndexSize);
        if (size < header) break;
        pos += size;
    }
    markUnknown(ctx.entry, factWidth | factHeight | factColours);
}
