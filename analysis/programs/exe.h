// Pieces of the executable analyser that the other program-file analysers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/frame/context.h"

// The devices of a DOS device-driver chain starting at file offset base, one
// 9-character entry each ("CON     |", "02 Drive|"); empty unless the chain
// ends on a last header of FFFFh:FFFFh. Overwrites the first 32 bytes of the buffer.
std::string readDriverChain(AnalysisContext& ctx, uint32_t base);

// The low bytes of the 32 characters of the FileDescription value in the
// version information within the first 1536 bytes of the buffer; empty when
// there is none.
std::string findFileDescription(AnalysisContext& ctx);

// The length-prefixed text at a buffer offset (a length byte, then up to
// 255 characters).
std::string lengthPrefixedAt(const AnalysisContext& ctx, size_t offset);
