// Bounded inflation of small deflate streams (office metadata, font tables).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest size any stream is inflated to; a stream that would unpack
// beyond it is refused, so a bomb costs no more than this.
constexpr size_t inflatedMax = 64 * 1024;

// Inflates `packed` (raw deflate data as in ZIP members, or with the two-byte
// zlib header and checksum as in WOFF tables) into `out`, at most outMax bytes
// (never more than inflatedMax). False when the data is broken or would
// unpack beyond the cap; `out` then holds nothing.
bool inflateBounded(std::string_view packed, bool zlibHeader, size_t outMax, std::string& out);

// The first bytes, at most outMax (never more than inflatedMax), that a gzip
// file's deflate data unpacks to (its header is stepped over by zlib): data
// that goes on is cut there. False when none can be unpacked.
bool inflateGzipStart(std::string_view packed, size_t outMax, std::string& out);
