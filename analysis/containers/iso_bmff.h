// ISO media boxes (MP4, M4A, 3GP, HEIF, AVIF, JPEG 2000): a 32-bit big-endian
// size (1: a 64-bit size follows the type; 0: to the end of what holds it)
// and a four-character type.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/frame/context.h"

struct Box {
    uint64_t start = 0;  // the box header
    uint64_t body = 0;   // its contents
    uint64_t end = 0;    // the next box
    char type[4] = {};
    bool is(std::string_view t) const { return t.size() == 4 && std::string_view(type, 4) == t; }
};

// The box at pos, which must lie within [pos, limit); false when none fits.
bool boxAt(AnalysisContext& ctx, uint64_t pos, uint64_t limit, Box& box);
// The first child box of type inside [from, limit), looked for among at most
// a fixed number of siblings.
bool findBox(AnalysisContext& ctx, uint64_t from, uint64_t limit, std::string_view type, Box& found);
// A path of nested boxes ("moov/trak/mdia") from the top level of the file.
bool findBoxPath(AnalysisContext& ctx, uint64_t from, uint64_t limit, std::string_view path, Box& found);

// The playing time the movie header (moov/mvhd) states, 0 when none.
double isoMovieSeconds(AnalysisContext& ctx, const Box& moov);
// The first track (moov/trak) whose media handler is of this type ("soun", "vide").
bool isoTrackOf(AnalysisContext& ctx, const Box& moov, std::string_view handler, Box& track);
// The four-character type of a track's first sample description and the
// file offset of that description's contents.
bool isoSampleEntry(AnalysisContext& ctx, const Box& track, Box& entry);

// Fills a sound entry from an MPEG-4 file's movie: the time, the channels of
// its first sound track and the iTunes-style title.
void describeIsoSound(AnalysisContext& ctx, std::string_view tag);
