// MacPaint pictures in a MacBinary header.
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t macBinaryFileType = 65;
constexpr uint16_t macPaintWidth = 576;
constexpr uint16_t macPaintHeight = 720;

}  // namespace

void analyseMacPaint(AnalysisContext& ctx) {
    if (!ctx.matches(macBinaryFileType, "PNTGMPNT")) return;  // file type and creator
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, "MAC ");
    e.width = macPaintWidth;
    e.height = macPaintHeight;
    e.colours = 2;
}
