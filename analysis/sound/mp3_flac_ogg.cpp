// Compressed sound: MPEG audio (layers I to III) with ID3 tags, FLAC, and the
// Ogg codecs Vorbis, Opus, FLAC and Speex, which share the ID3 and FLAC readers.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/containers/ogg.h"
#include "analysis/sound/ape_tag.h"
#include "analysis/sound/id3.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/context.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"

namespace {

// A tag's title, read in UTF-8: whole for the catalog, in the code page for the listing.
void setSoundTitle(AnalysisContext& ctx, const std::string& title) {
    setTitle(ctx.entry, title);
    setDescription(ctx.entry, ctx.cleanDescription(utf8ToDosText(title)));
}

// --- MPEG audio frames --------------------------------------------------------------

struct MpegFrame {
    int version = 0;  // 1, 2, or 25 for 2.5
    int layer = 0;
    int bitrate = 0;  // kbit/s
    int rate = 0;     // Hz
    int channels = 0;
    uint32_t length = 0;
    int samples = 0;  // per frame
};

constexpr uint16_t mpegBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2 and 2.5, layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2 and 2.5, layers II, III
};
constexpr int mpegRates[3] = {44100, 48000, 32000};
constexpr uint8_t monoMode = 3;

// An 11-bit sync, version, layer, bit rate and sample rate that name a real
// frame; the free bit rate (no frame length) is not accepted.
bool mpegFrameOf(uint32_t h, MpegFrame& f) {
    if ((h >> 21) != 0x7FF) return false;
    const uint32_t versionBits = h >> 19 & 3, layerBits = h >> 17 & 3, rateIndex = h >> 10 & 3;
    const uint32_t bitrateIndex = h >> 12 & 15;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    f.layer = 4 - static_cast<int>(layerBits);
    const int table = f.version == 1 ? f.layer - 1 : (f.layer == 1 ? 3 : 4);
    f.bitrate = mpegBitrates[table][bitrateIndex];
    f.rate = mpegRates[rateIndex] / (f.version == 1 ? 1 : f.version == 2 ? 2 : 4);
    f.channels = (h >> 6 & 3) == monoMode ? 1 : 2;
    const uint32_t padding = h >> 9 & 1;
    if (f.layer == 1) {
        f.length = (12000 * static_cast<uint32_t>(f.bitrate) / static_cast<uint32_t>(f.rate) + padding) * 4;
        f.samples = 384;
    } else {
        const bool half = f.layer == 3 && f.version != 1;
        f.samples = half ? 576 : 1152;
        f.length = (half ? 72000 : 144000) * static_cast<uint32_t>(f.bitrate) / static_cast<uint32_t>(f.rate) + padding;
    }
    return true;
}

bool sameStream(const MpegFrame& a, const MpegFrame& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate;
}

// The first frame at or after start (only at start itself when the file has
// no ID3v2 tag, which may leave padding before the audio), confirmed by the
// frame that follows it where the file goes on.
bool findMpegFrame(AnalysisContext& ctx, uint64_t start, bool searchAfterTag, uint64_t& at, MpegFrame& frame) {
    const size_t got = loadBuffer(ctx, start, mediaWindow);
    const size_t last = searchAfterTag ? got : (got >= 4 ? 1 : 0);
    for (size_t k = 0; k < last && got - k >= 4; ++k) {
        if (!mpegFrameOf(ctx.be32(k), frame)) continue;
        const uint64_t next = start + k + frame.length;
        MpegFrame following;
        if (next + 4 <= start + got) {
            // The next frame lies in the window: a false sync costs no read.
            if (!mpegFrameOf(ctx.be32(k + frame.length), following) || !sameStream(frame, following)) continue;
        } else if (next + 4 <= ctx.fileSize()) {
            const bool ok = loadBuffer(ctx, next, 4) == 4 && mpegFrameOf(ctx.be32(0), following) &&
                            sameStream(frame, following);
            loadBuffer(ctx, start, mediaWindow);  // the window again, for the next candidate
            if (!ok) continue;
        }
        at = start + k;
        return true;
    }
    return false;
}

// A Xing or Info frame (after the side information) or a VBRI frame (at 36)
// in the first frame counts the frames of the stream.
bool vbrFrameCount(AnalysisContext& ctx, uint64_t at, const MpegFrame& f, uint32_t& frames) {
    constexpr uint32_t xingHasFrames = 1;
    constexpr size_t vbriOffset = 36;
    constexpr size_t vbriFrames = 14;
    const size_t got = loadBuffer(ctx, at, 256);
    const size_t side = f.version == 1 ? (f.channels == 1 ? 17 : 32) : (f.channels == 1 ? 9 : 17);
    const size_t xing = 4 + side;
    if (got >= xing + 12 && (ctx.matches(xing, "Xing") || ctx.matches(xing, "Info"))) {
        if (!(ctx.be32(xing + 4) & xingHasFrames)) return false;
        frames = ctx.be32(xing + 8);
        return true;
    }
    if (got >= vbriOffset + vbriFrames + 4 && ctx.matches(vbriOffset, "VBRI")) {
        frames = ctx.be32(vbriOffset + vbriFrames);
        return true;
    }
    return false;
}

// Without a Xing or VBRI frame the frames themselves are walked, a window
// of the file at a time, within a bound: a walk that reaches the end of the
// stream counts every frame; one cut short by the bound gives the time of
// the whole at the average frame length it saw.
constexpr int maxFrameWindows = 64;    // 256 KB of frames read at most
constexpr int maxFramesWalked = 65536;

struct FrameWalk {
    uint64_t frames = 0;
    uint64_t bytes = 0;      // the bytes of the frames counted
    bool complete = false;   // the walk reached the end of the frames
    bool constant = true;    // every frame had the first one's bit rate
};

FrameWalk walkMpegFrames(AnalysisContext& ctx, uint64_t at, uint64_t audioEnd, const MpegFrame& first) {
    FrameWalk w;
    uint64_t pos = at;
    uint64_t windowStart = 0;
    size_t got = 0;
    int windows = 0;
    for (int k = 0; k < maxFramesWalked; ++k) {
        if (pos + 4 > audioEnd) {
            w.complete = true;
            return w;
        }
        if (pos < windowStart || pos + 4 > windowStart + got) {
            if (windows++ == maxFrameWindows) return w;
            windowStart = pos;
            got = loadBuffer(ctx, pos, mediaWindow);
            if (got < 4) break;
        }
        MpegFrame f;
        if (!mpegFrameOf(ctx.be32(static_cast<size_t>(pos - windowStart)), f) || !sameStream(f, first)) break;
        w.constant = w.constant && f.bitrate == first.bitrate;
        ++w.frames;
        w.bytes += f.length;
        pos += f.length;
    }
    // What follows the last frame is no frame (a tag, or junk): the stream ends there.
    w.complete = true;
    return w;
}

// --- FLAC ------------------------------------------------------------------------------

constexpr size_t flacBlockHeader = 4;
constexpr uint8_t flacLastBlock = 0x80;
constexpr uint8_t flacStreamInfo = 0;
constexpr uint8_t flacVorbisComment = 4;
constexpr size_t streamInfoLength = 34;
constexpr int maxFlacBlocks = 128;

struct StreamInfo {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint64_t samples = 0;
};

// STREAMINFO in the buffer at `at`: block sizes and frame sizes, then 20 bits
// of sample rate, 3 of channels less one, 5 of bits less one, 36 of samples.
StreamInfo streamInfoAt(const AnalysisContext& ctx, size_t at) {
    StreamInfo s;
    s.rate = static_cast<uint32_t>(ctx.u8(at + 10)) << 12 | static_cast<uint32_t>(ctx.u8(at + 11)) << 4 | ctx.u8(at + 12) >> 4;
    s.channels = static_cast<uint16_t>((ctx.u8(at + 12) >> 1 & 7) + 1);
    s.samples = static_cast<uint64_t>(ctx.u8(at + 13) & 0x0F) << 32 | ctx.be32(at + 14);
    return s;
}

double secondsOf(uint64_t samples, uint32_t rate) { return rate ? static_cast<double>(samples) / rate : 0; }

// --- Ogg ------------------------------------------------------------------------------------

struct OggCodec {
    std::string_view magic;  // the start of the identification packet
    std::string_view tag;
};

constexpr OggCodec oggCodecs[] = {
    {"\x01vorbis", "OGGV"},
    {"OpusHead", "OPUS"},
    {"\x7F" "FLAC", "OGGF"},
    {"Speex   ", "SPX "},
};

constexpr size_t vorbisChannels = 11;
constexpr size_t vorbisRate = 12;
constexpr size_t opusChannels = 9;
constexpr size_t opusPreSkip = 10;
constexpr double opusRate = 48000;  // granule positions always count at 48 kHz
constexpr size_t oggFlacStreamInfo = 17;  // after the mapping header, "fLaC" and the block header
constexpr size_t speexRate = 36;
constexpr size_t speexChannels = 48;
constexpr size_t vorbisCommentsAfter = 7;  // "\x03vorbis"
constexpr size_t opusCommentsAfter = 8;    // "OpusTags"

}  // namespace

void analyseMpegAudio(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    Id3Tag tag;
    const bool tagged = id3TagHere(ctx, 0, tag);
    uint64_t at = 0;
    MpegFrame f;
    if (!findMpegFrame(ctx, tagged ? tag.end : 0, tagged, at, f)) return;
    static constexpr std::string_view layerTags[] = {"MP1 ", "MP2 ", "MP3 "};
    startMediaSound(e, kindSound, layerTags[f.layer - 1]);
    e.soundInfo = static_cast<uint16_t>(f.channels);
    e.sampleRate = sampleRateField(f.rate);
    const uint64_t size = ctx.fileSize();
    std::string title = tagged ? id3Title(ctx, tag) : std::string();
    uint32_t frames = 0;
    const bool counted = vbrFrameCount(ctx, at, f, frames);
    // The ID3v1 tag at the end is read only when it is needed: for the title,
    // or to leave its bytes out of a time reckoned from the bit rate.
    std::string oldTitle;
    const bool hasV1 = (title.empty() || !counted) && id3v1At(ctx, size, oldTitle);
    // An APEv2 tag stands before the ID3v1 tag, or at the very end.
    if (title.empty()) apeTagTitle(ctx, hasV1 ? size - id3v1Length : size, title);
    if (title.empty()) title = oldTitle;
    const uint64_t audio = size - at - (hasV1 && size - at >= id3v1Length ? id3v1Length : 0);
    if (counted) {
        e.duration = mediaDuration(static_cast<double>(frames) * f.samples / f.rate);
    } else if (const FrameWalk w = walkMpegFrames(ctx, at, at + audio, f); w.complete) {
        e.duration = mediaDuration(static_cast<double>(w.frames) * f.samples / f.rate);
    } else if (w.constant) {
        e.duration = mediaDuration(static_cast<double>(audio) * 8 / (f.bitrate * 1000.0));
    } else {
        // Frames of changing bit rates past the bound: the average of those walked.
        const double allFrames = static_cast<double>(w.frames) * static_cast<double>(audio) / static_cast<double>(w.bytes);
        e.duration = mediaDuration(allFrames * f.samples / f.rate);
        setTypeTag(e, std::string(layerTags[f.layer - 1].substr(0, 3)) + "*");
    }
    setSoundTitle(ctx, title);
}

void analyseFlac(AnalysisContext& ctx) {
    Id3Tag tag;
    const uint64_t start = id3TagHere(ctx, 0, tag) ? tag.end : 0;
    if (loadBuffer(ctx, start, 4) < 4 || !ctx.matches(0, "fLaC")) return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, "FLAC");
    std::string title;
    uint64_t pos = start + 4;
    for (int k = 0; k < maxFlacBlocks; ++k) {
        const size_t got = loadBuffer(ctx, pos, flacBlockHeader + streamInfoLength);
        if (got < flacBlockHeader) break;
        const uint8_t type = ctx.u8(0) & 0x7F;
        const bool last = ctx.u8(0) & flacLastBlock;
        const uint32_t length = ctx.be32(0) & 0xFFFFFF;  // 24 bits after the type byte
        if (type == flacStreamInfo && got >= flacBlockHeader + streamInfoLength) {
            const StreamInfo s = streamInfoAt(ctx, flacBlockHeader);
            e.soundInfo = s.channels;
            e.sampleRate = sampleRateField(s.rate);
            e.duration = mediaDuration(secondsOf(s.samples, s.rate));
        } else if (type == flacVorbisComment) {
            const size_t window = loadBuffer(ctx, pos + flacBlockHeader, length);
            title = vorbisCommentTitle(ctx, 0, window);
        }
        if (last) break;
        pos += flacBlockHeader + length;
    }
    setSoundTitle(ctx, title);
}

void analyseOggSound(AnalysisContext& ctx) {
    OggPage first;
    if (!oggPageAt(ctx, 0, first)) return;
    const size_t packet = first.headerLength;
    const OggCodec* codec = nullptr;
    for (const OggCodec& c : oggCodecs)
        if (first.bodyRead >= c.magic.size() && ctx.matches(packet, c.magic)) codec = &c;
    if (!codec) return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, codec->tag);
    const bool opus = codec->tag == "OPUS";
    double rate = 0;
    uint16_t preSkip = 0;
    if (codec->tag == "OGGV") {
        e.soundInfo = ctx.u8(packet + vorbisChannels);
        rate = ctx.le32(packet + vorbisRate);
    } else if (opus) {
        e.soundInfo = ctx.u8(packet + opusChannels);
        preSkip = ctx.le16(packet + opusPreSkip);
        rate = opusRate;
    } else if (codec->tag == "OGGF") {
        const StreamInfo s = streamInfoAt(ctx, packet + oggFlacStreamInfo);
        e.soundInfo = s.channels;
        rate = s.rate;
    } else {
        e.soundInfo = static_cast<uint16_t>(ctx.le32(packet + speexChannels));
        rate = ctx.le32(packet + speexRate);
    }
    e.sampleRate = sampleRateField(rate);
    // The comments are the second packet, at the start of the second page;
    // a long one (cover art, lyrics) goes on over the pages that follow.
    const std::string comments = oggPacketAt(ctx, first.start + first.headerLength + first.bodyLength, first.serial);
    const std::string_view c = comments;
    std::string title;
    if (codec->tag == "OGGV" && c.substr(0, vorbisCommentsAfter) == "\x03vorbis") title = vorbisCommentTitle(c.substr(vorbisCommentsAfter));
    else if (opus && c.substr(0, opusCommentsAfter) == "OpusTags") title = vorbisCommentTitle(c.substr(opusCommentsAfter));
    else if (codec->tag == "OGGF" && !c.empty() && (c[0] & 0x7F) == flacVorbisComment) title = vorbisCommentTitle(c.substr(c.size() < flacBlockHeader ? c.size() : flacBlockHeader));
    else if (codec->tag == "SPX ") title = vorbisCommentTitle(c);
    setSoundTitle(ctx, title);
    uint64_t granule = 0;
    if (rate > 0 && lastOggGranule(ctx, first.serial, granule)) {
        const double samples = opus ? (granule > preSkip ? static_cast<double>(granule - preSkip) : 0) : static_cast<double>(granule);
        e.duration = mediaDuration(samples / rate);
    }
}
