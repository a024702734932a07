// MPEG transport streams (.ts, .mts, .m2ts): packets of 188 bytes (192 in
// BDAV streams, a 4-byte time code before each) starting with 47h. The
// program association table (PID 0) names the program map table, which
// lists the streams and their types; the time runs from the first to the
// last presentation time stamp of the first stream, and the frame size
// from the stream's first header. Both ends of the file are read in one
// window each.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/video/clip.h"

namespace {

constexpr uint8_t tsSync = 0x47;
constexpr size_t tsPacket = 188;
constexpr size_t bdavPacket = 192, bdavPrefix = 4;
constexpr int syncsNeeded = 3;
constexpr uint16_t patPid = 0;
constexpr uint8_t pmtTableId = 2;
constexpr size_t pesPtsFlags = 7, pesPts = 9;
constexpr double ptsRate = 90000;
constexpr uint64_t ptsWrap = uint64_t{1} << 33;
constexpr uint8_t mpeg2Sequence = 0xB3;

struct StreamType {
    uint8_t type;
    std::string_view codec;
    bool video;
};
constexpr StreamType streamTypes[] = {
    {0x01, "M1V", true}, {0x02, "M2V", true}, {0x10, "MP4", true}, {0x1B, "AVC", true}, {0x24, "HEV", true},
    {0xEA, "VC1", true}, {0x03, "", false},   {0x04, "", false},    {0x0F, "", false},    {0x11, "", false},
    {0x81, "", false},   {0x06, "", false},
};

struct Layout {
    size_t packet = 0;  // 188 or 192
    size_t first = 0;   // offset of the first 47h
};

bool layoutOf(const FileWindow& w, Layout& l) {
    for (const Layout candidate : {Layout{tsPacket, 0}, Layout{bdavPacket, bdavPrefix}}) {
        bool synced = true;
        for (int k = 0; k < syncsNeeded && synced; ++k)
            synced = w.holds(candidate.first + k * candidate.packet, 1) && w.u8(candidate.first + k * candidate.packet) == tsSync;
        if (synced) {
            l = candidate;
            return true;
        }
    }
    return false;
}

struct TsPacket {
    uint16_t pid = 0;
    bool unitStart = false;
    size_t payload = 0;  // offset in the window
    size_t end = 0;
};

bool packetAt(const FileWindow& w, size_t at, TsPacket& p) {
    if (!w.holds(at, tsPacket) || w.u8(at) != tsSync) return false;
    p.pid = static_cast<uint16_t>(w.be16(at + 1) & 0x1FFF);
    p.unitStart = w.u8(at + 1) & 0x40;
    const uint8_t control = w.u8(at + 3) >> 4 & 3;
    p.payload = at + 4 + (control & 2 ? 1u + w.u8(at + 4) : 0u);
    p.end = at + tsPacket;
    return (control & 1) && p.payload < p.end;
}

// A PES packet's presentation time stamp: 33 bits in five bytes with marker bits.
bool ptsOf(const FileWindow& w, const TsPacket& p, uint64_t& pts) {
    const size_t h = p.payload;
    if (!w.holds(h, pesPts + 5) || w.be16(h) != 0 || w.u8(h + 2) != 1 || !(w.u8(h + pesPtsFlags) & 0x80)) return false;
    pts = uint64_t{w.u8(h + pesPts) & 0x0Eu} << 29 | uint64_t{w.be16(h + pesPts + 1) & 0xFFFEu} << 14 |
          (w.be16(h + pesPts + 3) >> 1);
    return true;
}

// --- H.264 sequence parameter sets ---------------------------------------------
// The frame size lies in exp-Golomb fields: macroblocks across and down, less
// the cropping. The bytes are read without the 03h a writer puts after 00 00.
constexpr uint8_t avcSps = 7;
constexpr size_t spsBytesMax = 64;
constexpr uint8_t highProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};

struct ExpGolomb {
    std::string bytes;
    size_t bit = 0;
    bool failed = false;
    uint32_t u(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k, ++bit) {
            if (bit / 8 >= bytes.size()) failed = true;
            v = v << 1 | (failed ? 0u : static_cast<uint8_t>(bytes[bit / 8]) >> (7 - bit % 8) & 1u);
        }
        return v;
    }
    uint32_t ue() {
        int zeros = 0;
        while (!failed && u(1) == 0 && zeros < 31) ++zeros;
        return (1u << zeros) - 1 + u(zeros);
    }
};

bool avcFrameSize(const FileWindow& w, size_t from, size_t to, uint32_t& width, uint32_t& height) {
    for (size_t k = from; k + 4 <= to; ++k) {
        if (w.be16(k) != 0 || w.u8(k + 2) != 1 || (w.u8(k + 3) & 0x1F) != avcSps) continue;
        ExpGolomb g;
        for (size_t b = k + 4; b < to && g.bytes.size() < spsBytesMax; ++b)
            if (!(w.u8(b) == 3 && b >= 2 && w.u8(b - 1) == 0 && w.u8(b - 2) == 0)) g.bytes.push_back(static_cast<char>(w.u8(b)));
        const uint32_t profile = g.u(8);
        g.u(16);  // constraints and level
        g.ue();
        uint32_t chroma = 1;
        if (std::find(std::begin(highProfiles), std::end(highProfiles), profile) != std::end(highProfiles)) {
            chroma = g.ue();
            if (chroma == 3) g.u(1);
            g.ue();
            g.ue();
            g.u(1);
            if (g.u(1)) return false;  // scaling matrices: not followed here
        }
        g.ue();  // frame number bits
        const uint32_t pocType = g.ue();
        if (pocType == 0) {
            g.ue();
        } else if (pocType == 1) {
            g.u(1);
            g.ue();
            g.ue();
            for (uint32_t n = g.ue(), c = 0; c < n && c < 256 && !g.failed; ++c) g.ue();
        }
        g.ue();
        g.u(1);
        const uint32_t across = g.ue() + 1, down = g.ue() + 1;
        const uint32_t frames = g.u(1);
        if (!frames) g.u(1);
        g.u(1);
        uint32_t left = 0, right = 0, top = 0, bottom = 0;
        if (g.u(1)) {
            left = g.ue();
            right = g.ue();
            top = g.ue();
            bottom = g.ue();
        }
        if (g.failed) return false;
        const uint32_t cropX = chroma == 1 || chroma == 2 ? 2 : 1, cropY = (chroma == 1 ? 2 : 1) * (2 - frames);
        const uint64_t w64 = uint64_t{across} * 16, h64 = uint64_t{down} * 16 * (2 - frames);
        const uint64_t cutX = uint64_t{cropX} * (uint64_t{left} + right), cutY = uint64_t{cropY} * (uint64_t{top} + bottom);
        if (cutX >= w64 || cutY >= h64) return false;
        width = static_cast<uint32_t>(w64 - cutX);
        height = static_cast<uint32_t>(h64 - cutY);
        return true;
    }
    return false;
}

struct TsFacts {
    uint16_t pmtPid = 0xFFFF;
    uint16_t streamPid = 0xFFFF;  // the video stream, else the first
    const StreamType* stream = nullptr;
    bool firstPts = false;
    uint64_t pts0 = 0, ptsLast = 0;
    uint32_t width = 0, height = 0;
};

void takeTables(const FileWindow& w, const TsPacket& p, TsFacts& f) {
    const size_t table = p.payload + 1 + w.u8(p.payload);  // after the pointer field
    if (!w.holds(table, 12)) return;
    const size_t sectionEnd = table + 3 + (w.be16(table + 1) & 0x0FFF) - 4;  // before the CRC
    if (p.pid == patPid && w.u8(table) == 0) {
        for (size_t e = table + 8; e + 4 <= sectionEnd && w.holds(e, 4); e += 4)
            if (w.be16(e) != 0) {  // program 0 names the network table
                f.pmtPid = static_cast<uint16_t>(w.be16(e + 2) & 0x1FFF);
                return;
            }
    } else if (p.pid == f.pmtPid && w.u8(table) == pmtTableId && !f.stream) {
        for (size_t e = table + 12 + (w.be16(table + 10) & 0x0FFF); e + 5 <= sectionEnd && w.holds(e, 5);
             e += 5 + (w.be16(e + 3) & 0x0FFF)) {
            for (const StreamType& t : streamTypes)
                if (t.type == w.u8(e) && (!f.stream || (t.video && !f.stream->video))) {
                    f.stream = &t;
                    f.streamPid = static_cast<uint16_t>(w.be16(e + 1) & 0x1FFF);
                }
        }
    }
}

void walkPackets(const FileWindow& w, const Layout& l, size_t from, TsFacts& f, bool head) {
    for (size_t at = from; w.holds(at, tsPacket); at += l.packet) {
        TsPacket p;
        if (!packetAt(w, at, p) || !p.unitStart) continue;
        if (head && (p.pid == patPid || p.pid == f.pmtPid)) takeTables(w, p, f);
        uint64_t pts = 0;
        if (p.pid != f.streamPid || !ptsOf(w, p, pts)) continue;
        if (!f.firstPts) f.pts0 = pts;
        f.firstPts = true;
        f.ptsLast = pts;
        if (head && f.width == 0 && f.stream && f.stream->codec == "AVC") avcFrameSize(w, p.payload, p.end, f.width, f.height);
        // An MPEG-2 sequence header in the first video packet: 12 bits of width, 12 of height.
        for (size_t k = p.payload; head && f.width == 0 && k + 7 <= p.end; ++k)
            if (w.be16(k) == 0 && w.u8(k + 2) == 1 && w.u8(k + 3) == mpeg2Sequence) {
                const uint32_t size = static_cast<uint32_t>(w.be16(k + 4)) << 8 | w.u8(k + 6);
                f.width = size >> 12;
                f.height = size & 0xFFF;
            }
    }
}

}  // namespace

void analyseMpegTransport(AnalysisContext& ctx) {
    const FileWindow head = readWindow(ctx, 0, windowMax);
    Layout l;
    if (!layoutOf(head, l)) return;
    TsFacts f;
    walkPackets(head, l, l.first, f, true);
    // The tail window starts on a packet boundary of the file.
    const uint64_t size = ctx.fileSize();
    if (size > windowMax && f.firstPts) {
        const uint64_t tailStart = (size - windowMax + l.packet - 1) / l.packet * l.packet;
        const FileWindow tail = readWindow(ctx, tailStart, windowMax);
        walkPackets(tail, l, l.first, f, false);
    }
    startMediaPicture(ctx, kindAnimation, l.packet == tsPacket ? "MPTS" : "M2TS");
    FileEntry& e = ctx.entry;
    const double seconds = f.firstPts ? static_cast<double>((f.ptsLast + ptsWrap - f.pts0) % ptsWrap) / ptsRate : 0;
    setClip(e, f.width, f.height, f.stream ? f.stream->codec : std::string_view(), seconds);
    if (f.width == 0 || f.height == 0) markUnknown(e, factWidth | factHeight);
    if (!(seconds > 0)) markUnknown(e, factColourCount);
}
