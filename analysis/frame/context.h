// What one file's analysis reads and writes: its header buffer, its open
// file, the entry being filled and the options the analysers follow. Every
// analyser takes the context of its file and keeps nothing anywhere else, so
// two files never see each other's bytes and can be analysed side by side.
//
// Every access to the buffer goes through the readers below: a byte outside
// the buffer reads as zero, so an offset taken from a file can never reach
// memory beyond it. The buffer holds this file's bytes up to the furthest
// byte its reads and writes reached; every byte past that reads as zero, so
// nothing of another file is ever seen and a fresh context costs no zeroing.
#pragma once

#include <array>
#include <cstddef>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry.h"
#include "platform/analysis_file.h"

constexpr size_t headerBufSize = 4112;
constexpr size_t headerReadSize = 256;

// Windows (1252) characters 80h..FFh as the DOS code page shows them; all
// zero for a code page without a table.
using HighCharMap = std::array<uint8_t, 128>;
HighCharMap highCharMapOf(uint16_t codePage);

struct AnalysisOptions {
    bool extraTests = false;   // /XX: programs and text tried on unrecognised files
    bool wideOutput = false;   // /XF, /XW or a wide screen: descriptions of 32 characters
    bool traceOutput = false;  // /XT: the frame writes a trace line for each file
    // A file that no extension row names is tried against the strong
    // signatures: on hosts whose names carry no type (POSIX), not on DOS.
    bool typesWithoutExtensions = false;
    HighCharMap highChars = highCharMapOf(437);
};

struct Options;
// The options as the command line and the start-up code page set them.
AnalysisOptions programAnalysisOptions(const Options& options, const HighCharMap& highChars);

// Thrown by the file's reads once Ctrl-C is pressed, and caught by the frame
// around the analysers: every walk ends at its next read.
struct AnalysisInterrupted {};

class AnalysisContext {
public:
    // The buffer starts reading as zero throughout.
    AnalysisContext(FileEntry& entry, AnalysisFile& file, const AnalysisOptions& options);
    AnalysisContext(const AnalysisContext&) = delete;
    AnalysisContext& operator=(const AnalysisContext&) = delete;

    FileEntry& entry;
    const AnalysisOptions& options;

    // --- Buffer readers (outside bytes read as zero) --------------------------
    // Named and bounded as a FileWindow's readers are, so that an analyser
    // reads its header and a window of the file alike.
    uint8_t u8(size_t offset) const;
    uint16_t le16(size_t offset) const;
    uint16_t be16(size_t offset) const;
    uint32_t le32(size_t offset) const;
    uint32_t be32(size_t offset) const;
    uint32_t le24(size_t offset) const;
    // True when bytes 0..lastIndex at offset equal those of `other`.
    bool bytesEqual(size_t offset, const void* other, size_t lastIndex) const;
    // True when the bytes at offset spell text (true for an empty text).
    bool matches(size_t offset, std::string_view text) const;
    // The bytes at offset up to the first zero byte, at most maxLength of them,
    // never beyond the buffer.
    std::string text(size_t offset, size_t maxLength) const;
    // Exactly `length` bytes at offset (zero bytes included), cut at the buffer's end.
    std::string slice(size_t offset, size_t length) const;
    // The bytes at offset that this file's reads and writes put into the
    // buffer, at most maxLength of them; every byte past them reads as zero.
    std::string_view heldBytes(size_t offset, size_t maxLength) const;
    // Overwrites a byte of the buffer; an offset outside it is ignored.
    void putByte(size_t offset, uint8_t value);
    // Zeroes the buffer from offset to its end, so that nothing past what the
    // last read delivered is taken from earlier reads of the file.
    void clearFrom(size_t offset);

    // --- The file ----------------------------------------------------------------
    // Positions the file at an absolute offset.
    void seek(uint64_t offset);
    // Reads up to count bytes from the current position into the buffer at
    // bufOffset, never beyond the buffer's end; what the file does not
    // deliver reads as zero. Returns the bytes delivered; once Ctrl-C is
    // pressed it throws AnalysisInterrupted instead.
    size_t readIntoBuffer(size_t bufOffset, size_t count);
    // seek, then readIntoBuffer.
    size_t readAt(uint64_t offset, size_t bufOffset, size_t count);
    // Reads up to count bytes from the current position into memory of the
    // analyser's own, zero-filling what the file does not deliver.
    size_t readBytes(uint8_t* dst, size_t count);
    uint64_t fileSize() const;
    // Marks an I/O error, shown by the /XT trace.
    void noteIoError();

    // --- Shared analyser helpers -------------------------------------------------
    // Description width of the listing: 32 with wideOutput, else 20.
    size_t descriptionWidth() const;
    // A description cut at its first NUL and to the width, padded with blanks.
    std::string cleanDescription(const std::string& text) const;
    // A Windows text in the DOS code page.
    std::string mapHighChars(const std::string& text) const;
    // Starts a picture entry: kind 4, blank image mark and compression, colourCount 0.
    void initImageEntry();
    // The usual colour rule: colours = 2^n in 16 bits, and when that is 0,
    // colourCount = 2^n in 32 bits; from 30 bits on, deepBits = n instead.
    void setColoursFromBits(uint32_t bits);

private:
    // Reads from the file; throws AnalysisInterrupted once a break is requested.
    size_t deliver(uint8_t* dst, size_t count);
    // Byte k of a field at offset, zero outside what the buffer holds.
    uint8_t heldByte(size_t offset, size_t k) const;
    // Makes the buffer hold at least its first `end` bytes, zeroing those it
    // gains, so that a write at end - 1 leaves no unwritten byte before it.
    void holdUpTo(size_t end);
    // Makes bytes from..to of the buffer read as zero.
    void zeroRange(size_t from, size_t to);

    AnalysisFile& file_;
    // Bytes 0..held_-1 are this file's bytes or zeros; no byte past them is
    // ever read from the buffer, so they need no initial value.
    size_t held_ = 0;
    uint8_t buffer_[headerBufSize];
};

// The readers of single fields are inline: analysers call them for nearly
// every byte they test. Tested by subtraction so that no offset taken from a
// file can wrap around.
inline uint8_t AnalysisContext::heldByte(size_t offset, size_t k) const {
    // held_ never exceeds the buffer; bounding it again lets the compiler see that too.
    const size_t held = held_ < headerBufSize ? held_ : headerBufSize;
    if (offset >= held || held - offset <= k) return 0;
    return buffer_[offset + k];
}

inline uint8_t AnalysisContext::u8(size_t offset) const { return heldByte(offset, 0); }

inline uint16_t AnalysisContext::le16(size_t offset) const {
    return static_cast<uint16_t>(heldByte(offset, 0) | heldByte(offset, 1) << 8);
}

inline uint16_t AnalysisContext::be16(size_t offset) const {
    return static_cast<uint16_t>(heldByte(offset, 0) << 8 | heldByte(offset, 1));
}

inline uint32_t AnalysisContext::le32(size_t offset) const {
    return heldByte(offset, 0) | static_cast<uint32_t>(heldByte(offset, 1)) << 8 |
           static_cast<uint32_t>(heldByte(offset, 2)) << 16 | static_cast<uint32_t>(heldByte(offset, 3)) << 24;
}

inline uint32_t AnalysisContext::be32(size_t offset) const {
    return static_cast<uint32_t>(heldByte(offset, 0)) << 24 | static_cast<uint32_t>(heldByte(offset, 1)) << 16 |
           static_cast<uint32_t>(heldByte(offset, 2)) << 8 | heldByte(offset, 3);
}

inline uint32_t AnalysisContext::le24(size_t offset) const { return le32(offset) & 0xFFFFFF; }

// --- Pure helpers ---------------------------------------------------------------
// A description cut at its first NUL and to 20 characters (32 when wide),
// padded with blanks to that width.
std::string cleanDescription(const std::string& text, bool wide);
uint32_t swapLong(uint32_t value);
// x rounded to the nearest whole number, halves away from zero, as std::round
// gives it; written out so that the program needs no maths library.
inline double roundedHalfAway(double x) {
    constexpr double wholeFrom = 4503599627370496.0;  // 2^52: every double this large is whole
    if (!(x < wholeFrom && x > -wholeFrom)) return x;    // whole already, infinite or not a number
    const double whole = static_cast<double>(static_cast<int64_t>(x));
    const double rest = x - whole;  // exact below 2^52
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}
// x times 2^exponent, as std::ldexp gives it: in steps whose powers of two a
// double holds, so that a result too large becomes infinite and one too small zero.
inline double timesPowerOfTwo(double x, int exponent) {
    constexpr int stepMax = 1000;      // 2^-1000 to 2^1000 are normal doubles
    constexpr int64_t doubleBias = 1023;  // the exponent field of 2^0
    constexpr int fractionBits = 52;
    while (exponent != 0) {
        const int step = exponent > stepMax ? stepMax : exponent < -stepMax ? -stepMax : exponent;
        x *= std::bit_cast<double>(static_cast<uint64_t>(step + doubleBias) << fractionBits);
        exponent -= step;
    }
    return x;
}
// 2^n in 16 bits (0 from 16 on) and in 32 bits (0 from 32 on).
uint16_t powerOfTwo16(uint32_t n);
int32_t powerOfTwo32(uint32_t n);
void setCompression(FileEntry& entry, std::string_view text);
void setImageMark(FileEntry& entry, std::string_view text);
