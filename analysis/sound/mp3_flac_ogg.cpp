// Compressed sound: MPEG audio (layers I to III) with ID3 tags, FLAC, and the
// Ogg codecs Vorbis, Opus, FLAC and Speex, which share the ID3 and FLAC readers.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/containers/ogg.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/context.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"

namespace {

// --- ID3v2 tags -------------------------------------------------------------------

// "ID3", version, revision, flags, a 28-bit size in four 7-bit bytes.
constexpr size_t id3HeaderLength = 10;
constexpr size_t id3Version = 3;
constexpr size_t id3Flags = 5;
constexpr size_t id3Size = 6;
constexpr uint8_t id3Unsynchronised = 0x80;
constexpr uint8_t id3ExtendedHeader = 0x40;
constexpr uint8_t id3Footer = 0x10;
constexpr int maxId3Frames = 128;
constexpr size_t titleRead = 512;  // the start of a title frame is enough for the listing

struct Id3Tag {
    uint64_t start = 0;
    uint8_t version = 0;
    uint8_t flags = 0;
    uint64_t bodyEnd = 0;  // end of the frames
    uint64_t end = 0;      // end of the tag, footer included
};

uint32_t syncSafe(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint32_t>(ctx.byteAt(at) & 0x7F) << 21 | static_cast<uint32_t>(ctx.byteAt(at + 1) & 0x7F) << 14 |
           static_cast<uint32_t>(ctx.byteAt(at + 2) & 0x7F) << 7 | (ctx.byteAt(at + 3) & 0x7F);
}

// The tag header in the buffer at 0, read from file offset start.
bool id3TagHere(const AnalysisContext& ctx, uint64_t start, Id3Tag& tag) {
    if (!ctx.matchesText(0, "ID3") || ctx.byteAt(id3Version) < 2 || ctx.byteAt(id3Version) > 4) return false;
    for (size_t k = 0; k < 4; ++k)
        if (ctx.byteAt(id3Size + k) >= 0x80) return false;
    tag.start = start;
    tag.version = ctx.byteAt(id3Version);
    tag.flags = ctx.byteAt(id3Flags);
    tag.bodyEnd = start + id3HeaderLength + syncSafe(ctx, id3Size);
    tag.end = tag.bodyEnd + (tag.version == 4 && (tag.flags & id3Footer) ? id3HeaderLength : 0);
    return true;
}

// Undoes unsynchronisation: a zero byte after FFh was inserted by the writer.
std::string resynchronised(const std::string& bytes) {
    std::string out;
    for (size_t k = 0; k < bytes.size(); ++k)
        if (!(bytes[k] == '\0' && k > 0 && static_cast<uint8_t>(bytes[k - 1]) == 0xFF)) out.push_back(bytes[k]);
    return out;
}

// The text of a text frame: an encoding byte, then the text in that encoding.
std::string id3FrameText(const std::string& data) {
    if (data.empty()) return {};
    const std::string_view text = std::string_view(data).substr(1);
    switch (data[0]) {
    case 0: return latin1ToDosText(text);
    case 1: return utf16TextWithBom(text);
    case 2: return utf16ToDosText(text, true);
    case 3: return utf8ToDosText(text);
    default: return {};
    }
}

// The frames of a tag as a byte source: read from the file, or from a
// window already resynchronised when the whole tag was unsynchronised (2.2, 2.3).
struct Id3Frames {
    uint64_t base = 0;   // file offset of byte 0 of the source
    uint64_t end = 0;    // offset just past the last frame byte
    bool windowed = false;
    std::string window;

    std::string fetch(AnalysisContext& ctx, uint64_t pos, size_t count) const {
        if (pos >= end) return {};
        if (end - pos < count) count = static_cast<size_t>(end - pos);
        if (windowed) return pos - base < window.size() ? window.substr(static_cast<size_t>(pos - base), count) : std::string();
        return ctx.bytesAt(0, loadBuffer(ctx, pos, count));
    }
};

uint32_t bigEndianIn(const std::string& s, size_t at, size_t bytes, bool syncSafeBytes) {
    uint32_t v = 0;
    for (size_t k = 0; k < bytes && at + k < s.size(); ++k)
        v = syncSafeBytes ? v << 7 | (static_cast<uint8_t>(s[at + k]) & 0x7F) : v << 8 | static_cast<uint8_t>(s[at + k]);
    return v;
}

// TIT2 (TT2 in version 2.2): the song title.
std::string id3Title(AnalysisContext& ctx, const Id3Tag& tag) {
    const bool v22 = tag.version == 2;
    const size_t headerLength = v22 ? 6 : 10;
    const size_t idLength = v22 ? 3 : 4;
    Id3Frames frames;
    frames.end = tag.bodyEnd;
    uint64_t pos = tag.start + id3HeaderLength;
    if (tag.flags & id3ExtendedHeader) {
        if (v22) return {};  // in version 2.2 this flag means a compressed tag
        const std::string ext = frames.fetch(ctx, pos, 4);
        // Version 2.4 counts the size field itself, 2.3 does not.
        pos += tag.version == 4 ? bigEndianIn(ext, 0, 4, true) : 4 + static_cast<uint64_t>(bigEndianIn(ext, 0, 4, false));
    }
    if ((tag.flags & id3Unsynchronised) && tag.version < 4) {
        frames.window = resynchronised(frames.fetch(ctx, pos, mediaWindow));
        frames.windowed = true;
        frames.base = pos;
        frames.end = pos + frames.window.size();
    }
    for (int k = 0; k < maxId3Frames; ++k) {
        const std::string header = frames.fetch(ctx, pos, headerLength);
        if (header.size() < headerLength || header[0] == '\0') break;  // padding follows the last frame
        const uint32_t size = bigEndianIn(header, idLength, v22 ? 3 : 4, tag.version == 4);
        const uint64_t data = pos + headerLength;
        if (header.compare(0, idLength, v22 ? "TT2" : "TIT2") == 0) {
            const uint8_t format = v22 ? 0 : static_cast<uint8_t>(header[9]);
            std::string text = frames.fetch(ctx, data, size < titleRead ? size : titleRead);
            if (tag.version == 3) {
                if (format & 0xC0) return {};  // compressed or encrypted
                if (format & 0x20) text.erase(0, 1);  // group byte
            } else if (tag.version == 4) {
                if (format & 0x0C) return {};  // compressed or encrypted
                if ((format & 0x02) || (tag.flags & id3Unsynchronised)) text = resynchronised(text);
                if (format & 0x01) text.erase(0, text.size() < 4 ? text.size() : 4);  // data length
            }
            return id3FrameText(text);
        }
        pos = data + size;
    }
    return {};
}

// ID3v1: the last 128 bytes, "TAG" and a 30-byte title padded with blanks or zeros.
constexpr uint64_t id3v1Length = 128;
constexpr size_t id3v1Title = 3;
constexpr size_t id3v1TitleLength = 30;

bool id3v1At(AnalysisContext& ctx, uint64_t size, std::string& title) {
    if (size < id3v1Length || loadBuffer(ctx, size - id3v1Length, id3v1Length) < id3v1Length || !ctx.matchesText(0, "TAG"))
        return false;
    std::string text = ctx.textAt(id3v1Title, id3v1TitleLength);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    title = latin1ToDosText(text);
    return true;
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
        if (!mpegFrameOf(ctx.bigEndianDwordAt(k), frame)) continue;
        const uint64_t next = start + k + frame.length;
        MpegFrame following;
        if (next + 4 <= start + got) {
            // The next frame lies in the window: a false sync costs no read.
            if (!mpegFrameOf(ctx.bigEndianDwordAt(k + frame.length), following) || !sameStream(frame, following)) continue;
        } else if (next + 4 <= ctx.fileSize()) {
            const bool ok = loadBuffer(ctx, next, 4) == 4 && mpegFrameOf(ctx.bigEndianDwordAt(0), following) &&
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
    if (got >= xing + 12 && (ctx.matchesText(xing, "Xing") || ctx.matchesText(xing, "Info"))) {
        if (!(ctx.bigEndianDwordAt(xing + 4) & xingHasFrames)) return false;
        frames = ctx.bigEndianDwordAt(xing + 8);
        return true;
    }
    if (got >= vbriOffset + vbriFrames + 4 && ctx.matchesText(vbriOffset, "VBRI")) {
        frames = ctx.bigEndianDwordAt(vbriOffset + vbriFrames);
        return true;
    }
    return false;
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
    s.rate = static_cast<uint32_t>(ctx.byteAt(at + 10)) << 12 | static_cast<uint32_t>(ctx.byteAt(at + 11)) << 4 | ctx.byteAt(at + 12) >> 4;
    s.channels = static_cast<uint16_t>((ctx.byteAt(at + 12) >> 1 & 7) + 1);
    s.samples = static_cast<uint64_t>(ctx.byteAt(at + 13) & 0x0F) << 32 | ctx.bigEndianDwordAt(at + 14);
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
    const uint64_t size = ctx.fileSize();
    std::string title = tagged ? id3Title(ctx, tag) : std::string();
    uint32_t frames = 0;
    const bool counted = vbrFrameCount(ctx, at, f, frames);
    // The ID3v1 tag at the end is read only when it is needed: for the title,
    // or to leave its bytes out of a time reckoned from the bit rate.
    std::string oldTitle;
    const bool hasV1 = (title.empty() || !counted) && id3v1At(ctx, size, oldTitle);
    if (title.empty()) title = oldTitle;
    if (counted) {
        e.duration = mediaDuration(static_cast<double>(frames) * f.samples / f.rate);
    } else {
        const uint64_t audio = size - at - (hasV1 && size - at >= id3v1Length ? id3v1Length : 0);
        e.duration = mediaDuration(static_cast<double>(audio) * 8 / (f.bitrate * 1000.0));
    }
    setDescription(e, ctx.cleanDescription(title));
}

void analyseFlac(AnalysisContext& ctx) {
    Id3Tag tag;
    const uint64_t start = id3TagHere(ctx, 0, tag) ? tag.end : 0;
    if (loadBuffer(ctx, start, 4) < 4 || !ctx.matchesText(0, "fLaC")) return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, "FLAC");
    std::string title;
    uint64_t pos = start + 4;
    for (int k = 0; k < maxFlacBlocks; ++k) {
        const size_t got = loadBuffer(ctx, pos, flacBlockHeader + streamInfoLength);
        if (got < flacBlockHeader) break;
        const uint8_t type = ctx.byteAt(0) & 0x7F;
        const bool last = ctx.byteAt(0) & flacLastBlock;
        const uint32_t length = ctx.bigEndianDwordAt(0) & 0xFFFFFF;  // 24 bits after the type byte
        if (type == flacStreamInfo && got >= flacBlockHeader + streamInfoLength) {
            const StreamInfo s = streamInfoAt(ctx, flacBlockHeader);
            e.soundInfo = s.channels;
            e.duration = mediaDuration(secondsOf(s.samples, s.rate));
        } else if (type == flacVorbisComment) {
            const size_t window = loadBuffer(ctx, pos + flacBlockHeader, length);
            title = vorbisCommentTitle(ctx, 0, window);
        }
        if (last) break;
        pos += flacBlockHeader + length;
    }
    setDescription(e, ctx.cleanDescription(title));
}

void analyseOggSound(AnalysisContext& ctx) {
    OggPage first;
    if (!oggPageAt(ctx, 0, first)) return;
    const size_t packet = first.headerLength;
    const OggCodec* codec = nullptr;
    for (const OggCodec& c : oggCodecs)
        if (first.bodyRead >= c.magic.size() && ctx.matchesText(packet, c.magic)) codec = &c;
    if (!codec) return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, codec->tag);
    const bool opus = codec->tag == "OPUS";
    double rate = 0;
    uint16_t preSkip = 0;
    if (codec->tag == "OGGV") {
        e.soundInfo = ctx.byteAt(packet + vorbisChannels);
        rate = ctx.dwordAt(packet + vorbisRate);
    } else if (opus) {
        e.soundInfo = ctx.byteAt(packet + opusChannels);
        preSkip = ctx.wordAt(packet + opusPreSkip);
        rate = opusRate;
    } else if (codec->tag == "OGGF") {
        const StreamInfo s = streamInfoAt(ctx, packet + oggFlacStreamInfo);
        e.soundInfo = s.channels;
        rate = s.rate;
    } else {
        e.soundInfo = static_cast<uint16_t>(ctx.dwordAt(packet + speexChannels));
        rate = ctx.dwordAt(packet + speexRate);
    }
    // The comments are the second packet, at the start of the second page.
    OggPage second;
    if (oggPageAt(ctx, first.start + first.headerLength + first.bodyLength, second) && second.serial == first.serial) {
        const size_t at = second.headerLength;
        const size_t end = at + second.bodyRead;
        std::string title;
        if (codec->tag == "OGGV" && ctx.matchesText(at, "\x03vorbis")) title = vorbisCommentTitle(ctx, at + vorbisCommentsAfter, end);
        else if (opus && ctx.matchesText(at, "OpusTags")) title = vorbisCommentTitle(ctx, at + opusCommentsAfter, end);
        else if (codec->tag == "OGGF" && (ctx.byteAt(at) & 0x7F) == flacVorbisComment) title = vorbisCommentTitle(ctx, at + flacBlockHeader, end);
        else if (codec->tag == "SPX ") title = vorbisCommentTitle(ctx, at, end);
        setDescription(e, ctx.cleanDescription(title));
    } else {
        setDescription(e, ctx.cleanDescription(""));
    }
    uint64_t granule = 0;
    if (rate > 0 && lastOggGranule(ctx, first.serial, granule)) {
        const double samples = opus ? (granule > preSkip ? static_cast<double>(granule - preSkip) : 0) : static_cast<double>(granule);
        e.duration = mediaDuration(samples / rate);
    }
}
