#include "analysis/containers/ogg.h"

#include <span>
#include <string_view>

#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"

namespace {

constexpr size_t oggVersion = 4;
constexpr size_t oggGranule = 6;
constexpr size_t oggSerial = 14;
constexpr size_t oggSegmentCount = 26;
constexpr uint64_t noGranule = ~uint64_t{0};  // no packet ends on the page
constexpr size_t oggShortEndWindow = 8 * 1024;

// The page header at buffer offset k, which holds `avail` bytes from there.
bool oggHeaderAt(const AnalysisContext& ctx, size_t k, size_t avail, OggPage& page) {
    if (avail < oggPageHeader || !ctx.matches(k, "OggS") || ctx.u8(k + oggVersion) != 0) return false;
    const size_t segments = ctx.u8(k + oggSegmentCount);
    page.granule = static_cast<uint64_t>(ctx.le32(k + oggGranule + 4)) << 32 | ctx.le32(k + oggGranule);
    page.serial = ctx.le32(k + oggSerial);
    page.headerLength = oggPageHeader + segments;
    page.bodyLength = 0;
    for (size_t s = 0; s < segments; ++s) page.bodyLength += ctx.u8(k + oggPageHeader + s);
    return true;
}

}  // namespace

bool oggPageAt(AnalysisContext& ctx, uint64_t pos, OggPage& page) {
    const size_t got = loadBuffer(ctx, pos, mediaWindow);
    if (!oggHeaderAt(ctx, 0, got, page) || got < page.headerLength) return false;
    page.start = pos;
    const size_t inBuffer = got - page.headerLength;
    page.bodyRead = page.bodyLength < inBuffer ? static_cast<size_t>(page.bodyLength) : inBuffer;
    return true;
}

bool lastOggGranule(AnalysisContext& ctx, uint32_t serial, uint64_t& granule) {
    // A short window first, as the last page mostly is; the whole 64 KiB only
    // when no page of the stream ends in it.
    for (size_t count : {oggShortEndWindow, windowMax}) {
        const FileWindow tail = tailWindow(ctx, count);
        const std::string_view bytes = tail.view();
        for (size_t k = bytes.rfind("OggS"); k != std::string_view::npos; k = k ? bytes.rfind("OggS", k - 1) : k - 1) {
            if (!tail.holds(k, oggPageHeader) || tail.u8(k + oggVersion) != 0 || tail.le32(k + oggSerial) != serial)
                continue;
            if (tail.le64(k + oggGranule) == noGranule) continue;
            granule = tail.le64(k + oggGranule);
            return true;
        }
        if (tail.size() < count) break;  // the window held the whole file
    }
    return false;
}

// --- Vorbis comments -------------------------------------------------------------------

std::string vorbisCommentTitle(std::string_view packet) {
    constexpr int maxComments = 256;
    const FileWindow w = FileWindow::copyOf(0, std::span(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
    auto room = [&](size_t p) { return p < w.size() ? w.size() - p : 0; };
    size_t p = 0;
    if (room(p) < 4 || room(p + 4) < w.le32(p)) return {};
    p += 4 + w.le32(p);  // past the vendor text
    if (room(p) < 4) return {};
    const uint32_t count = w.le32(p);
    p += 4;
    for (uint32_t k = 0; k < count && k < maxComments && room(p) >= 4; ++k) {
        const uint32_t length = w.le32(p);
        p += 4;
        const std::string_view comment = w.view().substr(p, length < room(p) ? length : room(p));
        const size_t equals = comment.find('=');
        if (equals == 5) {
            std::string key(comment.substr(0, equals));
            for (char& ch : key) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            if (key == "TITLE") return std::string(comment.substr(equals + 1));
        }
        if (length >= room(p)) break;
        p += length;
    }
    return {};
}

std::string vorbisCommentTitle(const AnalysisContext& ctx, size_t at, size_t end) {
    return at < end ? vorbisCommentTitle(ctx.heldBytes(at, end - at)) : std::string();
}

std::string oggPacketAt(AnalysisContext& ctx, uint64_t pos, uint32_t serial) {
    constexpr int maxPages = 64;
    constexpr size_t pageHeaderMax = oggPageHeader + 255;
    std::string packet;
    for (int k = 0; k < maxPages && packet.size() < windowMax; ++k) {
        const FileWindow header = readWindow(ctx, pos, pageHeaderMax);
        if (!header.holds(0, oggPageHeader) || header.view().substr(0, 4) != "OggS" || header.le32(oggSerial) != serial)
            break;
        const size_t segments = header.u8(oggSegmentCount);
        if (!header.holds(oggPageHeader, segments)) break;
        // The packet ends at its first lacing value below 255; 255 at the page's end carries it on.
        size_t length = 0;
        bool ended = false;
        for (size_t s = 0; s < segments && !ended; ++s) {
            length += header.u8(oggPageHeader + s);
            ended = header.u8(oggPageHeader + s) < 255;
        }
        size_t bodyLength = 0;
        for (size_t s = 0; s < segments; ++s) bodyLength += header.u8(oggPageHeader + s);
        const size_t take = length < windowMax - packet.size() ? length : windowMax - packet.size();
        const FileWindow body = readWindow(ctx, pos + oggPageHeader + segments, take);
        packet.append(body.view());
        if (ended || body.size() < take) break;
        pos += oggPageHeader + segments + bodyLength;
    }
    return packet;
}
