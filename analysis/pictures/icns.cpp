// Mac icons (ICNS): the largest of the icon elements.
#include <cstdint>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// Walks the elements of a Mac icon file and records the side and depth of the best type found in a
// fixed table. Only the 8-byte element headers are read, so the figures come from the type code
// and not from the image data.
struct IcnsType {
    std::string_view type;
    uint16_t size;
    uint8_t bits;
};
// Icon element types: side in pixels and colour bits (masks are not icons).
constexpr IcnsType icnsTypes[] = {
    {"ICON", 32, 1},  {"ICN#", 32, 1},  {"icm#", 16, 1},  {"ics#", 16, 1},  {"icl4", 32, 4},  {"icl8", 32, 8},
    {"ics4", 16, 4},  {"ics8", 16, 8},  {"is32", 16, 24}, {"il32", 32, 24}, {"ih32", 48, 24}, {"it32", 128, 24},
    {"icp4", 16, 24}, {"icp5", 32, 24}, {"icp6", 64, 24}, {"ic07", 128, 24}, {"ic08", 256, 24}, {"ic09", 512, 24},
    {"ic10", 1024, 24}, {"ic11", 32, 24}, {"ic12", 64, 24}, {"ic13", 256, 24}, {"ic14", 512, 24}, {"ic04", 16, 24},
    {"ic05", 32, 24},
};
constexpr int maxIcnsElements = 64;

}  // namespace

void analyseIcns(AnalysisContext& ctx) {
    if (!ctx.matches(0, "icns")) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "ICNS");
    // The smaller of the stated length and the file size bounds the walk.
    const uint64_t end = ctx.be32(4) < ctx.fileSize() ? ctx.be32(4) : ctx.fileSize();
    uint64_t pos = 8;
    const IcnsType* largest = nullptr;
    for (int k = 0; k < maxIcnsElements && pos < end && end - pos >= 8; ++k) {
        loadBuffer(ctx, pos, 8);
        for (const IcnsType& t : icnsTypes)
            if (ctx.matches(0, t.type)) {
                // Side counts before depth, and a full tie keeps the earlier element: il32 (32, 24
                // bits) beats icl8 (32, 8 bits) but loses to ih32 (48). The pointer refers to the
                // constant table, so reloading the buffer does not disturb it.
                if (!largest || t.size > largest->size || (t.size == largest->size && t.bits > largest->bits)) largest = &t;
            }
        const uint32_t length = ctx.be32(4);
        if (length < 8) break;  // an element holds at least its own header
        pos += length;
    }
    if (!largest) {
        markUnknown(e, factWidth | factHeight | factColours);
        return;
    }
    setSize(e, largest->size, largest->size);
    ctx.setColoursFromBits(largest->bits);
}
