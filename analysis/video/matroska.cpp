// Today's video: Matroska and WebM, MPEG-1 and MPEG-2 program and video
// streams, Flash video, ASF (WMV and WMA), Ogg Theora, and 3GPP movies. A clip lists as a picture of its frame size; the picture fields
// hold no playing time, so the colour count's column shows the time in
// seconds, and the compression names the video codec. Files without a
// picture track list as sound.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/context.h"
#include "analysis/frame/file_window.h"
#include "analysis/containers/iso_bmff.h"

namespace {

// A clip: the frame size, the codec, and its whole seconds in the second colour column.
void setClip(FileEntry& e, uint64_t width, uint64_t height, std::string_view codec, double seconds) {
    e.width = clampedSize(width);
    e.height = clampedSize(height);
    setCompression(e, codec);
    const double whole = std::round(seconds);
    e.colourCount = whole > 0 && whole < INT32_MAX ? static_cast<int32_t>(whole) : 0;
}

struct CodecName {
    std::string_view id;
    std::string_view name;
};

std::string_view codecNamed(std::string_view id, const CodecName* names, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (id == names[k].id) return names[k].name;
    return {};
}

// --- Matroska (EBML) ----------------------------------------------------------------------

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
    const uint8_t first = ctx.byteAt(at);
    size_t idLength = 1;
    while (idLength <= 4 && !(first & (0x80 >> (idLength - 1)))) ++idLength;
    if (idLength > 4 || end - at < idLength + 1) return false;
    el.id = 0;
    for (size_t k = 0; k < idLength; ++k) el.id = el.id << 8 | ctx.byteAt(at + k);
    const size_t s = at + idLength;
    const uint8_t sizeFirst = ctx.byteAt(s);
    size_t sizeLength = 1;
    while (sizeLength <= 8 && !(sizeFirst & (0x80 >> (sizeLength - 1)))) ++sizeLength;
    if (sizeLength > 8 || end - s < sizeLength) return false;
    el.size = sizeFirst & (0xFF >> sizeLength);
    bool allOnes = el.size == (0xFFu >> sizeLength);
    for (size_t k = 1; k < sizeLength; ++k) {
        el.size = el.size << 8 | ctx.byteAt(s + k);
        allOnes = allOnes && ctx.byteAt(s + k) == 0xFF;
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
    for (uint64_t k = 0; k < el.size && k < 8; ++k) v = v << 8 | ctx.byteAt(el.data + k);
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
        else if (el.id == mkvCodecId) codec = ctx.bytesAt(el.data, stop - el.data);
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
        else if (el.id == mkvTitle) m.title = utf8ToDosText(ctx.bytesAt(el.data, stop - el.data));
        at = stop;
    }
}

// --- MPEG program and video streams ---------------------------------------------------------

constexpr uint8_t mpegPack = 0xBA, mpegSequence = 0xB3, mpegExtension = 0xB5;
constexpr uint8_t mpeg2PackBits = 0x40;  // an MPEG-2 pack header starts "01"

// --- Flash video -----------------------------------------------------------------------------

constexpr size_t flvHeaderSize = 5;
constexpr uint8_t flvScriptTag = 18;
constexpr size_t flvTagHeader = 11;
constexpr uint8_t amfNumber = 0, amfBoolean = 1, amfString = 2, amfObject = 3, amfEcmaArray = 8;
constexpr int maxAmfProperties = 64;
constexpr CodecName flvCodecs[] = {{"2", "263"}, {"3", "SCR"}, {"4", "VP6"}, {"5", "VP6"}, {"6", "SC2"},
                                   {"7", "AVC"}, {"12", "HEV"}};

double bigEndianDouble(const AnalysisContext& ctx, size_t at) {
    const uint64_t bits = static_cast<uint64_t>(ctx.bigEndianDwordAt(at)) << 32 | ctx.bigEndianDwordAt(at + 4);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// --- ASF -----------------------------------------------------------------------------------

constexpr uint8_t asfHeaderGuid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t asfFileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t asfStreamProperties[] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t asfContentDescription[] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t asfAudioStream[] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                      0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr uint8_t asfVideoStream[] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                      0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr size_t asfGuid = 16;
constexpr uint64_t asfFirstObject = 30;
constexpr uint64_t asfObjectHeader = 24;
constexpr size_t asfPlayDuration = 64, asfPreroll = 80;  // 100 ns units; milliseconds
constexpr size_t asfStreamType = 24, asfTypeData = 78;
constexpr size_t asfVideoFourCc = 11 + 16;  // width, height, flags, format size, then BITMAPINFOHEADER's compression
constexpr size_t asfAudioChannels = 2;      // WAVEFORMATEX: format tag, then channels
constexpr int maxAsfObjects = 64;
constexpr CodecName asfCodecs[] = {{"WMV1", "WM1"}, {"WMV2", "WM2"}, {"WMV3", "WM3"}, {"WVC1", "VC1"}, {"MP43", "MP4"}};

uint64_t littleEndian64(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint64_t>(ctx.dwordAt(at + 4)) << 32 | ctx.dwordAt(at);
}

// --- Ogg Theora ----------------------------------------------------------------------------

constexpr std::string_view theoraMagic = "\x80theora";
constexpr size_t theoraVersion = 7;
constexpr size_t theoraPictureWidth = 14;  // 24 bits each, big-endian
constexpr size_t theoraPictureHeight = 17;
constexpr size_t theoraRateNumerator = 22;
constexpr size_t theoraRateDenominator = 26;
constexpr size_t theoraShiftWord = 40;  // quality, key-frame shift, pixel format
constexpr uint32_t theoraGranuleFromOne = 0x030201;  // from 3.2.1 granules count frames from one

uint32_t bigEndian24(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint32_t>(ctx.byteAt(at)) << 16 | static_cast<uint32_t>(ctx.byteAt(at + 1)) << 8 | ctx.byteAt(at + 2);
}

// --- 3GPP movies (ISO media boxes) ---------------------------------------------------------------

struct MovieBrand {
    std::string_view brand;
    std::string_view tag;       // a clip with a picture track
    std::string_view soundTag;  // a file with sound only
};
// MP4 and M4V files are QuickTime's to list; these are the 3GPP family's brands.
constexpr MovieBrand movieBrands[] = {
    {"3gp4", "3GP ", "3GPA"}, {"3gp5", "3GP ", "3GPA"}, {"3gp6", "3GP ", "3GPA"}, {"3gp7", "3GP ", "3GPA"},
    {"3ge6", "3GP ", "3GPA"}, {"3gg6", "3GP ", "3GPA"}, {"3g2a", "3G2 ", "3GPA"}, {"3g2b", "3G2 ", "3GPA"},
    {"3g2c", "3G2 ", "3GPA"},
};
constexpr CodecName movieCodecs[] = {{"avc1", "AVC"}, {"avc3", "AVC"}, {"hvc1", "HEV"}, {"hev1", "HEV"},
                                     {"mp4v", "MP4"}, {"s263", "263"}, {"av01", "AV1"}, {"vp09", "VP9"},
                                     {"vp08", "VP8"}, {"mjp2", "MJ2"}, {"jpeg", "MJP"}};
constexpr size_t tkhdWidth0 = 76, tkhdWidth1 = 88;  // 16.16 fixed-point width, then height
constexpr size_t visualEntryWidth = 32, visualEntryHeight = 34;  // after the sample entry's reserved fields

}  // namespace

void analyseMatroska(AnalysisContext& ctx) {
    if (ctx.bigEndianDwordAt(0) != ebmlHeader) return;
    Element header;
    if (!elementAt(ctx, 0, headerReadSize, header)) return;
    const size_t headerEnd = contentEnd(header, headerReadSize);
    std::string docType;
    Element el;
    for (size_t at = header.data; elementAt(ctx, at, headerEnd, el) && at < headerEnd; at = contentEnd(el, headerEnd))
        if (el.id == ebmlDocType) docType = ctx.bytesAt(el.data, contentEnd(el, headerEnd) - el.data);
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

void analyseMpegVideo(AnalysisContext& ctx) {
    const bool program = ctx.bigEndianDwordAt(0) == (0x100u | mpegPack);
    if (!program && ctx.bigEndianDwordAt(0) != (0x100u | mpegSequence)) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindAnimation, program ? "MPEG" : "MPGV");
    bool mpeg2 = program && (ctx.byteAt(4) & 0xC0) == mpeg2PackBits;
    const size_t got = loadBuffer(ctx, 0, mediaWindow);
    // The sequence header: 12 bits of width, 12 of height; an extension start
    // code right after it marks MPEG-2 video.
    for (size_t k = 0; k + 8 <= got; ++k) {
        if (ctx.byteAt(k) != 0 || ctx.byteAt(k + 1) != 0 || ctx.byteAt(k + 2) != 1 || ctx.byteAt(k + 3) != mpegSequence)
            continue;
        const uint32_t size = bigEndian24(ctx, k + 4);
        e.width = static_cast<uint16_t>(size >> 12);
        e.height = static_cast<uint16_t>(size & 0xFFF);
        for (size_t x = k + 12; x + 4 <= got && x < k + 12 + 128 + 12; ++x)
            if (ctx.byteAt(x) == 0 && ctx.byteAt(x + 1) == 0 && ctx.byteAt(x + 2) == 1) {
                mpeg2 = mpeg2 || ctx.byteAt(x + 3) == mpegExtension;
                break;
            }
        break;
    }
    setCompression(e, mpeg2 ? "M2V" : "M1V");
}

void analyseFlashVideo(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "FLV\x01")) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindAnimation, "FLV ");
    const uint64_t tag = static_cast<uint64_t>(ctx.bigEndianDwordAt(flvHeaderSize)) + 4;  // past the first back-pointer
    const size_t got = loadBuffer(ctx, tag, mediaWindow);
    if (got < flvTagHeader || ctx.byteAt(0) != flvScriptTag) return;
    const size_t end = flvTagHeader + bigEndian24(ctx, 1) < got ? flvTagHeader + bigEndian24(ctx, 1) : got;
    // "onMetaData" and an array (or object) of named values.
    size_t p = flvTagHeader;
    if (ctx.byteAt(p) != amfString || !ctx.matchesText(p + 3, "onMetaData")) return;
    p += 3 + ctx.bigEndianWordAt(p + 1);
    if (ctx.byteAt(p) == amfEcmaArray) p += 5;
    else if (ctx.byteAt(p) == amfObject) p += 1;
    else return;
    double width = 0, height = 0, seconds = 0, codec = 0;
    for (int k = 0; k < maxAmfProperties && p + 3 <= end; ++k) {
        const size_t nameLength = ctx.bigEndianWordAt(p);
        if (nameLength == 0) break;  // the end marker
        const std::string name = ctx.bytesAt(p + 2, nameLength);
        p += 2 + nameLength;
        if (p >= end) break;
        const uint8_t type = ctx.byteAt(p++);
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
            p += 2 + ctx.bigEndianWordAt(p);
        } else {
            break;  // nested values: the sizes wanted come first in practice
        }
    }
    const auto whole = [](double v) { return v > 0 && v < UINT16_MAX ? static_cast<uint64_t>(std::lround(v)) : uint64_t{0}; };
    const std::string id = codec > 0 && codec < 100 ? std::to_string(static_cast<int>(codec)) : std::string();
    setClip(e, whole(width), whole(height), codecNamed(id, flvCodecs, std::size(flvCodecs)), seconds);
}

void analyseAsf(AnalysisContext& ctx) {
    if (!ctx.bytesEqual(0, asfHeaderGuid, sizeof asfHeaderGuid - 1)) return;
    const uint64_t size = ctx.fileSize();
    const uint64_t headerEnd = littleEndian64(ctx, asfGuid) < size ? littleEndian64(ctx, asfGuid) : size;
    double seconds = 0;
    bool video = false, audio = false;
    uint64_t width = 0, height = 0;
    std::string codec, title;
    uint16_t channels = 0;
    uint64_t pos = asfFirstObject;
    for (int k = 0; k < maxAsfObjects && pos < headerEnd && headerEnd - pos >= asfObjectHeader; ++k) {
        const size_t got = loadBuffer(ctx, pos, mediaWindow);
        const uint64_t objectSize = littleEndian64(ctx, asfGuid);
        if (ctx.bytesEqual(0, asfFileProperties, asfGuid - 1)) {
            const double play = static_cast<double>(littleEndian64(ctx, asfPlayDuration)) / 1e7;
            const double preroll = static_cast<double>(littleEndian64(ctx, asfPreroll)) / 1e3;
            seconds = play > preroll ? play - preroll : 0;
        } else if (ctx.bytesEqual(0, asfStreamProperties, asfGuid - 1)) {
            if (ctx.bytesEqual(asfStreamType, asfVideoStream, asfGuid - 1) && !video) {
                video = true;
                width = ctx.dwordAt(asfTypeData);
                height = ctx.dwordAt(asfTypeData + 4);
                codec = ctx.bytesAt(asfTypeData + asfVideoFourCc, 4);
            } else if (ctx.bytesEqual(asfStreamType, asfAudioStream, asfGuid - 1) && !audio) {
                audio = true;
                channels = ctx.wordAt(asfTypeData + asfAudioChannels);
            }
        } else if (ctx.bytesEqual(0, asfContentDescription, asfGuid - 1)) {
            const size_t length = ctx.wordAt(asfObjectHeader);
            const size_t text = asfObjectHeader + 10;  // five string lengths, the title's first
            const size_t held = got > text ? got - text : 0;
            title = utf16ToDosText(ctx.bytesAt(text, length < held ? length : held), false);
        }
        if (objectSize < asfObjectHeader) break;  // an object holds at least its own header
        pos += objectSize;
    }
    FileEntry& e = ctx.entry;
    if (video) {
        startMediaPicture(ctx, kindAnimation, "WMV ");
        std::string_view name = codecNamed(codec, asfCodecs, std::size(asfCodecs));
        setClip(e, width, height, name.empty() ? std::string_view(codec).substr(0, 3) : name, seconds);
    } else {
        startMediaSound(e, kindSound, audio ? "WMA " : "ASF ");
        setDescription(e, ctx.cleanDescription(title));
        e.soundInfo = channels;
        e.duration = mediaDuration(seconds);
    }
}

void analyseTheora(AnalysisContext& ctx) {
    OggPage first;
    if (!oggPageAt(ctx, 0, first) || first.bodyRead < 42 || !ctx.matchesText(first.headerLength, theoraMagic)) return;
    const size_t h = first.headerLength;
    const uint32_t version = bigEndian24(ctx, h + theoraVersion);
    const uint64_t width = bigEndian24(ctx, h + theoraPictureWidth), height = bigEndian24(ctx, h + theoraPictureHeight);
    const double numerator = ctx.bigEndianDwordAt(h + theoraRateNumerator);
    const double denominator = ctx.bigEndianDwordAt(h + theoraRateDenominator);
    const unsigned shift = ctx.bigEndianWordAt(h + theoraShiftWord) >> 5 & 0x1F;
    double seconds = 0;
    uint64_t granule = 0;
    if (numerator > 0 && lastOggGranule(ctx, first.serial, granule)) {
        // The granule holds the last key frame's number above the shift and the frames since below.
        uint64_t frames = (granule >> shift) + (granule & ((uint64_t{1} << shift) - 1));
        if (version < theoraGranuleFromOne) ++frames;
        seconds = static_cast<double>(frames) * denominator / numerator;
    }
    startMediaPicture(ctx, kindAnimation, "OGGT");
    setClip(ctx.entry, width, height, "THE", seconds);
}

void analyseMovie(AnalysisContext& ctx) {
    if (!ctx.matchesText(4, "ftyp")) return;
    const MovieBrand* brand = nullptr;
    for (const MovieBrand& b : movieBrands)
        if (ctx.matchesText(8, b.brand)) brand = &b;
    if (!brand) return;
    Box moov, track, entry, tkhd;
    const bool haveMovie = findBox(ctx, 0, ctx.fileSize(), "moov", moov);
    if (haveMovie && !isoTrackOf(ctx, moov, "vide", track) && isoTrackOf(ctx, moov, "soun", track)) {
        describeIsoSound(ctx, brand->soundTag);
        return;
    }
    startMediaPicture(ctx, kindAnimation, brand->tag);
    if (!haveMovie || !isoTrackOf(ctx, moov, "vide", track)) return;
    const double seconds = isoMovieSeconds(ctx, moov);
    std::string_view codec;
    uint64_t width = 0, height = 0;
    if (isoSampleEntry(ctx, track, entry) && loadBuffer(ctx, entry.start, visualEntryHeight + 2) == visualEntryHeight + 2) {
        codec = codecNamed(std::string_view(entry.type, 4), movieCodecs, std::size(movieCodecs));
        width = ctx.bigEndianWordAt(visualEntryWidth);  // the coded frame; tkhd holds the shown size
        height = ctx.bigEndianWordAt(visualEntryHeight);
    } else if (findBox(ctx, track.body, track.end, "tkhd", tkhd) && loadBuffer(ctx, tkhd.body, tkhdWidth1 + 8) >= tkhdWidth0 + 8) {
        const size_t at = ctx.byteAt(0) == 1 ? tkhdWidth1 : tkhdWidth0;
        width = ctx.bigEndianDwordAt(at) >> 16;
        height = ctx.bigEndianDwordAt(at + 4) >> 16;
    }
    setClip(ctx.entry, width, height, codec, seconds);
}
