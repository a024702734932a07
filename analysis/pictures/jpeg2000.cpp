// JPEG 2000 pictures: the JP2 file's header box, or a bare codestream's size marker.
#include <cstdint>

#include "analysis/containers/iso_bmff.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// Recognises a JPEG 2000 picture by its opening bytes and fills the entry's type, size, colours
// and compression. A bare codestream is read at fixed offsets from the file's start; for a JP2
// file the ihdr box's body is loaded first, and the ihdr offsets count from there. Both routes
// share the colour rule in setComponentColours.
constexpr uint8_t jp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t j2kStart[] = {0xFF, 0x4F, 0xFF, 0x51};  // start of codestream, then the size marker
constexpr size_t sizXsiz = 8, sizYsiz = 12, sizXOsiz = 16, sizYOsiz = 20, sizComponents = 40, sizFirstDepth = 42;
constexpr size_t ihdrHeight = 0, ihdrWidth = 4, ihdrComponents = 8, ihdrDepth = 10;

// Colours of n components of `depthByte` (bits less one, high bit for signed samples).
void setComponentColours(AnalysisContext& ctx, uint32_t components, uint8_t depthByte) {
    // A depth byte of 7 and one of 0x87 (signed) both give 8 bits.
    const uint32_t bits = (depthByte & 0x7F) + 1u;
    // Components past the third add nothing: four of 8 bits give 24, two give 8.
    ctx.setColoursFromBits(bits * (components >= 3 ? 3 : 1));
    if (components < 3) setImageMark(ctx.entry, "GS");
}

}  // namespace

void analyseJpeg2000(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    if (ctx.bytesEqual(0, j2kStart, sizeof j2kStart - 1)) {
        startMediaPicture(ctx, kindPicture, "J2K ");
        const uint32_t xs = ctx.be32(sizXsiz), ys = ctx.be32(sizYsiz);
        const uint32_t xo = ctx.be32(sizXOsiz), yo = ctx.be32(sizYOsiz);
        // The origin offset is not part of the picture: xs 1000 with xo 200 gives 800. The test
        // keeps the unsigned difference from wrapping.
        setSize(e, xs > xo ? xs - xo : 0, ys > yo ? ys - yo : 0);
        setComponentColours(ctx, ctx.be16(sizComponents), ctx.u8(sizFirstDepth));
        setCompression(e, "DWT");
        return;
    }
    if (!ctx.bytesEqual(0, jp2Signature, sizeof jp2Signature - 1)) return;
    startMediaPicture(ctx, kindPicture, "JP2 ");
    setCompression(e, "DWT");
    Box ihdr;
    if (!findBoxPath(ctx, 0, ctx.fileSize(), "jp2h/ihdr", ihdr) || loadBuffer(ctx, ihdr.body, 14) < 14) {
        markUnknown(e, factWidth | factHeight | factColours);
        return;
    }
    setSize(e, ctx.be32(ihdrWidth), ctx.be32(ihdrHeight));
    setComponentColours(ctx, ctx.be16(ihdrComponents), ctx.u8(ihdrDepth));
}
