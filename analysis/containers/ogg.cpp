#include "analysis/containers/ogg.h"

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
    if (avail < oggPageHeader || !ctx.matchesText(k, "OggS") || ctx.byteAt(k + oggVersion) != 0) return false;
    const size_t segments = ctx.byteAt(k + oggSegmentCount);
    page.granule = static_cast<uint64_t>(ctx.dwordAt(k + oggGranule + 4)) << 32 | ctx.dwordAt(k + oggGranule);
    page.serial = ctx.dwordAt(k + oggSerial);
    page.headerLength = oggPageHeader + segments;
    page.bodyLength = 0;
    for (size_t s = 0; s < segments; ++s) page.bodyLength += ctx.byteAt(k + oggPageHeader + s);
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

std::string vorbisCommentTitle(const AnalysisContext& ctx, size_t at, size_t end) {
    constexpr int maxComments = 256;
    auto room = [&](size_t p) { return p < end ? end - p : 0; };
    size_t p = at;
    if (room(p) < 4 || room(p + 4) < ctx.dwordAt(p)) return {};
    p += 4 + ctx.dwordAt(p);  // past the vendor text
    if (room(p) < 4) return {};
    const uint32_t count = ctx.dwordAt(p);
    p += 4;
    for (uint32_t k = 0; k < count && k < maxComments && room(p) >= 4; ++k) {
        const uint32_t length = ctx.dwordAt(p);
        p += 4;
        const std::string comment = ctx.bytesAt(p, length < room(p) ? length : room(p));
        const size_t equals = comment.find('=');
        if (equals == 5) {
            std::string key = comment.substr(0, equals);
            for (char& ch : key) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            if (key == "TITLE") return utf8ToDosText(std::string_view(comment).substr(equals + 1));
        }
        if (length >= room(p)) break;
        p += length;
    }
    return {};
}
