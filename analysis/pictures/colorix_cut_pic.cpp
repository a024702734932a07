// ColoRIX, Dr. Halo CUT and PC Paint PIC pictures.
#include "analysis/frame/analysers.h"

namespace {

// Fills the entry for three small picture formats from little-endian fields at fixed header
// offsets. Each analyser tests the header first and returns with the entry untouched if it does
// not fit, so initImageEntry must come after the test.
constexpr size_t rixWidth = 4;
constexpr size_t rixHeight = 6;
constexpr size_t rixPaletteType = 9;
constexpr uint8_t rixCompressed = 0x80;
constexpr size_t cutReserved = 4;
constexpr uint16_t picMagic = 0x1234;
constexpr size_t picWidth = 2;
constexpr size_t picHeight = 4;
constexpr size_t picBits = 10;

}  // namespace

void analyseRix(AnalysisContext& ctx) {
    if (!ctx.matches(0, "RIX3")) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "CRIX");
    e.width = ctx.le16(rixWidth);
    e.height = ctx.le16(rixHeight);
    const uint8_t paletteType = ctx.u8(rixPaletteType);
    e.colours = 1;
    // The low three bits choose the colours: 4 gives 16, 0 gives 256, others keep 1. The top bit
    // is separate, so 0x84 means 16 colours, compressed.
    if ((paletteType & 7) == 4) e.colours = 16;
    if ((paletteType & 7) == 0) e.colours = 256;
    if (paletteType & rixCompressed) setCompression(e, "RIX");
}
// Zero dimensions are refused because little else tells a CUT file from other data.
void analyseCut(AnalysisContext& ctx) {
    // No signature: a width, a height and a reserved word of 0.
    if (ctx.le16(0) == 0 || ctx.le16(2) == 0 || ctx.le16(cutReserved) != 0) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "CUT ");
    e.width = ctx.le16(0);
    e.height = ctx.le16(2);
    e.colours = 1;
}

void analysePic(AnalysisContext& ctx) {
    if (ctx.le16(0) != picMagic) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "PIC ");
    e.width = ctx.le16(picWidth);
    e.height = ctx.le16(picHeight);
    e.colours = powerOfTwo16(ctx.u8(picBits));
    if (e.colours == 0) e.colours = 16;
}
