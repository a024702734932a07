// PDF syntax: names, numbers, references and strings.
#include "analysis/documents/pdf_syntax.h"

#include <algorithm>
#include <cstring>

#include "analysis/frame/file_window.h"
#include "analysis/read/unicode_text.h"

// Picks names, numbers, references and strings out of a PDF text by offset, with no tokeniser and
// no state kept between calls. A lookup by key starts in afterKey, whose result pdfReference and
// pdfNumberAfter hand on to pdfReferenceAt and pdfNumber; npos on that path means the key was not
// found. Decoding a string takes two steps: pdfString yields its raw bytes, and pdfText turns such
// bytes into UTF-8.
bool isPdfDelimiter(uint8_t c) {
    return c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')' || c == '%' ||
           c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The offset just after a name key such as "/Title" (not a longer name that starts with it).
size_t afterKey(std::string_view text, std::string_view key, size_t from) {
    for (size_t at = text.find(key, from); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const size_t end = at + key.size();
        // A key that ends the text counts as found, so the offset returned can equal text.size().
        if (end >= text.size() || isPdfDelimiter(static_cast<uint8_t>(text[end]))) return end;
    }
    return std::string_view::npos;
}

// An offset at or beyond the end comes back unchanged, npos included. Form feed and zero bytes end
// a name but are not skipped here.
size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == '\t'))
        ++at;
    return at;
}

// A decimal number at `at`; moves at past it.
bool pdfNumber(std::string_view text, size_t& at, uint64_t& value) {
    at = skipBlanks(text, at);
    const size_t start = at;
    value = 0;
    // Twelve digits at most keep the value below 10^12, so it cannot overflow. A sign gives no
    // number, and "3.7" gives 3.
    while (at < text.size() && isDigit(static_cast<uint8_t>(text[at])) && at - start < 12)
        value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    return at > start;
}

uint64_t pdfReferenceAt(std::string_view text, size_t at) {
    uint64_t number = 0, generation = 0;
    // Each call moves the local offset on: "12 0 R" yields 12, then 0, and leaves the R to be
    // tested. The generation must be there but is not returned.
    if (at == std::string_view::npos || !pdfNumber(text, at, number) || !pdfNumber(text, at, generation)) return 0;
    at = skipBlanks(text, at);
    return at < text.size() && text[at] == 'R' ? number : 0;
}

// A literal "(...)" or hexadecimal "<...>" string at `at`, its escapes resolved.
std::string pdfString(std::string_view text, size_t at) {
    std::string out;
    at = skipBlanks(text, at);
    if (at >= text.size()) return out;
    if (text[at] == '<') {
        int high = -1;
        for (++at; at < text.size() && text[at] != '>' && out.size() < pdfStringMax; ++at) {
            const char c = text[at];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) continue;
            if (high < 0) high = digit;
            else out.push_back(static_cast<char>(high * 16 + digit)), high = -1;
        }
        // An odd last digit counts as the high half of a byte: "<48656>" gives 48h 65h 60h.
        if (high >= 0) out.push_back(static_cast<char>(high * 16));
        return out;
    }
    if (text[at] != '(') return out;
    int depth = 1;
    for (++at; at < text.size() && out.size() < pdfStringMax; ++at) {
        char c = text[at];
        if (c == '(') ++depth;
        // Balanced inner parentheses stay in the text: "(a(b)c)" gives "a(b)c".
        if (c == ')' && --depth == 0) break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++at >= text.size()) break;
        c = text[at];
        // Pairs of escape letter and resulting byte. Only even positions are letters, so a real
        // line break after the backslash, found at an odd one, falls through to the branches
        // below.
        static const std::string_view escapes = "n\nr\rt\tb\bf\f";
        const size_t e = escapes.find(c);
        if (e != std::string_view::npos && e % 2 == 0) {
            out.push_back(escapes[e + 1]);
        } else if (c >= '0' && c <= '7') {
            int value = 0;
            // One to three octal digits: "\101" gives 65, "A". The step back afterwards offsets
            // the loop's own ++at.
            for (int k = 0; k < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++k) value = value * 8 + (text[at++] - '0');
            --at;
            out.push_back(static_cast<char>(value));
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;  // a line continued
        } else {
            // The backslash is dropped; an escaped parenthesis lands here and leaves the depth
            // alone.
            out.push_back(c);
        }
    }
    return out;
}

// A PDF text string: UTF-16 after its byte order mark, UTF-8 after its mark, else PDFDocEncoding
// (which is Latin-1 for the characters titles use).
std::string pdfText(const std::string& s) {
    if (s.size() >= 2 && static_cast<uint8_t>(s[0]) == 0xFE && static_cast<uint8_t>(s[1]) == 0xFF)
        return utf16AsUtf8(std::string_view(s).substr(2), true);
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) return s.substr(3);
    return latin1AsUtf8(s);
}

uint64_t pdfReference(std::string_view text, std::string_view key, size_t from) {
    return pdfReferenceAt(text, afterKey(text, key, from));
}

bool pdfNumberAfter(std::string_view text, std::string_view key, uint64_t& value) {
    size_t at = afterKey(text, key);
    // A missing key leaves value untouched, while a key without a number sets it to 0.
    return at != std::string_view::npos && pdfNumber(text, at, value);
}

size_t lastOf(std::string_view text, std::string_view needle, size_t before) {
    const size_t n = needle.size();
    // These tests also keep the unsigned subtractions below from wrapping.
    if (n == 0 || text.size() < n || before == 0) return std::string_view::npos;
    // A byte compare per position, and a whole compare only where the last byte matches.
    const char last = needle.back();
    // With 10 bytes, a needle of 3 and before = 5, the first offset tried is min(7, 4) = 4. The
    // match may reach past before; only its start is bounded.
    for (size_t at = std::min(text.size() - n, before - 1) + 1; at-- > 0;)
        if (text[at + n - 1] == last && std::memcmp(text.data() + at, needle.data(), n) == 0) return at;
    return std::string_view::npos;
}
