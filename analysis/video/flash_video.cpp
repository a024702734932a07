// Flash video (FLV): the onMetaData script tag's width, height, duration and codecs.
#include <cstdint>
#include <cstring>
#include <string>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

// Recognises an FLV file by its signature, loads the first tag after the header and walks the
// named values of its onMetaData for frame size, duration and codec. One offset, p, moves through
// the buffer, so each value type must advance it by exactly its own length. The entry is marked as
// a clip before the tag is read, so a file without usable metadata still lists as FLV.
constexpr size_t flvHeaderSize = 5;
constexpr uint8_t flvScriptTag = 18;
constexpr size_t flvTagHeader = 11;
constexpr uint8_t amfNumber = 0, amfBoolean = 1, amfString = 2, amfObject = 3, amfEcmaArray = 8;
constexpr int maxAmfProperties = 64;
constexpr CodecName flvCodecs[] = {{"2", "263"}, {"3", "SCR"}, {"4", "VP6"}, {"5", "VP6"}, {"6", "SC2"},
                                   {"7", "AVC"}, {"12", "HEV"}};

double bigEndianDouble(const AnalysisContext& ctx, size_t at) {
    const uint64_t bits = static_cast<uint64_t>(ctx.be32(at)) << 32 | ctx.be32(at + 4);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

void analyseFlashVideo(AnalysisContext& ctx) {
    if (!ctx.matches(0, "FLV\x01")) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindAnimation, "FLV ");
    // The 32-bit header length at offset 5 plus the 4-byte back-pointer: a length of 9 puts the
    // first tag at 13.
    const uint64_t tag = static_cast<uint64_t>(ctx.be32(flvHeaderSize)) + 4;  // past the first back-pointer
    const size_t got = loadBuffer(ctx, tag, mediaWindow);
    if (got < flvTagHeader || ctx.u8(0) != flvScriptTag) return;
    // The tag may be longer than the bytes loaded; the walk stops at whichever ends first.
    const size_t end = flvTagHeader + bigEndian24(ctx, 1) < got ? flvTagHeader + bigEndian24(ctx, 1) : got;
    // "onMetaData" and an array (or object) of named values.
    size_t p = flvTagHeader;
    if (ctx.u8(p) != amfString || !ctx.matches(p + 3, "onMetaData")) return;
    p += 3 + ctx.be16(p + 1);
    // The array's 4-byte count is skipped unread, since an empty name ends the list.
    if (ctx.u8(p) == amfEcmaArray) p += 5;
    else if (ctx.u8(p) == amfObject) p += 1;
    else return;
    double width = 0, height = 0, seconds = 0, codec = 0;
    for (int k = 0; k < maxAmfProperties && p + 3 <= end; ++k) {
        const size_t nameLength = ctx.be16(p);
        if (nameLength == 0) break;  // the end marker
        const std::string name = ctx.slice(p + 2, nameLength);
        p += 2 + nameLength;
        if (p >= end) break;
        const uint8_t type = ctx.u8(p++);
        if (type == amfNumber) {
            const double v = bigEndianDouble(ctx, p);
            if (name == "width") width = v;
            else if (name == "height") height = v;
            else if (name == "duration") seconds = v;
            else if (name == "videocodecid") codec = v;
            p += 8;
        } else if (type == amfBoolean) {
            p += 1;
        } else if (type == amfString) {
            p += 2 + ctx.be16(p);
        } else {
            break;  // nested values: the sizes wanted come first in practice
        }
    }
    // Zero, negative, NaN and values from 65535 up give 0, tested before the cast.
    const auto whole = [](double v) { return v > 0 && v < UINT16_MAX ? static_cast<uint64_t>(roundedHalfAway(v)) : uint64_t{0}; };
    // The table's ids are text: 7 becomes "7" and finds AVC. A missing codec leaves an empty id,
    // which matches no row.
    const std::string id = codec > 0 && codec < 100 ? std::to_string(static_cast<int>(codec)) : std::string();
    setClip(e, whole(width), whole(height), codecNamed(id, flvCodecs, std::size(flvCodecs)), seconds);
}
