// Ogg pages: a 27-byte header with the granule position and the stream's
// serial number, a segment table, then the body; and the Vorbis comments
// that Vorbis, Opus, FLAC and Theora streams carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/context.h"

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
// KEY=value texts in UTF-8) held in the buffer from offset `at` to `end`, or
// in a packet: the value as it is written.
std::string vorbisCommentTitle(const AnalysisContext& ctx, size_t at, size_t end);
std::string vorbisCommentTitle(std::string_view packet);

// The packet that starts the page at pos, reassembled from the pages of the
// stream it spans, at most 64 KiB of it from at most 64 pages.
std::string oggPacketAt(AnalysisContext& ctx, uint64_t pos, uint32_t serial);
