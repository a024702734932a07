// Bounded decoding of Brotli streams (WOFF2 font tables), where the build
// has libbrotli.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Decoded bytes that a stream may produce before its decoding is given up:
// a bomb, or a table far into a large font, costs no more than this.
constexpr size_t brotliDecodedMax = 2 * 1024 * 1024;

// Reads packed bytes at an offset of the stream into dst, at most n; returns how many.
using PackedReader = std::function<size_t(uint64_t offset, uint8_t* dst, size_t n)>;

// Decodes the stream that `read` delivers (packedSize bytes) and keeps the
// decoded bytes from..from+length in `out` (at most 64 KiB of them). False
// when the stream is broken, ends early, would pass brotliDecodedMax before
// those bytes, or the build has no Brotli decoder.
bool brotliSlice(const PackedReader& read, uint64_t packedSize, uint64_t from, size_t length, std::string& out);
