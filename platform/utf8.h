// UTF-8 sequences in text of any origin (host names, titles): the one rule
// by which the console and the listing step through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the UTF-8 sequence at text[i], or 1 for a byte that starts
// none (an ASCII byte, or a stray byte of another character set).
inline size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    if (length == 1 || text.size() - i < length) return 1;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 1;
    return length;
}
