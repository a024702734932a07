// The analysis frame: opens each listed file, reads its first 256 bytes into
// headerBuf and calls the analysers its extension names. Also the helpers
// every analyser shares.
//
// Every access to headerBuf goes through the helpers below: a byte outside
// the buffer reads as zero, so an offset taken from a file can never reach
// memory beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry.h"
#include "platform/analysis_file.h"

constexpr size_t headerBufSize = 4112;
constexpr size_t headerReadSize = 256;
extern uint8_t headerBuf[headerBufSize];

// The file being analysed; open only while the analysers run.
extern AnalysisFile* analysisFile;

// --- The frame ----------------------------------------------------------------

// The extension of an entry name: up to 3 characters after the first point,
// empty when there is no point or the name starts with one.
std::string entryExtension(const std::string& name);

// Analyses the current entry (opens listDir + name through the platform).
void analyseFile();

// Analyses the current entry from the file the search opened for it
// (nullptr: it could not be opened), closes it and writes the /XT trace line.
void analyseFoundFile(AnalysisFile* file);

// True when an analyser reads files of an extension, so that without /XX a
// file of any other extension need not be opened at all.
bool extensionAnalysed(const std::string& ext);

// Runs the analysers on an open file for the current entry: the header read,
// the dispatch table, the /XX pass. The caller traces, opens and closes.
void analyseOpenFile(AnalysisFile& file);

// Every extension the dispatch table names, in table order (for the fuzzer).
std::vector<std::string> dispatchExtensions();

// The dispatch rows (numbered from 1) that fire for an extension, for a file
// that no earlier row recognised or that one did.
std::vector<int> dispatchRows(const std::string& ext, bool recognised);

// --- Byte helpers (bounded by headerBuf; outside bytes read as zero) ---------

uint8_t byteAt(size_t offset);
uint16_t wordAt(size_t offset);
uint16_t bigEndianWordAt(size_t offset);
uint32_t dwordAt(size_t offset);
uint32_t bigEndianDwordAt(size_t offset);
uint32_t swapLong(uint32_t value);
uint32_t readLE24(size_t offset);

// True when bytes 0..lastIndex at offset equal those of `other`.
bool bytesEqual(size_t offset, const void* other, size_t lastIndex);
// True when the bytes at offset spell text (true for an empty text).
bool matchesText(size_t offset, std::string_view text);

// The bytes at offset up to the first zero byte, at most maxLength of them,
// never beyond the buffer.
std::string textAt(size_t offset, size_t maxLength);
// Exactly `length` bytes at offset (zero bytes included), cut at the buffer's end.
std::string bytesAt(size_t offset, size_t length);

// --- File helpers -------------------------------------------------------------

// Positions analysisFile at an absolute offset.
void seekFile(uint64_t offset);
// Reads up to count bytes from the current position into headerBuf at
// bufOffset, never beyond the buffer's end; returns the bytes delivered.
size_t readIntoBuffer(size_t bufOffset, size_t count);
// Size of analysisFile in bytes.
uint64_t fileSize();

// --- Shared analyser helpers -----------------------------------------------

// Description width of the listing: 32 with wideOutput, else 20.
size_t descriptionWidth();
// A description cut at its first NUL and to the width, padded with blanks.
std::string cleanDescription(const std::string& text);
// The joined INAM texts of a RIFF LIST INFO chunk (reads into headerBuf).
std::string readRiffTitle(uint32_t listStart, uint32_t listSize);
// Starts a picture entry: kind 4, blank image mark and compression, colourCount 0.
void initImageEntry();
// 2^n in 16 bits (0 from 16 on) and in 32 bits (0 from 32 on).
uint16_t powerOfTwo16(uint32_t n);
int32_t powerOfTwo32(uint32_t n);
// The usual colour rule: colours = 2^n in 16 bits, and when that is 0,
// colourCount = 2^n in 32 bits.
void setColoursFromBits(uint32_t bits);

void setCompression(FileEntry& entry, std::string_view text);
void setImageMark(FileEntry& entry, std::string_view text);
