// What the document analysers share when they copy a title from the file's
// first bytes into the description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/frame/context.h"
#include "core/entry.h"

// Appends one character; a full description stays as it is.
inline void appendChar(std::string& description, uint8_t c) {
    if (description.size() < descriptionMax) description.push_back(static_cast<char>(c));
}

// Title copies read only the bytes that the file put into the first 256 bytes of the buffer.
inline size_t headerLimit(AnalysisContext& ctx) {
    const uint64_t size = ctx.fileSize();
    return size < headerReadSize ? static_cast<size_t>(size) : headerReadSize;
}
