// Raw DV (.dv, .dif): frames of DIF blocks of 80 bytes, each frame 10
// sequences of 150 blocks for 525-line video (NTSC), 12 for 625-line (PAL).
// A sequence starts with its header block (section type 0), two subcode
// blocks (type 1) and three video auxiliary blocks (type 2). The frames have
// a fixed size, so the file's size gives the time.
#include <cstdint>

#include "analysis/frame/analysers.h"
#include "analysis/video/clip.h"

namespace {

constexpr size_t difBlock = 80;
constexpr uint8_t sectionHeader = 0, sectionSubcode = 1, sectionAuxiliary = 2;
constexpr size_t firstSubcode = difBlock, firstAuxiliary = 3 * difBlock;
constexpr uint8_t lines625 = 0x80;  // the DSF bit of the header block
constexpr size_t frameBlocks = 150;

struct DvSystem {
    uint32_t sequences;
    uint32_t width, height;
    double framesPerSecond;
};
constexpr DvSystem system525 = {10, 720, 480, 30000.0 / 1001};
constexpr DvSystem system625 = {12, 720, 576, 25};

uint8_t sectionOf(const AnalysisContext& ctx, size_t block) { return ctx.u8(block) >> 5; }

}  // namespace

void analyseDv(AnalysisContext& ctx) {
    if (sectionOf(ctx, 0) != sectionHeader || ctx.u8(0) != 0x1F || ctx.u8(1) != 0x07 || ctx.u8(2) != 0 ||
        sectionOf(ctx, firstSubcode) != sectionSubcode || sectionOf(ctx, firstAuxiliary) != sectionAuxiliary)
        return;
    const DvSystem& s = ctx.u8(3) & lines625 ? system625 : system525;
    startMediaPicture(ctx, kindAnimation, "DV  ");
    const double frameBytes = static_cast<double>(s.sequences) * frameBlocks * difBlock;
    setClip(ctx.entry, s.width, s.height, "DV ", static_cast<double>(ctx.fileSize()) / frameBytes / s.framesPerSecond);
}
