// The PDF syntax that the document analyser reads: names, numbers,
// references and strings, each read from a text held in memory and bounded
// by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry.h"

// Bytes of a string decoded at most: a whole title of titleMax bytes, even in UTF-16.
constexpr size_t pdfStringMax = 2 * titleMax;

bool isPdfDelimiter(uint8_t c);
bool isDigit(uint8_t c);
// The offset just after a name key such as "/Title" (not a longer name that starts with it).
size_t afterKey(std::string_view text, std::string_view key, size_t from = 0);
size_t skipBlanks(std::string_view text, size_t at);
// A decimal number at `at`; moves at past it.
bool pdfNumber(std::string_view text, size_t& at, uint64_t& value);
// The object number of a reference "N G R" at `at`; 0 when there is none.
uint64_t pdfReferenceAt(std::string_view text, size_t at);
// The object number of a reference "N G R" after a key; 0 when there is none.
uint64_t pdfReference(std::string_view text, std::string_view key, size_t from = 0);
// The number after a key; false when there is none.
bool pdfNumberAfter(std::string_view text, std::string_view key, uint64_t& value);
// A literal "(...)" or hexadecimal "<...>" string at `at`, its escapes resolved.
std::string pdfString(std::string_view text, size_t at);
// A PDF text string in UTF-8: UTF-16 after its byte order mark, UTF-8 after
// its mark, else PDFDocEncoding.
std::string pdfText(const std::string& s);
// The offset of the last `needle` that starts before `before`; npos when none.
// Each position costs a byte compare; only where the needle's last byte
// matches is the whole needle compared.
size_t lastOf(std::string_view text, std::string_view needle, size_t before = std::string_view::npos);
