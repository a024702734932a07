// ID3 tags of MPEG audio and FLAC files: ID3v2 at the start (versions 2.2
// to 2.4) and ID3v1 in the last 128 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/frame/context.h"

struct Id3Tag {
    uint64_t start = 0;
    uint8_t version = 0;
    uint8_t flags = 0;
    uint64_t bodyEnd = 0;  // end of the frames
    uint64_t end = 0;      // end of the tag, footer included
};

constexpr uint64_t id3v1Length = 128;

// The tag header in the buffer at 0, read from file offset start.
bool id3TagHere(const AnalysisContext& ctx, uint64_t start, Id3Tag& tag);
// The title frame's text (TIT2, TT2 in version 2.2) in UTF-8.
std::string id3Title(AnalysisContext& ctx, const Id3Tag& tag);
// The title of an ID3v1 tag at the end of a file of `size` bytes, in UTF-8;
// false when there is none.
bool id3v1At(AnalysisContext& ctx, uint64_t size, std::string& title);
