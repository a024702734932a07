// What the music analysers share: the start of a music entry and the length
// of the titles they show.
#pragma once

#include <cstddef>
#include <string>

#include "core/entry.h"

inline constexpr size_t titleLength = 32;

inline void startMusicEntry(FileEntry& e, const std::string& tag) {
    e.kind = kindMusic;
    setTypeTag(e, tag);
    setDescription(e, "");
    e.soundInfo = 0;
    e.duration = 0;
}
