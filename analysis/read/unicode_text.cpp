/*
 * Converts Latin-1, UTF-16 and text of unnamed encoding to UTF-8. The Latin-1 and UTF-16 paths
 * work out one code point at a time and encode it through appendUtf8, while unnamed text is kept
 * or converted as a whole. No state is kept between calls.
 */
#include "analysis/read/unicode_text.h"

#include <cstdint>

#include "analysis/frame/file_window.h"
#include "platform/dos.h"

namespace {

constexpr uint32_t byteOrderMark = 0xFEFF;
constexpr uint32_t replacementCharacter = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Surrogates are not checked here, so callers replace them first. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string latin1AsUtf8(std::string_view latin1) {
    std::string out;
    // Without the cast a signed char E9 would widen to FFFFFFE9 instead of E9.
    for (char c : latin1) appendUtf8(out, static_cast<uint8_t>(c));
    return out;
}

std::string utf16AsUtf8(std::string_view bytes, bool bigEndian) {
    const auto unit = [&](size_t at) {
        const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
        return static_cast<uint32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    std::string out;
    // An odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (isHighSurrogate(c) && i + 3 < bytes.size() && isLowSurrogate(unit(i + 2))) {
            // D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex); the low half is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = replacementCharacter;
        }
        // Dropped anywhere in the text, not just at its start.
        if (c != byteOrderMark) appendUtf8(out, c);
    }
    return out;
}

std::string utf16WithBomAsUtf8(std::string_view bytes) {
    const bool bigEndian = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF;
    return utf16AsUtf8(bytes, bigEndian);
}

std::string unnamedEncodingAsUtf8(const std::string& bytes) {
    return isValidUtf8(bytes) ? bytes : codePageTextAsUtf8(bytes);
}
