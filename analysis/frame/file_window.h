// Blocks of the analysed file held in memory, read through bounded readers,
// and the texts and entries that the analysers fill from them.
//
// A window is a copy of some bytes of the file: every reader checks its
// offset against the bytes held (by subtraction), and a byte outside reads as
// zero, so no offset taken from a file reaches memory beyond the window.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "analysis/frame/context.h"
#include "core/entry.h"

class FileWindow {
public:
    uint64_t start = 0;  // file offset of the first byte held

    FileWindow() = default;
    // A window of its own holding a copy of bytes that start at a file offset.
    static FileWindow copyOf(uint64_t at, std::span<const uint8_t> bytes);

    size_t size() const { return size_; }
    // What the file delivered there.
    std::span<const uint8_t> bytes() const { return {held_.get(), size_}; }
    // The same bytes as characters.
    std::string_view view() const { return {reinterpret_cast<const char*>(held_.get()), size_}; }
    // True when the n bytes at offset are all held.
    bool holds(size_t offset, size_t n) const { return offset <= size_ && size_ - offset >= n; }
    uint8_t u8(size_t offset) const { return offset < size_ ? held_[offset] : 0; }
    // A number held whole is read in one piece; one cut by the window's end
    // reads its missing bytes as zero.
    uint16_t le16(size_t offset) const { return static_cast<uint16_t>(number(offset, 2, false)); }
    uint32_t le32(size_t offset) const { return static_cast<uint32_t>(number(offset, 4, false)); }
    uint64_t le64(size_t offset) const { return number(offset, 8, false); }
    uint16_t be16(size_t offset) const { return static_cast<uint16_t>(number(offset, 2, true)); }
    uint32_t be32(size_t offset) const { return static_cast<uint32_t>(number(offset, 4, true)); }
    uint64_t be64(size_t offset) const { return number(offset, 8, true); }
    // True when the bytes at offset spell text.
    bool matches(size_t offset, std::string_view text) const;
    // The bytes at offset up to the first zero byte, at most maxLength of them.
    std::string text(size_t offset, size_t maxLength) const;
    // Exactly length bytes at offset, cut at the window's end.
    std::string slice(size_t offset, size_t length) const;
    // The same bytes as a window of their own.
    FileWindow part(size_t offset, size_t length) const;
    // A base-128 number at offset: seven bits a byte, the low group first, the
    // high bit set on every byte but the last. Moves offset past it; ok becomes
    // false when it runs past the window or beyond maxBytes.
    uint64_t base128(size_t& offset, bool& ok, size_t maxBytes = 10) const;
    // Offset of the first occurrence of needle at or after from; npos when none.
    size_t find(std::string_view needle, size_t from = 0) const;

private:
    friend FileWindow readWindow(AnalysisContext& ctx, uint64_t offset, size_t count);
    // Made without zeroing: a window is read or copied into as soon as it is made.
    FileWindow(uint64_t at, size_t count)
        : start(at), held_(std::make_unique_for_overwrite<uint8_t[]>(count)), size_(count) {}

    uint64_t number(size_t offset, size_t bytes, bool bigEndian) const {
        uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (holds(offset, bytes)) {
                std::memcpy(&value, held_.get() + offset, bytes);
                return bigEndian ? __builtin_bswap64(value) >> (64 - 8 * bytes) : value;
            }
        }
        for (size_t k = 0; k < bytes; ++k) value |= static_cast<uint64_t>(u8(offset + (bigEndian ? bytes - 1 - k : k))) << (8 * k);
        return value;
    }

    std::unique_ptr<uint8_t[]> held_;
    size_t size_ = 0;
};

// The largest block any analyser reads at once (a window at a
// file's end included).
constexpr size_t windowMax = 64 * 1024;

// Up to count bytes (at most windowMax) at a file offset; fewer at the file's end.
FileWindow readWindow(AnalysisContext& ctx, uint64_t offset, size_t count);
// The file's first bytes, as the frame read them (at most 256).
FileWindow headerWindow(AnalysisContext& ctx);
// The last count bytes of the file (at most windowMax).
FileWindow tailWindow(AnalysisContext& ctx, size_t count);

// --- Texts from files -----------------------------------------------------------

// Unicode text in the code page, as names are converted: each character the
// code page lacks, and each invalid sequence, becomes "?". At most maxChars
// characters are converted.
std::string utf8ToDosText(std::string_view utf8, size_t maxChars = descriptionMax);
std::string utf16ToDosText(std::string_view bytes, bool bigEndian, size_t maxChars = descriptionMax);
// Latin-1 text (each byte one character) in the code page.
std::string latin1ToDosText(std::string_view latin1, size_t maxChars = descriptionMax);
// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// A text with its surrounding blanks and line breaks removed and runs of
// white space inside it made one blank.
std::string collapseBlanks(std::string_view text);
// The value of the first <tag ...>value</tag> element of XML text (a prefix
// such as "dc:" is part of the tag), with the five predefined entities and
// numeric references resolved to UTF-8; empty when there is none.
std::string xmlElementText(std::string_view xml, std::string_view tag);

// --- Entries ------------------------------------------------------------------

// True when no earlier analyser recognised the file: rows that share an
// extension leave a recognised file to the first that named it.
bool entryUnclaimed(const AnalysisContext& ctx);
// Archive entry: kind 24, tag, member count, ratio and method.
void setArchiveEntry(FileEntry& entry, const std::string& tag, uint64_t members, uint64_t original, uint64_t packed,
                     const std::string& method);
// An entry of the text, program or font kind with a description, cleaned to the listing's width.
void setDescribedEntry(AnalysisContext& ctx, uint8_t kind, const std::string& tag, const std::string& description);
// The ratio in percent of packed against original bytes, rounded, at least
// lowestRatio; 0 without an original size.
constexpr int32_t lowestRatio = -99;
int32_t percentSaved(uint64_t original, uint64_t packed);
// A member count for the 32-bit field: larger counts stand at its largest value.
uint32_t memberCount(uint64_t count);
// A byte count in at most five characters: 1234, 12K, 1234K, 12M, 12G.
std::string shortSize(uint64_t bytes);
