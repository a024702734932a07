// What the video analysers share. A clip lists as a picture of its frame
// size; the picture fields hold no playing time, so the colour count's column
// shows the time in seconds, and the compression names the video codec.
// Files without a picture track list as sound.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/frame/context.h"
#include "analysis/frame/media_entry.h"
#include "core/entry.h"

// A clip: the frame size, the codec, and its whole seconds in the second colour column.
inline void setClip(FileEntry& e, uint64_t width, uint64_t height, std::string_view codec, double seconds) {
    e.width = clampedSize(width);
    e.height = clampedSize(height);
    setCompression(e, codec);
    const double whole = roundedHalfAway(seconds);
    e.colourCount = whole > 0 && whole < INT32_MAX ? static_cast<int32_t>(whole) : 0;
}

struct CodecName {
    std::string_view id;
    std::string_view name;
};

inline std::string_view codecNamed(std::string_view id, const CodecName* names, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (id == names[k].id) return names[k].name;
    return {};
}

// A 24-bit big-endian number in the buffer, as MPEG, FLV and Theora headers store sizes.
inline uint32_t bigEndian24(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint32_t>(ctx.u8(at)) << 16 | static_cast<uint32_t>(ctx.u8(at + 1)) << 8 | ctx.u8(at + 2);
}
