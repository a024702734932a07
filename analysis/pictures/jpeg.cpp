// JPEG pictures: the marker segments walked through the file to the first
// frame header.
#include "analysis/frame/analysers.h"

namespace {

constexpr uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF};  // start-of-image marker, then the next marker
constexpr size_t hsiHeaderSize = 14;     // BE word: where the HSI header's JPEG data starts, less 2
constexpr uint64_t jpegFirstMarker = 2;  // just after the start-of-image marker
constexpr int jpegSegmentCap = 1024;     // segments walked before the frame header is given up
constexpr size_t jpegSegmentRead = 16;   // a marker, its length and the frame header fields
constexpr uint8_t jpegMarker = 0xFF;
constexpr uint8_t jpegStartOfScan = 0xDA, jpegEndOfImage = 0xD9;
constexpr uint8_t jpegRestartFirst = 0xD0, jpegRestartLast = 0xD7, jpegTemporary = 0x01;
constexpr size_t sofPrecision = 4;
constexpr size_t sofHeight = 5;
constexpr size_t sofWidth = 7;
constexpr size_t sofComponents = 9;
// Every start-of-frame marker: C0h-CFh but for C4h (Huffman tables), C8h
// (reserved) and CCh (arithmetic conditioning).
bool isFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
// Progressive frames: C2h, C6h, CAh, CEh.
bool isProgressiveFrame(uint8_t m) { return (m & 0xF3) == 0xC2; }
// Lossless (predictive, no DCT) frames: C3h, C7h, CBh, CFh.
bool isLosslessFrame(uint8_t m) { return (m & 0xF3) == 0xC3; }

enum class JpegWalk { noMarker, noFrame, frame };

// Walks the marker segments from pos by their lengths, through the file, to
// the first frame header; when found the buffer holds it at offset 0.
JpegWalk findJpegFrame(AnalysisContext& ctx, uint64_t pos) {
    const uint64_t size = ctx.fileSize();
    if (pos >= size) return JpegWalk::noMarker;
    for (int step = 0; step < jpegSegmentCap && pos < size; ++step) {
        const size_t got = ctx.readAt(pos, 0, jpegSegmentRead);
        if (ctx.u8(0) != jpegMarker) return step == 0 ? JpegWalk::noMarker : JpegWalk::noFrame;
        const uint8_t marker = ctx.u8(1);
        if (marker == jpegMarker) {  // a fill byte before the marker
            ++pos;
            continue;
        }
        // A frame header cut by the end of the file counts as none.
        if (isFrameMarker(marker)) return got > sofComponents ? JpegWalk::frame : JpegWalk::noFrame;
        if (marker == jpegStartOfScan || marker == jpegEndOfImage) return JpegWalk::noFrame;
        if (marker == jpegTemporary || (marker >= jpegRestartFirst && marker <= jpegRestartLast)) {
            pos += 2;  // markers without a segment
            continue;
        }
        const uint16_t length = ctx.be16(2);
        if (length < 2) return JpegWalk::noFrame;  // a length that does not cover itself would not move on
        pos += 2u + length;
    }
    return JpegWalk::noFrame;
}

}  // namespace

void analyseJpeg(AnalysisContext& ctx) {
    const bool hsi = ctx.matches(0, "hs");
    if (!hsi && !ctx.bytesEqual(0, jpegStart, sizeof jpegStart - 1)) return;
    // The HSI form holds its JPEG data behind a header of its own.
    const uint64_t first = hsi ? ctx.be16(hsiHeaderSize) + 2u : jpegFirstMarker;
    const JpegWalk walk = findJpegFrame(ctx, first);
    if (walk == JpegWalk::noMarker) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    setTypeTag(e, hsi ? "HSIJ" : "JPEG");
    setCompression(e, "DCT");
    if (walk == JpegWalk::noFrame) {
        markUnknown(e, factWidth | factHeight | factColours);
        return;
    }
    if (isProgressiveFrame(ctx.u8(1))) setCompression(e, "DCP");
    if (isLosslessFrame(ctx.u8(1))) setCompression(e, "LOS");
    e.height = ctx.be16(sofHeight);
    e.width = ctx.be16(sofWidth);
    const uint32_t components = ctx.u8(sofComponents);
    // Four components (CMYK) of 8 bits give 32 bits: shown as the depth.
    ctx.setColoursFromBits(ctx.u8(sofPrecision) * components);
    if (components == 1) setImageMark(e, "GS");
}
