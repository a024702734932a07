// RIFF and IFF chunks (WAVE, AVI, AIFF, 8SVX ...): a four-character id, a
// 32-bit size (little-endian in RIFF, big-endian in IFF) counting the data
// after these 8 bytes, then the data, padded to an even length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/context.h"

constexpr size_t chunkHeader = 8;
// A size that a writer which could not seek back left: the chunk runs to
// the end of what holds it (ffmpeg writing into a pipe, RF64).
constexpr uint32_t chunkSizeUnknown = 0xFFFFFFFF;

struct Chunk {
    uint64_t start = 0;  // the chunk header
    uint64_t body = 0;   // its data
    uint64_t size = 0;   // the data's length, cut at the end of what holds it
    uint32_t statedSize = 0;
    char id[4] = {};
    bool is(std::string_view name) const { return name.size() == 4 && std::string_view(id, 4) == name; }
};

// The chunks from `from` up to `limit` (the end of their list or form, never
// past the file's end). Each step reads the chunk header and up to `read`
// bytes after it into the buffer at 0; the walk ends at the limit, after a
// fixed number of chunks, and when a read delivers no whole header.
class ChunkWalk {
public:
    ChunkWalk(AnalysisContext& ctx, uint64_t from, uint64_t limit, bool bigEndian, size_t read = headerReadSize);
    bool next(Chunk& chunk);
    // Sets where the next chunk starts, for a size that the format states
    // elsewhere (RF64's ds64); never at or before the chunk given last.
    void resumeAt(uint64_t pos);

private:
    AnalysisContext& ctx_;
    uint64_t pos_;
    uint64_t limit_;
    bool bigEndian_;
    size_t read_;
    uint64_t last_ = 0;  // the start of the chunk given last
    int steps_ = 0;
};

// The end of a RIFF or IFF form whose size field is at offset 4 of the
// buffer: the stated end, or the end of the file when the size is unknown
// or the file is cut short.
uint64_t formEnd(const AnalysisContext& ctx, bool bigEndian);

// The joined INAM texts of a LIST chunk of type INFO (reads into the buffer).
std::string riffInfoTitle(AnalysisContext& ctx, const Chunk& list);
