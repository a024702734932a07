// QOI pictures: a 14-byte header of width, height, channels and colour space.
#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// Recognises a QOI picture by its magic together with the permitted channel and colour space
// values, then fills the entry from fixed header offsets.
constexpr size_t qoiWidth = 4, qoiHeight = 8, qoiChannels = 12, qoiColourSpace = 13;
constexpr uint8_t qoiRgb = 3, qoiRgba = 4;

}  // namespace

void analyseQoi(AnalysisContext& ctx) {
    const uint8_t channels = ctx.u8(qoiChannels);
    if (!ctx.matches(0, "qoif") || (channels != qoiRgb && channels != qoiRgba) || ctx.u8(qoiColourSpace) > 1) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "QOI ");
    setSize(e, ctx.be32(qoiWidth), ctx.be32(qoiHeight));
    // Alpha adds no depth: four channels also give 24 bits, plus the AL mark.
    ctx.setColoursFromBits(trueColourBits);
    setCompression(e, "QOI");
    if (channels == qoiRgba) setImageMark(e, "AL");
}
