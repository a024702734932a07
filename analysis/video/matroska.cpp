// Matroska and WebM clips: EBML elements, the segment's Info and its first
// video and sound tracks.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

constexpr uint32_t ebmlHeader = 0x1A45DFA3, ebmlDocType = 0x4282;
constexpr uint32_t mkvSegment = 0x18538067, mkvInfo = 0x1549A966, mkvTracks = 0x1654AE6B, mkvCluster = 0x1F43B675;
constexpr uint32_t mkvTimecodeScale = 0x2AD7B1, mkvDuration = 0x4489, mkvTitle = 0x7BA9;
constexpr uint32_t mkvTrackEntry = 0xAE, mkvTrackType = 0x83, mkvCodecId = 0x86, mkvVideo = 0xE0, mkvAudio = 0xE1;
constexpr uint32_t mkvPixelWidth = 0xB0, mkvPixelHeight = 0xBA, mkvChannels = 0x9F;
constexpr uint64_t mkvDefaultScale = 1000000;  // nanoseconds per timecode
constexpr int maxEbmlElements = 64;
constexpr uint8_t videoTrack = 1, audioTrack = 2;

constexpr CodecName mkvCodecs[] = {
    {"V_MPEG4/ISO/AVC", "AVC"}, {"V_MPEGH/ISO/HEVC", "HEV"}, {"V_VP8", "VP8"}, {"V_VP9", "VP9"}, {"V_AV1", "AV1"},
    {"V_THEORA", "THE"}, {"V_MPEG1", "M1V"}, {"V_MPEG2", "M2V"}, {"V_MPEG4/ISO/ASP", "MP4"}, {"V_MPEG4/ISO/SP", "MP4"},
    {"V_MPEG4/ISO/AP", "MP4"}, {"V_MS/VFW/FOURCC", "VFW"}, {"V_PRORES", "PRO"}, {"V_MJPEG", "MJP"},
};

// An EBML element header in the buffer: an ID of 1 to 4 bytes (marker kept)
// and a size of 1 to 8 bytes (marker dropped; all ones for an unknown size).
struct Element {
    uint32_t id = 0;
    uint64_t size = 0;
    size_t data = 0;  // buffer offset of the contents
    bool unknownSize = false;
};

bool elementAt(const AnalysisContext& ctx, size_t at, size_t end, Element& el) {
    if (at >= end) return false;
    const uint8_t first = ctx.u8(at);
    size_t idLength = 1;
    while (idLength <= 4 && !(first & (0x80 >> (idLength - 1)))) ++idLength;
    if (idLength > 4 || end - at < idLength + 1) return false;
    el.id = 0;
    for (size_t k = 0; k < idLength; ++k) el.id = el.id << 8 | ctx.u8(at + k);
    const size_t s = at + idLength;
    const uint8_t sizeFirst = ctx.u8(s);
    size_t sizeLength = 1;
    while (sizeLength <= 8 && !(sizeFirst & (0x80 >> (sizeLength - 1)))) ++sizeLength;
    if (sizeLength > 8 || end - s < sizeLength) return false;
    el.size = sizeFirst & (0xFF >> sizeLength);
    bool allOnes = el.size == (0xFFu >> sizeLength);
    for (size_t k = 1; k < sizeLength; ++k) {
        el.size = el.size << 8 | ctx.u8(s + k);
        allOnes = allOnes && ctx.u8(s + k) == 0xFF;
    }
    el.unknownSize = allOnes;
    el.data = s + sizeLength;
    return true;
}

// The contents of an element that the buffer holds, from `el.data` up to `end`.
size_t contentEnd(const Element& el, size_t end) {
    return el.unknownSize || el.size > end - el.data ? end : el.data + static_cast<size_t>(el.size);
}

uint64_t unsignedValue(const AnalysisContext& ctx, const Element& el) {
    uint64_t v = 0;
    for (uint64_t k = 0; k < el.size && k < 8; ++k) v = v << 8 | ctx.u8(el.data + k);
    return v;
}

double floatValue(const AnalysisContext& ctx, const Element& el) {
    const uint64_t bits = unsignedValue(ctx, el);
    if (el.size == 4) {
        float f;
        const auto b32 = static_cast<uint32_t>(bits);
        static_assert(sizeof f == sizeof b32);
        std::memcpy(&f, &b32, sizeof f);
        return f;
    }
    if (el.size == 8) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return 0;
}

struct MatroskaFacts {
    bool video = false, audio = false;
    uint64_t width = 0, height = 0;
    uint16_t channels = 0;
    std::string codec, title;
    uint64_t scale = mkvDefaultScale;
    double duration = 0;
};

void readTrackEntry(const AnalysisContext& ctx, size_t at, size_t end, MatroskaFacts& m) {
    uint64_t type = 0;
    std::string codec;
    uint64_t width = 0, height = 0, channels = 0;
    Element el;
    for (int k = 0; k < maxEbmlElements && elementAt(ctx, at, end, el); ++k) {
        const size_t stop = contentEnd(el, end);
        if (el.id == mkvTrackType) type = unsignedValue(ctx, el);
        else if (el.id == mkvCodecId) codec = ctx.slice(el.data, stop - el.data);
        else if (el.id == mkvVideo || el.id == mkvAudio) {
            Element inner;
            size_t p = el.data;
            for (int n = 0; n < maxEbmlElements && elementAt(ctx, p, stop, inner); ++n) {
                if (inner.id == mkvPixelWidth) width = unsignedValue(ctx, inner);
                if (inner.id == mkvPixelHeight) height = unsignedValue(ctx, inner);
                if (inner.id == mkvChannels) channels = unsignedValue(ctx, inner);
                p = contentEnd(inner, stop);
            }
        }
        at = stop;
    }
    if (type == videoTrack && !m.video) {
        m.video = true;
        m.width = width;
        m.height = height;
        m.codec = codec;
    } else if (type == audioTrack && !m.audio) {
        m.audio = true;
        m.channels = static_cast<uint16_t>(channels ? channels : 1);  // one channel unless stated
    }
}

// Info: the time scale, the duration and the title.
void readInfo(const AnalysisContext& ctx, size_t at, size_t end, MatroskaFacts& m) {
    Element el;
    for (int k = 0; k < maxEbmlElements && elementAt(ctx, at, end, el); ++k) {
        const size_t stop = contentEnd(el, end);
        if (el.id == mkvTimecodeScale) m.scale = unsignedValue(ctx, el);
        else if (el.id == mkvDuration) m.duration = floatValue(ctx, el);
        else if (el.id == mkvTitle) m.title = utf8ToDosText(ctx.slice(el.data, stop - el.data));
        at = stop;
    }
}

}  // namespace

void analyseMatroska(AnalysisContext& ctx) {
    if (ctx.be32(0) != ebmlHeader) return;
    Element header;
    if (!elementAt(ctx, 0, headerReadSize, header)) return;
    const size_t headerEnd = contentEnd(header, headerReadSize);
    std::string docType;
    Element el;
    for (size_t at = header.data; elementAt(ctx, at, headerEnd, el) && at < headerEnd; at = contentEnd(el, headerEnd))
        if (el.id == ebmlDocType) docType = ctx.slice(el.data, contentEnd(el, headerEnd) - el.data);
    if (docType != "matroska" && docType != "webm") return;
    MatroskaFacts m;
    const uint64_t size = ctx.fileSize();
    uint64_t pos = headerEnd;  // the segment follows the EBML header
    if (loadBuffer(ctx, pos, 16) < 2 || !elementAt(ctx, 0, 16, el) || el.id != mkvSegment) return;
    const bool toEnd = el.unknownSize || size - pos < el.data || el.size > size - pos - el.data;
    const uint64_t segmentEnd = toEnd ? size : pos + el.data + el.size;
    pos += el.data;
    // The segment's top-level elements, skipped by their sizes up to the first cluster.
    for (int k = 0; k < maxEbmlElements && pos < segmentEnd; ++k) {
        const size_t got = loadBuffer(ctx, pos, mediaWindow);
        if (!elementAt(ctx, 0, got, el) || el.id == mkvCluster || el.unknownSize) break;
        if (el.id == mkvInfo) readInfo(ctx, el.data, contentEnd(el, got), m);
        if (el.id == mkvTracks) {
            Element entry;
            const size_t stop = contentEnd(el, got);
            size_t at = el.data;
            for (int n = 0; n < maxEbmlElements && elementAt(ctx, at, stop, entry); ++n) {
                if (entry.id == mkvTrackEntry) readTrackEntry(ctx, entry.data, contentEnd(entry, stop), m);
                at = contentEnd(entry, stop);
            }
        }
        if (segmentEnd - pos < el.data || el.size > segmentEnd - pos - el.data) break;
        pos += el.data + el.size;
    }
    const double seconds = m.duration * static_cast<double>(m.scale) / 1e9;
    FileEntry& e = ctx.entry;
    if (m.video) {
        startMediaPicture(ctx, kindAnimation, docType == "webm" ? "WEBM" : "MKV ");
        std::string_view codec = codecNamed(m.codec, mkvCodecs, std::size(mkvCodecs));
        setClip(e, m.width, m.height, codec.empty() ? std::string_view(m.codec).substr(m.codec.rfind("V_", 0) == 0 ? 2 : 0, 3) : codec,
                seconds);
    } else if (m.audio) {
        startMediaSound(e, kindSound, "MKA ");
        setDescription(e, ctx.cleanDescription(m.title));
        e.soundInfo = m.channels;
        e.duration = mediaDuration(seconds);
    }
}
