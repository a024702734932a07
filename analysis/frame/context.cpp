// The analysis context and the helpers every analyser shares. All reads of
// the buffer are bounded here.
#include "analysis/frame/context.h"

#include <algorithm>
#include <cstring>

#include "console/national.h"
#include "core/options.h"
#include "platform/dos.h"

// The map starts as zeros and stays so when no number matches. A match copies map.size() = 128
// bytes, so each table must have at least that many.
HighCharMap highCharMapOf(uint16_t codePage) {
    HighCharMap map{};
    for (int k = 0; k < codePageCount; ++k)
        if (codePageNumbers[k] == codePage) std::memcpy(map.data(), CodePageTables[k], map.size());
    return map;
}

// The flag for names without types comes from the host, not from the command line; the map is
// copied into the result.
AnalysisOptions programAnalysisOptions(const Options& options, const HighCharMap& highChars) {
    AnalysisOptions analysis;
    analysis.extraTests = options.extraTests;
    analysis.wideOutput = options.wideOutput;
    analysis.traceOutput = options.traceOutput;
    analysis.typesWithoutExtensions = hostNamesOmitTypes();
    analysis.highChars = highChars;
    return analysis;
}

// Entry, options and file are kept as references and must outlive the context. buffer_ is left
// unset on purpose: with held_ at 0 no reader touches it.
AnalysisContext::AnalysisContext(FileEntry& fileEntry, AnalysisFile& file, const AnalysisOptions& analysisOptions)
    : entry(fileEntry), options(analysisOptions), file_(file) {}

// Only ever grows what is held: from held_ = 256, an end of 1000 zeroes bytes 256 to 999. The
// caller must keep end within headerBufSize.
void AnalysisContext::holdUpTo(size_t end) {
    if (end <= held_) return;
    std::memset(buffer_ + held_, 0, end - held_);
    held_ = end;
}

void AnalysisContext::zeroRange(size_t from, size_t to) {
    // A range that reaches the end of what is held need only move that end back.
    if (to >= held_) held_ = std::min(held_, from);
    else std::memset(buffer_ + from, 0, to - from);
}

// lastIndex is inclusive: 3 compares four bytes, and other must supply them all. Zeros in other
// also match past the end of the held bytes.
bool AnalysisContext::bytesEqual(size_t offset, const void* other, size_t lastIndex) const {
    const auto* b = static_cast<const uint8_t*>(other);
    for (size_t k = 0; k <= lastIndex; ++k)
        if (heldByte(offset, k) != b[k]) return false;
    return true;
}

bool AnalysisContext::matches(size_t offset, std::string_view text) const {
    for (size_t k = 0; k < text.size(); ++k)
        if (heldByte(offset, k) != static_cast<uint8_t>(text[k])) return false;
    return true;
}

std::string AnalysisContext::text(size_t offset, size_t maxLength) const {
    // Past what is held every byte is zero: the text ends there at the latest.
    const std::string_view held = heldBytes(offset, maxLength);
    // Without a zero byte find gives npos, and substr then keeps the whole view.
    return std::string(held.substr(0, held.find('\0')));
}

std::string AnalysisContext::slice(size_t offset, size_t length) const {
    if (offset >= headerBufSize) return {};
    // Compared by subtraction, since offset + length could wrap. Offset 4100 with length 100 is
    // cut to 12.
    if (length > headerBufSize - offset) length = headerBufSize - offset;
    std::string out(length, '\0');
    if (offset < held_) std::memcpy(out.data(), buffer_ + offset, std::min(length, held_ - offset));
    return out;
}

// The view points into buffer_, so a later read or write of the buffer can change what it shows;
// copy it to keep it.
std::string_view AnalysisContext::heldBytes(size_t offset, size_t maxLength) const {
    if (offset >= held_) return {};
    return {reinterpret_cast<const char*>(buffer_ + offset), std::min(maxLength, held_ - offset)};
}

void AnalysisContext::putByte(size_t offset, uint8_t value) {
    if (offset >= headerBufSize) return;
    // Must come before the store: it zeroes the gap up to offset, and doing it afterwards would
    // wipe the new byte.
    holdUpTo(offset + 1);
    buffer_[offset] = value;
}

void AnalysisContext::clearFrom(size_t offset) { held_ = std::min(held_, offset); }

void AnalysisContext::seek(uint64_t offset) { file_.seek(offset); }

size_t AnalysisContext::readIntoBuffer(size_t bufOffset, size_t count) {
    if (bufOffset >= headerBufSize) return 0;
    if (count > headerBufSize - bufOffset) count = headerBufSize - bufOffset;
    // A read that starts beyond held_ would leave unwritten bytes before it, so the gap is zeroed
    // first.
    holdUpTo(bufOffset);
    const size_t got = deliver(buffer_ + bufOffset, count);
    held_ = std::max(held_, bufOffset + got);
    // Clears the part asked for but not delivered. With held_ = 1000, a read of 512 at 0 that
    // yields 100 zeroes bytes 100 to 511 and keeps 512 to 999; with held_ = 256 it only moves
    // held_ back to 100.
    zeroRange(bufOffset + got, bufOffset + count);
    return got;
}

size_t AnalysisContext::readAt(uint64_t offset, size_t bufOffset, size_t count) {
    // Done even when no read follows, so the file position is the same on both paths.
    seek(offset);
    // Nothing lies at or past the end: no read is spent on it, the range reads as zero.
    if (offset < fileSize()) return readIntoBuffer(bufOffset, count);
    if (bufOffset < headerBufSize) zeroRange(bufOffset, bufOffset + std::min(count, headerBufSize - bufOffset));
    return 0;
}

size_t AnalysisContext::deliver(uint8_t* dst, size_t count) {
    // After Ctrl-C no read is made: the analysis ends at once, however its
    // walks test what they read, and no analyser needs a check of its own.
    if (breakRequested()) throw AnalysisInterrupted{};
    return file_.read(dst, count);
}

size_t AnalysisContext::readBytes(uint8_t* dst, size_t count) {
    const size_t got = deliver(dst, count);
    // Relies on deliver returning no more than count; otherwise the subtraction would wrap.
    std::memset(dst + got, 0, count - got);
    return got;
}

uint64_t AnalysisContext::fileSize() const { return file_.size(); }

void AnalysisContext::noteIoError() { file_.ioErrorPending = true; }

size_t AnalysisContext::descriptionWidth() const { return options.wideOutput ? 32 : 20; }

std::string AnalysisContext::cleanDescription(const std::string& text) const {
    return ::cleanDescription(text, options.wideOutput);
}

std::string AnalysisContext::mapHighChars(const std::string& text) const {
    std::string out = text;
    for (char& c : out) {
        // char may be signed, so the byte is made unsigned before it is compared and used as an
        // index: E9h takes entry 69h.
        const auto u = static_cast<uint8_t>(c);
        if (u >= 0x80) c = static_cast<char>(options.highChars[u - 0x80]);
    }
    return out;
}

void AnalysisContext::initImageEntry() {
    entry.kind = kindPicture;
    setImageMark(entry, "  ");
    setCompression(entry, "   ");
    entry.colourCount = 0;
    // Clears a depth left from before, as setColoursFromBits does on its own behalf.
    entry.deepBits = 0;
}

// 8 bits give colours = 256; 24 give colours = 0 and colourCount = 16777216; 32 give colours = 0
// and deepBits = 32. colourCount is written in the middle case only, so it should be zeroed
// beforehand, as initImageEntry does.
void AnalysisContext::setColoursFromBits(uint32_t bits) {
    entry.colours = powerOfTwo16(bits);
    entry.deepBits = 0;
    // From 2^30 on the count would fill its ten columns and run into the
    // colours before it: the depth itself is shown.
    constexpr uint32_t deepest = 255;
    // deepBits is one byte, so a depth of 300 read from a file is stored as 255 instead of
    // wrapping to 44.
    if (bits >= 30) entry.deepBits = static_cast<uint8_t>(bits < deepest ? bits : deepest);
    else if (entry.colours == 0) entry.colourCount = powerOfTwo32(bits);
}

std::string cleanDescription(const std::string& text, bool wide) {
    const size_t width = wide ? 32 : 20;
    std::string t(width, ' ');
    // The smallest of the three limits wins; npos from a text without NUL is never the smallest.
    // The result has exactly width characters, even for an empty text.
    text.copy(t.data(), std::min({text.find('\0'), text.size(), width}));
    return t;
}

// Reverses the four bytes: 11223344h becomes 44332211h.
uint32_t swapLong(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

uint16_t powerOfTwo16(uint32_t n) { return n < 16 ? static_cast<uint16_t>(1u << n) : 0; }

// The test guards the shift, which is undefined from 32 on. For n = 31 the result is the most
// negative int32_t.
int32_t powerOfTwo32(uint32_t n) { return n < 32 ? static_cast<int32_t>(1u << n) : 0; }

// Fills exactly three characters, with blanks after a short text, and drops the rest of a longer
// one; no terminator is written.
void setCompression(FileEntry& entry, std::string_view text) {
    for (size_t k = 0; k < 3; ++k) entry.compression[k] = k < text.size() ? text[k] : ' ';
}

void setImageMark(FileEntry& entry, std::string_view text) {
    for (size_t k = 0; k < 2; ++k) entry.imageMark[k] = k < text.size() ? text[k] : ' ';
}
