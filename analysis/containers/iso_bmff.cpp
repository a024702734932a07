#include "analysis/containers/iso_bmff.h"

#include <string>

#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"

namespace {

constexpr size_t boxHeader = 8;
constexpr size_t largeBoxHeader = 16;
constexpr uint32_t sizeIsLarge = 1;
constexpr uint32_t sizeToEnd = 0;
constexpr int maxBoxSiblings = 256;  // boxes looked at in one container
constexpr size_t fullBoxHeader = 4;  // version and flags

}  // namespace

bool boxAt(AnalysisContext& ctx, uint64_t pos, uint64_t limit, Box& box) {
    if (pos >= limit || limit - pos < boxHeader) return false;
    if (loadBuffer(ctx, pos, largeBoxHeader) < boxHeader) return false;
    const uint32_t size32 = ctx.be32(0);
    uint64_t size = size32;
    uint64_t header = boxHeader;
    if (size32 == sizeIsLarge) {
        size = static_cast<uint64_t>(ctx.be32(8)) << 32 | ctx.be32(12);
        header = largeBoxHeader;
    } else if (size32 == sizeToEnd) {
        size = limit - pos;
    }
    if (size < header || header > limit - pos) return false;
    box.start = pos;
    box.body = pos + header;
    // A box that claims more than its container holds (a cut file) ends with it.
    box.end = size > limit - pos ? limit : pos + size;
    for (size_t k = 0; k < 4; ++k) box.type[k] = static_cast<char>(ctx.u8(4 + k));
    return true;
}

bool findBox(AnalysisContext& ctx, uint64_t from, uint64_t limit, std::string_view type, Box& found) {
    Box box;
    uint64_t pos = from;
    // Each box is at least its header long, so every step moves forward.
    for (int k = 0; k < maxBoxSiblings && boxAt(ctx, pos, limit, box); ++k) {
        if (box.is(type)) {
            found = box;
            return true;
        }
        pos = box.end;
    }
    return false;
}

bool findBoxPath(AnalysisContext& ctx, uint64_t from, uint64_t limit, std::string_view path, Box& found) {
    Box box;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        if (!findBox(ctx, from, limit, path.substr(0, slash), box)) return false;
        from = box.body;
        limit = box.end;
        // The ISO meta box is a full box; the QuickTime one holds its children at once.
        if (box.is("meta") && loadBuffer(ctx, box.body, fullBoxHeader) == fullBoxHeader && ctx.le32(0) == 0)
            from += fullBoxHeader;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    found = box;
    found.body = from;
    return true;
}

namespace {

constexpr size_t mvhdVersion = 0;
constexpr size_t mvhdTimescale0 = 12;  // after version, flags and two 32-bit times
constexpr size_t mvhdDuration0 = 16;
constexpr size_t mvhdTimescale1 = 20;  // after version, flags and two 64-bit times
constexpr size_t mvhdDuration1 = 24;
constexpr size_t hdlrHandlerType = 8;  // after version, flags and the pre-defined word
constexpr size_t stsdFirstEntry = 8;   // after version, flags and the entry count
constexpr int maxTracks = 64;

uint64_t bigEndian64At(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint64_t>(ctx.be32(at)) << 32 | ctx.be32(at + 4);
}

}  // namespace

double isoMovieSeconds(AnalysisContext& ctx, const Box& moov) {
    Box mvhd;
    if (!findBox(ctx, moov.body, moov.end, "mvhd", mvhd) || loadBuffer(ctx, mvhd.body, 32) < 32) return 0;
    const bool longTimes = ctx.u8(mvhdVersion) == 1;
    const double timescale = ctx.be32(longTimes ? mvhdTimescale1 : mvhdTimescale0);
    const double duration = longTimes ? static_cast<double>(bigEndian64At(ctx, mvhdDuration1)) : ctx.be32(mvhdDuration0);
    return timescale > 0 ? duration / timescale : 0;
}

bool isoTrackOf(AnalysisContext& ctx, const Box& moov, std::string_view handler, Box& track) {
    uint64_t pos = moov.body;
    for (int k = 0; k < maxTracks && findBox(ctx, pos, moov.end, "trak", track); ++k) {
        Box hdlr;
        if (findBoxPath(ctx, track.body, track.end, "mdia/hdlr", hdlr) && loadBuffer(ctx, hdlr.body, 12) == 12 &&
            ctx.matches(hdlrHandlerType, handler))
            return true;
        pos = track.end;
    }
    return false;
}

bool isoSampleEntry(AnalysisContext& ctx, const Box& track, Box& entry) {
    Box stsd;
    return findBoxPath(ctx, track.body, track.end, "mdia/minf/stbl/stsd", stsd) &&
           boxAt(ctx, stsd.body + stsdFirstEntry, stsd.end, entry);
}

namespace {

constexpr size_t entryChannelCount = 24;  // in an audio sample entry, after its header and reserved fields
constexpr size_t entrySampleRate = 32;    // 16.16 fixed point: the hertz in the high word
constexpr size_t audioEntryChildren = 36; // the boxes inside an audio sample entry
constexpr size_t titleText = 8;           // in the data box: type and locale, then the text
constexpr uint8_t esDescriptor = 3, decoderConfig = 4, decoderSpecific = 5;
constexpr size_t decoderConfigFixed = 13;  // object type, stream type, buffer size, two bit rates
constexpr uint8_t explicitRate = 15;

// A descriptor's length: up to four bytes of 7 bits, the high bit meaning more.
size_t descriptorLength(const AnalysisContext& ctx, size_t& p, size_t end) {
    size_t length = 0;
    for (int k = 0; k < 4 && p < end; ++k) {
        const uint8_t b = ctx.u8(p++);
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return length;
}

// The channel configuration of AAC's AudioSpecificConfig inside an esds box
// (the sample entry's own count is 2 for any AAC stream some muxers write);
// 0 when it is not stated there.
uint16_t aacChannels(AnalysisContext& ctx, const Box& entry) {
    Box esds;
    if (!findBox(ctx, entry.start + audioEntryChildren, entry.end, "esds", esds)) return 0;
    const size_t end = loadBuffer(ctx, esds.body, static_cast<size_t>(esds.end - esds.body));
    size_t p = 4;  // version and flags
    if (p >= end || ctx.u8(p++) != esDescriptor) return 0;
    descriptorLength(ctx, p, end);
    const uint8_t flags = ctx.u8(p + 2);
    p += 3;  // ES_ID and flags
    if (flags & 0x80) p += 2;                 // depends on another stream
    if (flags & 0x40) p += 1 + ctx.u8(p);     // a URL
    if (flags & 0x20) p += 2;                 // OCR stream
    if (p >= end || ctx.u8(p++) != decoderConfig) return 0;
    descriptorLength(ctx, p, end);
    p += decoderConfigFixed;
    if (p >= end || ctx.u8(p++) != decoderSpecific) return 0;
    descriptorLength(ctx, p, end);
    if (end < 5 || p > end - 5) return 0;
    // 5 bits object type, 4 bits rate index (15: a 24-bit rate follows), 4 bits channels.
    const uint64_t bits = static_cast<uint64_t>(ctx.be32(p)) << 8 | ctx.u8(p + 4);
    const uint8_t rateIndex = bits >> 31 & 0xF;
    const uint8_t channels = rateIndex == explicitRate ? bits >> 3 & 0xF : bits >> 27 & 0xF;
    return channels == 7 ? 8 : channels;  // configuration 7 is 7.1
}

}  // namespace

void describeIsoSound(AnalysisContext& ctx, std::string_view tag) {
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, tag);
    setDescription(e, ctx.cleanDescription(""));
    Box moov;
    if (!findBox(ctx, 0, ctx.fileSize(), "moov", moov)) {
        markUnknown(e, factSoundInfo);
        return;
    }
    e.duration = mediaDuration(isoMovieSeconds(ctx, moov));
    Box track, entry;
    if (isoTrackOf(ctx, moov, "soun", track) && isoSampleEntry(ctx, track, entry) &&
        loadBuffer(ctx, entry.start, audioEntryChildren) == audioEntryChildren) {
        e.soundInfo = ctx.be16(entryChannelCount);
        e.sampleRate = ctx.be16(entrySampleRate);
        const uint16_t stated = entry.is("mp4a") ? aacChannels(ctx, entry) : 0;
        if (stated) e.soundInfo = stated;
    }
    // No sound track, or one whose sample entry the file does not hold whole: no channels stated.
    if (e.soundInfo == 0) markUnknown(e, factSoundInfo);
    Box data;
    if (findBoxPath(ctx, moov.body, moov.end, "udta/meta/ilst/\xA9nam/data", data) && data.end - data.body > titleText) {
        const size_t got = loadBuffer(ctx, data.body, static_cast<size_t>(data.end - data.body));
        const std::string title = ctx.slice(titleText, got > titleText ? got - titleText : 0);
        setTitle(e, title);
        setDescription(e, ctx.cleanDescription(utf8ToDosText(title)));
    }
}
