// Pieces of the executable analyser that the other program-file analysers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The devices of a DOS device-driver chain starting at file offset base, one
// 9-character entry each ("CON     |", "02 Drive|"); empty unless the chain
// ends on a last header of FFFFh:FFFFh. Overwrites the first 32 bytes of headerBuf.
std::string readDriverChain(uint32_t base);

// The low bytes of the 32 characters of the FileDescription value in the
// version information within the first 1536 bytes of headerBuf; empty when
// there is none.
std::string findFileDescription();

// The length-prefixed text at a headerBuf offset (a length byte, then up to
// 255 characters).
std::string lengthPrefixedAt(size_t offset);

// Reads count bytes from a file offset into headerBuf at bufOffset; the
// bytes beyond the end of the file read as zero, so that no text comes from
// what an earlier read left in the buffer.
void readZeroFilled(uint64_t offset, size_t bufOffset, size_t count);
