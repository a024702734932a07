// AVI clips: a RIFF form of type "AVI " whose header list (LIST hdrl) holds
// the main header (avih) and a stream list (LIST strl) per stream, each with
// its stream header (strh) and format (strf: a BITMAPINFOHEADER for video).
#include <string>
#include <string_view>

#include "analysis/containers/riff_iff.h"
#include "analysis/frame/analysers.h"
#include "analysis/video/clip.h"
#include "console/national.h"

namespace {

constexpr size_t aviFormType = 8;
constexpr uint64_t aviFirstChunk = 12;
constexpr size_t listType = 4;  // the list's type, before its chunks
constexpr size_t body = chunkHeader;
constexpr size_t avihMicroseconds = 0, avihFrames = 16, avihWidth = 32, avihHeight = 36;
constexpr size_t strhType = 0, strhHandler = 4, strhScale = 20, strhRate = 24, strhLength = 32;
constexpr size_t strfWidth = 4, strfHeight = 8, strfBitCount = 14, strfCompression = 16;

struct CodecMark {
    const char* handler;
    char mark;
};

// The fourth character of the tag for the codecs the listing names.
constexpr CodecMark aviCodecMarks[] = {
    {"ULTI", 'U'}, {"MSVC", 'M'}, {"MRLE", 'M'}, {"RT21", 'I'}, {"IV31", 'I'}, {"IV32", 'I'}, {"CVID", 'C'},
};

// The video codings the compression column names, by their upper-cased four
// characters; any other shows its first three.
constexpr CodecName aviCodecs[] = {
    {"FMP4", "MP4"}, {"XVID", "MP4"}, {"DIVX", "MP4"}, {"DX50", "MP4"}, {"MP4V", "MP4"}, {"H264", "AVC"},
    {"X264", "AVC"}, {"AVC1", "AVC"}, {"HEVC", "HEV"}, {"H265", "HEV"}, {"HVC1", "HEV"}, {"MJPG", "MJP"},
    {"MPG1", "M1V"}, {"MPG2", "M2V"}, {"VP80", "VP8"}, {"VP90", "VP9"}, {"AV01", "AV1"}, {"CVID", "CVI"},
    {"MSVC", "MSV"}, {"CRAM", "MSV"}, {"MRLE", "RLE"}, {"HFYU", "HUF"}, {"WMV1", "WM1"}, {"WMV2", "WM2"},
    {"WMV3", "WM3"}, {"WVC1", "VC1"}, {"H263", "263"},
};

struct AviFacts {
    double mainSeconds = 0;   // avih: frames at their interval
    uint32_t mainWidth = 0, mainHeight = 0;
    bool video = false;       // a video stream's headers were read
    std::string handler;
    double videoSeconds = 0;  // strh: length in scale/rate units
    uint32_t width = 0, height = 0;
    uint16_t bitCount = 0;
};

// A stream list: the first video stream gives the codec, time and frame size.
void takeStream(AnalysisContext& ctx, const Chunk& list, AviFacts& f) {
    ChunkWalk walk(ctx, list.body + listType, list.body + list.size, false);
    Chunk c;
    bool video = false;
    while (walk.next(c)) {
        if (c.is("strh")) {
            video = ctx.matches(body + strhType, "vids");
            if (!video) return;
            f.handler = upperCaseNational(ctx.slice(body + strhHandler, 4));
            const double rate = ctx.le32(body + strhRate);
            if (rate > 0) f.videoSeconds = ctx.le32(body + strhLength) * static_cast<double>(ctx.le32(body + strhScale)) / rate;
        } else if (c.is("strf") && video) {
            f.video = true;
            f.width = ctx.le32(body + strfWidth);
            // A negative height marks frames stored top-down.
            const auto height = static_cast<int32_t>(ctx.le32(body + strfHeight));
            f.height = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
            f.bitCount = ctx.le16(body + strfBitCount);
            const std::string compression = upperCaseNational(ctx.slice(body + strfCompression, 4));
            if (f.handler.find_first_not_of(std::string(1, '\0') + " ") == std::string::npos) f.handler = compression;
            return;
        }
    }
}

AviFacts walkAvi(AnalysisContext& ctx) {
    AviFacts f;
    ChunkWalk top(ctx, aviFirstChunk, formEnd(ctx, false), false);
    Chunk list;
    while (top.next(list)) {
        if (!list.is("LIST") || !ctx.matches(body, "hdrl")) continue;
        ChunkWalk headers(ctx, list.body + listType, list.body + list.size, false);
        Chunk c;
        while (!f.video && headers.next(c)) {
            if (c.is("avih")) {
                f.mainSeconds = ctx.le32(body + avihFrames) * static_cast<double>(ctx.le32(body + avihMicroseconds)) / 1e6;
                f.mainWidth = ctx.le32(body + avihWidth);
                f.mainHeight = ctx.le32(body + avihHeight);
            } else if (c.is("LIST") && ctx.matches(body, "strl")) {
                takeStream(ctx, c, f);
            }
        }
        break;  // one header list
    }
    return f;
}

}  // namespace

void analyseAvi(AnalysisContext& ctx) {
    if (!ctx.matches(0, "RIFF") || !ctx.matches(aviFormType, "AVI ")) return;
    const AviFacts f = walkAvi(ctx);
    startMediaPicture(ctx, kindAnimation, "AVI ");
    FileEntry& e = ctx.entry;
    std::string tag = "AVI ";
    for (const CodecMark& codec : aviCodecMarks)
        if (f.handler == codec.handler) tag[3] = codec.mark;
    setTypeTag(e, tag);
    std::string_view codec = codecNamed(f.handler, aviCodecs, std::size(aviCodecs));
    if (codec.empty() && f.handler.size() >= 3 && f.handler[0] > ' ') codec = std::string_view(f.handler).substr(0, 3);
    const double seconds = f.videoSeconds > 0 ? f.videoSeconds : f.mainSeconds;
    const uint32_t width = f.video ? f.width : f.mainWidth, height = f.video ? f.height : f.mainHeight;
    setClip(e, width, height, codec, seconds);
    if (f.bitCount > 0) e.colours = powerOfTwo16(f.bitCount);  // depths of 16 bits or less; deeper frames show 0
    if (width == 0 || height == 0) markUnknown(e, factWidth | factHeight);
    if (!(seconds > 0)) markUnknown(e, factColourCount);
}
