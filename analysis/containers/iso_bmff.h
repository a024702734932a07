// What the analysers of today's media formats share: positioned reads,
// texts in Latin-1, UTF-8 and UTF-16, playing times, ISO media boxes, Ogg
// pages and Vorbis comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/context.h"
#include "core/entry.h"

// --- Reads --------------------------------------------------------------------

// The largest read into the buffer at offset 0.
constexpr size_t mediaWindow = 4000;

// Reads up to count bytes (at most mediaWindow) at file offset pos into
// the buffer at 0; returns the bytes delivered, 0 when pos lies at or past the end.
size_t loadBuffer(AnalysisContext& ctx, uint64_t pos, size_t count);

// --- Texts ----------------------------------------------------------------------

// UTF-16 text that starts with its byte-order mark (little-endian without
// one) in the code page, as file_window.h converts the other encodings.
std::string utf16TextWithBom(std::string_view bytes);

// --- Entries ----------------------------------------------------------------------

// The duration field for a playing time: minus tenths of a second up to
// 3276.7 s, whole seconds beyond (at most 32767), 0 for no time.
int16_t mediaDuration(double seconds);

// Starts a sound entry (kind sound or music) with tag, no title, no count, no time.
void startMediaSound(FileEntry& e, uint8_t kind, std::string_view tag);
// A width or height for the listing's 16-bit fields: today's pictures may
// pass 65535, the most those hold.
uint16_t clampedSize(uint64_t v);

// Starts a picture or video entry: initImageEntry, kind and tag, all sizes 0.
void startMediaPicture(AnalysisContext& ctx, uint8_t kind, std::string_view tag);

// --- ISO media boxes (MP4, M4A, 3GP, HEIF, AVIF) ------------------------------------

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

// --- Ogg pages -----------------------------------------------------------------------

constexpr size_t oggPageHeader = 27;

struct OggPage {
    uint64_t start = 0;
    uint64_t granule = 0;
    uint32_t serial = 0;
    size_t headerLength = 0;  // 27 bytes and the segment table
    uint64_t bodyLength = 0;
    size_t bodyRead = 0;      // the body bytes in the buffer after the header
};

// The page whose header starts at pos in the file, read into the buffer with
// as much of its body as the window holds.
bool oggPageAt(AnalysisContext& ctx, uint64_t pos, OggPage& page);
// The granule position of the last page of the stream with this serial that
// lies in the file's last 64 KiB; false when none is found.
bool lastOggGranule(AnalysisContext& ctx, uint32_t serial, uint64_t& granule);

// The TITLE of Vorbis comments (little-endian lengths: vendor, count, then
// KEY=value texts) held in the buffer from offset `at` to `end`.
std::string vorbisCommentTitle(const AnalysisContext& ctx, size_t at, size_t end);
