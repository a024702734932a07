// Matroska and WebM clips: EBML elements, the segment's Info and its first
// video and sound tracks.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/containers/ebml.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

// Checks the EBML header and its document type, then steps through the segment's top-level
// elements until the first cluster, gathering facts from Info and the track entries into one
// MatroskaFacts. The file entry is filled only after that walk, because Info and the tracks may
// come in either order and the choice between clip and sound needs all the tracks seen. A file
// with neither a video nor a sound track leaves the entry as it was.
constexpr uint32_t ebmlHeader = 0x1A45DFA3, ebmlDocType = 0x4282;
constexpr uint32_t mkvSegment = 0x18538067, mkvInfo = 0x1549A966, mkvTracks = 0x1654AE6B, mkvCluster = 0x1F43B675;
constexpr uint32_t mkvTimecodeScale = 0x2AD7B1, mkvDuration = 0x4489, mkvTitle = 0x7BA9;
constexpr uint32_t mkvTrackEntry = 0xAE, mkvTrackType = 0x83, mkvCodecId = 0x86, mkvVideo = 0xE0, mkvAudio = 0xE1;
constexpr uint32_t mkvPixelWidth = 0xB0, mkvPixelHeight = 0xBA, mkvChannels = 0x9F;
constexpr uint64_t mkvDefaultScale = 1000000;  // nanoseconds per timecode
constexpr size_t segmentHeaderMax = 16;  // an ID of 4 bytes and a size of 8
constexpr uint8_t videoTrack = 1, audioTrack = 2;

constexpr CodecName mkvCodecs[] = {
    {"V_MPEG4/ISO/AVC", "AVC"}, {"V_MPEGH/ISO/HEVC", "HEV"}, {"V_VP8", "VP8"}, {"V_VP9", "VP9"}, {"V_AV1", "AV1"},
    {"V_THEORA", "THE"}, {"V_MPEG1", "M1V"}, {"V_MPEG2", "M2V"}, {"V_MPEG4/ISO/ASP", "MP4"}, {"V_MPEG4/ISO/SP", "MP4"},
    {"V_MPEG4/ISO/AP", "MP4"}, {"V_MS/VFW/FOURCC", "VFW"}, {"V_PRORES", "PRO"}, {"V_MJPEG", "MJP"},
};

// The defaults stand for elements the file leaves out: with no duration the time comes to 0
// seconds. The video and audio flags also mean that the first track of that kind has been taken.
struct MatroskaFacts {
    bool video = false, audio = false;
    uint64_t width = 0, height = 0;
    uint16_t channels = 0;
    std::string codec, title;
    uint64_t scale = mkvDefaultScale;
    double duration = 0;
};

// Collects the fields in locals first, since the track type that decides where they go may follow
// the codec or the size.
void readTrackEntry(const AnalysisContext& ctx, const EbmlElement& trackEntry, MatroskaFacts& m) {
    uint64_t type = 0;
    std::string codec;
    uint64_t width = 0, height = 0, channels = 0;
    EbmlElement el;
    for (EbmlWalk fields(ctx, trackEntry.data, trackEntry.end); fields.next(el);) {
        if (el.id == mkvTrackType) type = ebmlUnsigned(ctx, el);
        else if (el.id == mkvCodecId) codec = ebmlText(ctx, el);
        else if (el.id == mkvVideo || el.id == mkvAudio) {
            EbmlElement inner;
            // Video and audio settings share one walk because their ids differ; a setting that is
            // absent stays 0.
            for (EbmlWalk settings(ctx, el.data, el.end); settings.next(inner);) {
                if (inner.id == mkvPixelWidth) width = ebmlUnsigned(ctx, inner);
                if (inner.id == mkvPixelHeight) height = ebmlUnsigned(ctx, inner);
                if (inner.id == mkvChannels) channels = ebmlUnsigned(ctx, inner);
            }
        }
    }
    // Later tracks of a kind already taken are dropped whole, so size and codec come from the same
    // track.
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
void readInfo(const AnalysisContext& ctx, const EbmlElement& info, MatroskaFacts& m) {
    EbmlElement el;
    for (EbmlWalk fields(ctx, info.data, info.end); fields.next(el);) {
        if (el.id == mkvTimecodeScale) m.scale = ebmlUnsigned(ctx, el);
        else if (el.id == mkvDuration) m.duration = ebmlFloat(ctx, el);
        else if (el.id == mkvTitle) m.title = utf8ToDosText(ebmlText(ctx, el));
    }
}

}  // namespace

void analyseMatroska(AnalysisContext& ctx) {
    if (ctx.be32(0) != ebmlHeader) return;
    EbmlElement header;
    if (!ebmlElementAt(ctx, 0, headerReadSize, header)) return;
    std::string docType;
    EbmlElement el;
    for (EbmlWalk fields(ctx, header.data, header.end); fields.next(el);)
        if (el.id == ebmlDocType) docType = ebmlText(ctx, el);
    if (docType != "matroska" && docType != "webm") return;
    // The segment follows the EBML header.
    EbmlElement segment;
    // Only the segment's id and size are needed here, so a read of 16 bytes is enough.
    EbmlFileWalk top(ctx, header.end, ctx.fileSize(), segmentHeaderMax);
    if (!top.next(segment) || segment.id != mkvSegment) return;
    MatroskaFacts m;
    // The segment's top-level elements, skipped by their sizes up to the first cluster.
    for (EbmlFileWalk parts(ctx, segment.start + segment.data, segment.fileEnd, mediaWindow); parts.next(el);) {
        // An element of unknown size cannot be stepped over, so the walk ends there as it does at
        // a cluster; tracks listed after that point are not seen.
        if (el.id == mkvCluster || el.unknownSize) break;
        if (el.id == mkvInfo) readInfo(ctx, el, m);
        if (el.id == mkvTracks) {
            EbmlElement entry;
            for (EbmlWalk tracks(ctx, el.data, el.end); tracks.next(entry);)
                if (entry.id == mkvTrackEntry) readTrackEntry(ctx, entry, m);
        }
    }
    // Duration counts timecodes and the scale is nanoseconds for each: 90000 at the default scale
    // of 1000000 gives 90 seconds.
    const double seconds = m.duration * static_cast<double>(m.scale) / 1e9;
    FileEntry& e = ctx.entry;
    // Video wins over sound, so a clip with both lists as a picture and its channels and title are
    // not used.
    if (m.video) {
        startMediaPicture(ctx, kindAnimation, docType == "webm" ? "WEBM" : "MKV ");
        std::string_view codec = codecNamed(m.codec, mkvCodecs, std::size(mkvCodecs));
        // A codec outside the table shows three characters of its own id, less a leading "V_":
        // V_UNCOMPRESSED gives UNC. An empty id stays empty.
        setClip(e, m.width, m.height, codec.empty() ? std::string_view(m.codec).substr(m.codec.rfind("V_", 0) == 0 ? 2 : 0, 3) : codec,
                seconds);
    } else if (m.audio) {
        startMediaSound(e, kindSound, "MKA ");
        setDescription(e, ctx.cleanDescription(m.title));
        e.soundInfo = m.channels;
        e.duration = mediaDuration(seconds);
    }
}
