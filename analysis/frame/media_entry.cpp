/*
 * Helpers that bring values read from media headers into the ranges of a file entry's fields, and
 * that reset those fields before an analyser fills them.
 */
#include "analysis/frame/media_entry.h"

#include <cmath>

#include "analysis/frame/file_window.h"

size_t loadBuffer(AnalysisContext& ctx, uint64_t pos, size_t count) {
    // Returns before readAt, so the buffer keeps what an earlier read left there.
    if (pos >= ctx.fileSize()) return 0;
    return ctx.readAt(pos, 0, count < mediaWindow ? count : mediaWindow);
}

// --- Texts ----------------------------------------------------------------------

std::string utf16TextWithBom(std::string_view bytes) {
    const bool bigEndian = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF;
    return utf16ToDosText(bytes, bigEndian);  // the mark itself is dropped there
}

// --- Entries ----------------------------------------------------------------------

int32_t mediaDuration(double seconds) {
    constexpr double longestTenths = INT32_MAX;  // over 59,000 hours
    const double tenths = roundedHalfAway(seconds * 10);
    // Negated so that a NaN, which fails every comparison, also gives 0.
    if (!(tenths > 0)) return 0;
    // 2.5 seconds becomes -25; the limit is tested before the cast, since converting an
    // out-of-range double is undefined.
    return tenths < longestTenths ? static_cast<int32_t>(-tenths) : -INT32_MAX;
}

uint32_t sampleRateField(double rate) {
    const double hertz = roundedHalfAway(rate);
    // A NaN fails both comparisons and gives 0, as does 0.4, which rounds to 0.
    return hertz >= 1 && hertz <= UINT32_MAX ? static_cast<uint32_t>(hertz) : 0;
}

void startMediaSound(FileEntry& e, uint8_t kind, std::string_view tag) {
    e.kind = kind;
    setTypeTag(e, std::string(tag));
    setDescription(e, "");
    e.soundInfo = 0;
    e.duration = 0;
    e.sampleRate = 0;
}

uint16_t clampedSize(uint64_t v) { return v > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(v); }

void startMediaPicture(AnalysisContext& ctx, uint8_t kind, std::string_view tag) {
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    e.kind = kind;
    setTypeTag(e, std::string(tag));
    // Set after initImageEntry, so these zeros stand whatever it wrote.
    e.width = 0;
    e.height = 0;
    e.colours = 0;
}
