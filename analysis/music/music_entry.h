// What the music analysers share: the start of a music entry, the length
// of the titles they show and how a title is kept.
#pragma once

#include <cstddef>
#include <string>

#include "analysis/frame/context.h"
#include "core/entry.h"
#include "platform/dos.h"

inline constexpr size_t titleLength = 32;

inline void startMusicEntry(FileEntry& e, const std::string& tag) {
    e.kind = kindMusic;
    setTypeTag(e, tag);
    setDescription(e, "");
    e.soundInfo = 0;
    e.duration = 0;
}

// A song title as the tracker stored it, in the code page: cut to the
// listing's width there, and whole in UTF-8 for the catalog.
inline void setSongTitle(AnalysisContext& ctx, const std::string& title) {
    setDescription(ctx.entry, ctx.cleanDescription(title));
    setTitle(ctx.entry, codePageTextAsUtf8(title));
}
