// Targa pictures: no signature; the header's type, map and depth fields must
// hold values Targa knows.
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t tgaColourMapType = 1;
constexpr size_t tgaImageType = 2;
constexpr size_t tgaMapEntryBits = 7;
constexpr size_t tgaWidth = 12;
constexpr size_t tgaHeight = 14;
constexpr size_t tgaDepth = 16;
constexpr uint8_t tgaImageTypes[] = {1, 2, 3, 9, 10, 11, 32, 33};
constexpr uint8_t tgaDepths[] = {1, 2, 4, 8, 15, 16, 24, 32};
template <size_t n>
bool holds(const uint8_t (&values)[n], uint8_t value) {
    for (uint8_t v : values)
        if (v == value) return true;
    return false;
}

bool isTargaHeader(const AnalysisContext& ctx) {
    return ctx.u8(tgaColourMapType) <= 1 && holds(tgaImageTypes, ctx.u8(tgaImageType)) &&
           holds(tgaDepths, ctx.u8(tgaDepth)) && ctx.le16(tgaWidth) != 0 && ctx.le16(tgaHeight) != 0;
}

}  // namespace

void analyseTarga(AnalysisContext& ctx) {
    if (!isTargaHeader(ctx)) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "TARG");
    e.width = ctx.le16(tgaWidth);
    e.height = ctx.le16(tgaHeight);
    ctx.setColoursFromBits(ctx.u8(tgaDepth));  // 32 bits: shown as the depth
    // A colour-mapped picture shows the colour space of its palette entries (entries of 32 bits: none shown).
    if (e.colours != 0 && ctx.u8(tgaColourMapType) != 0) e.colourCount = powerOfTwo32(ctx.u8(tgaMapEntryBits));
    const uint8_t type = ctx.u8(tgaImageType);
    if (type >= 8 && type <= 11) setCompression(e, "RLE");
    if (type == 32 || type == 33) setCompression(e, "Huf");
    if (type == 3 || type == 11) setImageMark(e, "GS");
}
