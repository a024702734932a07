// EBML elements (Matroska, WebM): an ID of 1 to 4 bytes, a size of 1 to 8
// bytes, then the contents. The leading zero bits of each field's first byte
// count the bytes that follow it; the ID keeps that length marker, the size
// drops it, and a size of all ones means "unknown" (a writer that streamed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/frame/context.h"

struct EbmlElement {
    uint32_t id = 0;
    uint64_t size = 0;  // as stated
    bool unknownSize = false;
    size_t data = 0;  // buffer offset of the contents
    size_t end = 0;   // buffer offset where they end, cut at what holds them
    // Set by a walk of the file: the file offsets of the element's header and of its contents' end, cut alike.
    uint64_t start = 0;
    uint64_t fileEnd = 0;
};

// The element whose header starts at buffer offset `at`, its contents ending
// at `end` at the latest; false when no whole header fits before `end`.
bool ebmlElementAt(const AnalysisContext& ctx, size_t at, size_t end, EbmlElement& element);

// The elements one after another in the buffer from `from` up to `end`: the
// children of an element held in the buffer. At most a fixed number of them.
class EbmlWalk {
public:
    EbmlWalk(const AnalysisContext& ctx, size_t from, size_t end) : ctx_(ctx), at_(from), end_(end) {}
    bool next(EbmlElement& element);

private:
    const AnalysisContext& ctx_;
    size_t at_;
    size_t end_;
    int steps_ = 0;
};

// The elements one after another in the file from `from` up to `limit` (never
// past the file's end). Each step reads the element and up to `read` bytes
// into the buffer at 0 (its offsets are the buffer's); the walk ends at the
// limit, after a fixed number of elements, after an element of unknown size
// (nothing tells where the next one starts) and when a read delivers no
// whole header.
class EbmlFileWalk {
public:
    EbmlFileWalk(AnalysisContext& ctx, uint64_t from, uint64_t limit, size_t read);
    bool next(EbmlElement& element);

private:
    AnalysisContext& ctx_;
    uint64_t pos_;
    uint64_t limit_;
    size_t read_;
    int steps_ = 0;
};

// The contents as an unsigned number (big-endian, up to 8 bytes).
uint64_t ebmlUnsigned(const AnalysisContext& ctx, const EbmlElement& element);
// The contents as a float of 4 or 8 bytes; 0 for any other size.
double ebmlFloat(const AnalysisContext& ctx, const EbmlElement& element);
// The contents as they stand (a string or UTF-8 element).
std::string ebmlText(const AnalysisContext& ctx, const EbmlElement& element);
