// Helpers shared by every analyser. All reads of headerBuf are bounded here.
#include "analysis/frame.h"

#include <cstring>

#include "core/options.h"

// Decodes numbers and text from one global buffer filled from the current file, and sets fields of
// the current entry. A caller seeks, reads into headerBuf and then decodes, so a value needed
// later must be taken before another read overwrites it. The decoders are bounded by the buffer's
// size, not by the count last read; beyond the buffer a byte counts as zero. While analysisFile is
// null, seeks do nothing and reads give 0.
uint8_t headerBuf[headerBufSize];
AnalysisFile* analysisFile = nullptr;

namespace {

// Byte k of a field at offset; compared by subtraction so that no offset
// taken from a file can wrap around.
uint8_t fieldByte(size_t offset, size_t k) {
    // At the buffer's last byte headerBufSize - offset is 1, so k = 0 is read and k = 1 gives 0.
    if (offset >= headerBufSize || headerBufSize - offset <= k) return 0;
    return headerBuf[offset + k];
}

}  // namespace

uint8_t byteAt(size_t offset) { return fieldByte(offset, 0); }

uint16_t wordAt(size_t offset) { return static_cast<uint16_t>(fieldByte(offset, 0) | fieldByte(offset, 1) << 8); }

uint16_t bigEndianWordAt(size_t offset) {
    return static_cast<uint16_t>(fieldByte(offset, 0) << 8 | fieldByte(offset, 1));
}

uint32_t dwordAt(size_t offset) {
    // The casts keep a byte shifted by 24 out of int's sign bit; bytes 78 56 34 12 give
    // 0x12345678.
    return fieldByte(offset, 0) | static_cast<uint32_t>(fieldByte(offset, 1)) << 8 |
           static_cast<uint32_t>(fieldByte(offset, 2)) << 16 | static_cast<uint32_t>(fieldByte(offset, 3)) << 24;
}

uint32_t bigEndianDwordAt(size_t offset) { return swapLong(dwordAt(offset)); }

uint32_t swapLong(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

uint32_t readLE24(size_t offset) { return dwordAt(offset) & 0xFFFFFF; }

// lastIndex is inclusive: 3 compares four bytes, and other must hold that many.
bool bytesEqual(size_t offset, const void* other, size_t lastIndex) {
    const auto* b = static_cast<const uint8_t*>(other);
    for (size_t k = 0; k <= lastIndex; ++k)
        if (fieldByte(offset, k) != b[k]) return false;
    return true;
}

bool matchesText(size_t offset, std::string_view text) {
    for (size_t k = 0; k < text.size(); ++k)
        if (fieldByte(offset, k) != static_cast<uint8_t>(text[k])) return false;
    return true;
}

std::string textAt(size_t offset, size_t maxLength) {
    std::string out;
    if (offset >= headerBufSize) return out;
    size_t avail = headerBufSize - offset;
    if (maxLength > avail) maxLength = avail;
    for (size_t k = 0; k < maxLength && headerBuf[offset + k] != 0; ++k)
        out.push_back(static_cast<char>(headerBuf[offset + k]));
    return out;
}

// Unlike textAt, this keeps zero bytes.
std::string bytesAt(size_t offset, size_t length) {
    if (offset >= headerBufSize) return {};
    size_t avail = headerBufSize - offset;
    if (length > avail) length = avail;
    return std::string(reinterpret_cast<const char*>(headerBuf + offset), length);
}

void seekFile(uint64_t offset) {
    if (analysisFile) analysisFile->seek(offset);
}

size_t readIntoBuffer(size_t bufOffset, size_t count) {
    if (!analysisFile || bufOffset >= headerBufSize) return 0;
    if (count > headerBufSize - bufOffset) count = headerBufSize - bufOffset;
    return analysisFile->read(headerBuf + bufOffset, count);
}

uint64_t fileSize() { return analysisFile ? analysisFile->size() : 0; }

size_t descriptionWidth() { return wideOutput ? 32 : 20; }

// Text is cut at its first zero byte before padding: in the narrow listing "Song" becomes 4
// characters and 16 spaces.
std::string cleanDescription(const std::string& text) {
    std::string t = text.substr(0, 32);
    size_t p = t.find('\0');
    if (p == std::string::npos) p = t.size();
    if (!wideOutput && p > 20) p = 20;
    t.resize(p);
    t.resize(descriptionWidth(), ' ');
    return t;
}

// Each step reads over the start of headerBuf, so callers must take what they need from it first.
// A listSize of 0x80000000 or more turns negative and gives an empty title.
std::string readRiffTitle(uint32_t listStart, uint32_t listSize) {
    constexpr size_t titleMax = 255;
    std::string title;
    int64_t offset = 12;
    while (offset < static_cast<int32_t>(listSize)) {
        seekFile(static_cast<uint64_t>(listStart) + static_cast<uint64_t>(offset));
        size_t got = readIntoBuffer(0, headerReadSize);
        if (got < 8) break;  // past the end of the file: no sub-chunk header is left to read
        if (matchesText(0, "INAM")) {
            // The title ends at its zero byte or at the end of the bytes read.
            for (size_t k = 8; k < got && headerBuf[k] != 0 && title.size() < titleMax; ++k)
                title.push_back(static_cast<char>(headerBuf[k]));
        }
        // The signed size is added in 64 bits, so the sum cannot overflow: size 10 at offset 12
        // leads to 30.
        int64_t next = offset + 8 + static_cast<int32_t>(dwordAt(4));
        if (next <= offset) break;  // a size of -8 or less would not move the walk forward
        offset = next;
    }
    return title;
}

void initImageEntry() {
    FileEntry& e = currentEntry();
    e.kind = kindPicture;
    setImageMark(e, "  ");
    setCompression(e, "   ");
    e.colourCount = 0;
}

uint16_t powerOfTwo16(uint32_t n) { return n < 16 ? static_cast<uint16_t>(1u << n) : 0; }

int32_t powerOfTwo32(uint32_t n) { return n < 32 ? static_cast<int32_t>(1u << n) : 0; }

void setColoursFromBits(uint32_t bits) {
    FileEntry& e = currentEntry();
    e.colours = powerOfTwo16(bits);
    // 8 bits give colours 256; 16 bits do not fit, so colours is 0 and colourCount takes 65536.
    // Otherwise colourCount keeps its value, such as the 0 from initImageEntry.
    if (e.colours == 0) e.colourCount = powerOfTwo32(bits);
}

void setCompression(FileEntry& entry, std::string_view text) {
    // Short text is padded with spaces; no terminating zero is written.
    for (size_t k = 0; k < 3; ++k) entry.compression[k] = k < text.size() ? text[k] : ' ';
}

void setImageMark(FileEntry& entry, std::string_view text) {
    for (size_t k = 0; k < 2; ++k) entry.imageMark[k] = k < text.size() ? text[k] : ' ';
}
