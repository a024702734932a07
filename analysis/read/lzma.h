// Bounded unpacking of small LZMA and LZMA2 streams (the packed headers of
// 7-Zip archives), through liblzma where the build has it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest size a stream is unpacked to; a larger one is refused, so a
// bomb costs no more than this.
constexpr size_t lzmaUnpackedMax = 1024 * 1024;

enum class LzmaCoder { lzma, lzma2 };

// True when the build can unpack at all (liblzma was found).
bool lzmaDecodingBuilt();

// Unpacks raw `packed` data of the coder, whose properties are those 7-Zip
// stores beside it (five bytes for LZMA, one for LZMA2), into exactly
// `unpackedSize` bytes of `out`. False when the size is beyond
// lzmaUnpackedMax, the data is broken or ends early, or the build has no
// decoder; `out` then holds nothing.
bool unpackLzmaBounded(LzmaCoder coder, std::string_view properties, std::string_view packed, size_t unpackedSize,
                       std::string& out);

// The first bytes, at most outMax (never more than lzmaUnpackedMax), that an
// .xz stream unpacks to: a stream that goes on beyond them is cut there.
// False when none can be unpacked (broken data, no decoder).
bool unpackXzStart(std::string_view packed, size_t outMax, std::string& out);
