// Texts of files in UTF-8, for the catalog: each encoding that a format
// names for its text, converted whole (within the caller's bound).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 bytes of a character (at most U+10FFFF).
void appendUtf8(std::string& out, uint32_t c);
// ISO 8859-1: each byte is the character of that number.
std::string latin1AsUtf8(std::string_view latin1);
// UTF-16 of the byte order given; a lone surrogate becomes U+FFFD and a
// byte order mark is dropped.
std::string utf16AsUtf8(std::string_view bytes, bool bigEndian);
// UTF-16 whose byte order mark says its order (FE FF big-endian), little-endian without one.
std::string utf16WithBomAsUtf8(std::string_view bytes);
// Text of a format that names no encoding (RIFF INFO, IFF NAME, a PostScript
// title): as it is where its bytes are UTF-8, else in the code page, as the
// listing shows it.
std::string unnamedEncodingAsUtf8(const std::string& bytes);
