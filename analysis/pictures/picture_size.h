// What the picture analysers built on the media readers share: the colour
// depth of true colour and a size clamped to the listing's 16-bit fields.
#pragma once

#include <cstdint>

#include "analysis/frame/media_entry.h"
#include "core/entry.h"

inline constexpr uint32_t trueColourBits = 24;

inline void setSize(FileEntry& e, uint64_t width, uint64_t height) {
    e.width = clampedSize(width);
    e.height = clampedSize(height);
}
