// The active DOS code page: which Unicode character each byte from 80h up
// shows, upper-casing, and the conversions between host text (UTF-8) and
// code-page text. The tables are built once from what the host tells.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/common/layer.h"

namespace {

// The DOS code pages of one byte per character that the program knows: the
// ten of the DOS tables, then the common OEM code pages of Greek, Baltic,
// Cyrillic and Thai consoles.
constexpr uint16_t knownCodePages[] = {437, 850, 852, 857, 860, 861, 862, 863, 864, 865,
                                       737, 775, 855, 866, 869, 874};
constexpr uint32_t noCharacter = 0;
constexpr uint16_t fallbackCodePage = 437;
constexpr uint16_t windowsCodePage = 1252;

struct CodePageTables {
    uint16_t number = fallbackCodePage;
    uint32_t unicode[128] = {};  // character of byte 80h + i, noCharacter when undefined
    std::unordered_map<uint32_t, uint8_t> byteOf;
    uint8_t upper[128] = {};
    std::string utf8[128];
    // The characters are asked of the host only when a text outside ASCII
    // needs them: a listing of ASCII names loads no conversion module. The
    // analysis threads may be the first to need them, so they are filled once.
    std::once_flag filled;
};

std::unique_ptr<CodePageTables> tables;

// Takes a long so that nothing is cut before the comparison: 65973 narrowed to 16 bits would pass
// for 437.
uint16_t knownOrZero(long n) {
    for (uint16_t cp : knownCodePages)
        if (n == cp) return cp;
    return 0;
}

// VXDIR_CODEPAGE when it names a known one, else the host's default (on
// Windows the console's code page, else the OEM code page), else 437.
uint16_t activeCodePageNumber() {
    const std::string v = environmentValue("VXDIR_CODEPAGE");
    bool digits = !v.empty();
    for (char c : v) digits = digits && c >= '0' && c <= '9';
    if (const uint16_t named = digits ? knownOrZero(std::strtol(v.c_str(), nullptr, 10)) : 0) return named;
    const uint16_t host = knownOrZero(hostDefaultCodePage());
    return host ? host : fallbackCodePage;
}

// U+00E9 takes the two-byte branch: C0h | 3 gives C3h and 80h | 29h gives A9h.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void fillTables(CodePageTables* t) {
    // Without the host's tables the bytes from 80h up stay undefined: names
    // holding them get aliases and output shows "?" for them.
    hostCodePageCharacters(t->number, t->unicode);
    for (int i = 0; i < 128; ++i)
        if (t->unicode[i] != noCharacter) t->byteOf.emplace(t->unicode[i], static_cast<uint8_t>(0x80 + i));
    for (int i = 0; i < 128; ++i) {
        t->upper[i] = static_cast<uint8_t>(0x80 + i);
        if (t->unicode[i] == noCharacter) {
            t->utf8[i].assign(1, '?');
            continue;
        }
        appendUtf8(t->utf8[i], t->unicode[i]);
        // A capital may also be a plain letter, as the dotless i's is I.
        const uint32_t upper = hostUpperCase(t->unicode[i]);
        auto up = t->byteOf.find(upper);
        if (upper < 0x80) t->upper[i] = static_cast<uint8_t>(upper);
        else if (up != t->byteOf.end()) t->upper[i] = up->second;
    }
}

CodePageTables& numberedCodePage() {
    if (!tables) {
        tables = std::make_unique<CodePageTables>();
        tables->number = activeCodePageNumber();
    }
    return *tables;
}

const CodePageTables& codePage() {
    CodePageTables& t = numberedCodePage();
    std::call_once(t.filled, fillTables, &t);
    return t;
}

// Decodes the UTF-8 character at s[i] and moves i past it; on an invalid
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) it moves one
// byte and returns false.
bool decodeUtf8(const std::string& s, size_t& i, uint32_t& c) {
    // The caller makes sure that i is inside the string. C0h, C1h and F5h upwards match no branch,
    // since they can start only overlong or too large characters.
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t length;
    uint32_t minimum;
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, minimum = 0x80, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, minimum = 0x800, c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, minimum = 0x10000, c = b0 & 0x07;
    } else {
        ++i;
        return false;
    }
    // Must come before the loop, which reads s[i + k] without a check of its own.
    if (s.size() - i < length) {
        ++i;
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Moving on by one byte keeps what follows a broken sequence: C3h 41h fails once, then
        // gives "A".
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = c << 6 | (b & 0x3F);
    }
    // The minimum catches overlong forms the lead byte lets through: E0h 80h 80h decodes to 0,
    // below 0x800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += length;
    return true;
}

}  // namespace

uint16_t hostCodePage() { return numberedCodePage().number; }

bool knownCodePage(uint16_t number) { return knownOrZero(number) != 0; }

uint32_t unicodeOfWindowsText(uint8_t ch) {
    static const auto windows = [] {
        std::array<uint32_t, 128> unicode{};
        uint32_t got[128] = {};
        hostCodePageCharacters(windowsCodePage, got);
        std::copy(std::begin(got), std::end(got), unicode.begin());
        return unicode;
    }();
    return ch < 0x80 ? ch : windows[ch - 0x80];
}

uint8_t upperCaseHighChar(uint8_t ch) { return ch < 0x80 ? ch : codePage().upper[ch - 0x80]; }

char codePageCharacter(uint32_t unicode) {
    if (unicode < 0x80) return static_cast<char>(unicode);
    const CodePageTables& t = codePage();
    const auto found = t.byteOf.find(unicode);
    return found == t.byteOf.end() ? '?' : static_cast<char>(found->second);
}

// Tests eight bytes at a time, then the rest singly: 13 bytes are one word and five single bytes.
// The memcpy is there because the text may start at an address not aligned for a word.
bool holdsHighBytes(std::string_view text) {
    constexpr uint64_t highBits = 0x8080808080808080;
    size_t at = 0;
    for (uint64_t word = 0; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (word & highBits) return true;
    }
    for (; at < text.size(); ++at)
        if (static_cast<uint8_t>(text[at]) >= 0x80) return true;
    return false;
}

// The ASCII letters are folded here because upperCaseHighChar returns bytes below 80h unchanged.
uint8_t upperCaseCodePage(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 'A');
    return upperCaseHighChar(ch);
}

std::string upperCaseCodePage(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(c)));
    return out;
}

// A character the code page lacks becomes one "_" whatever its length, but a broken sequence gives
// one for each byte that fails: E2h 82h at the end of a name becomes "__". The text is thus never
// longer than the host name.
CodePageName hostNameToCodePage(const std::string& hostName) {
    CodePageName out;
    // Most names are ASCII, which every code page holds as it is.
    if (!holdsHighBytes(hostName)) {
        out.text = hostName;
        return out;
    }
    const CodePageTables& t = codePage();
    out.text.reserve(hostName.size());
    size_t i = 0;
    while (i < hostName.size()) {
        uint32_t c = 0;
        if (!decodeUtf8(hostName, i, c)) {
            out.text.push_back('_');
            out.exact = false;
        } else if (c < 0x80) {
            out.text.push_back(static_cast<char>(c));
        } else if (auto found = t.byteOf.find(c); found != t.byteOf.end()) {
            out.text.push_back(static_cast<char>(found->second));
        } else {
            out.text.push_back('_');
            out.exact = false;
        }
    }
    return out;
}

// On failure text keeps its old value. An underscore already in the input does not count as a
// replacement.
bool utf8ToCodePage(const std::string& utf8, std::string& text) {
    CodePageName converted = hostNameToCodePage(utf8);
    if (!converted.exact) return false;
    text = std::move(converted.text);
    return true;
}

bool codePageToUtf8(const std::string& text, std::string& utf8) {
    if (!holdsHighBytes(text)) {
        utf8 = text;
        return true;
    }
    const CodePageTables& t = codePage();
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (t.unicode[b - 0x80] != noCharacter) {
            out += t.utf8[b - 0x80];
        } else {
            return false;
        }
    }
    utf8 = std::move(out);
    return true;
}

void appendAsUtf8(std::string& out, const std::string& text) {
    if (!holdsHighBytes(text)) {
        out += text;
        return;
    }
    const CodePageTables& t = codePage();
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) out.push_back(ch);
        else out += t.utf8[b - 0x80];
    }
}

std::string codePageTextAsUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    appendAsUtf8(utf8, std::string(text));
    return utf8;
}

uint32_t unicodeOfCodePage(uint8_t ch) { return ch < 0x80 ? ch : codePage().unicode[ch - 0x80]; }

// The next use builds the tables afresh and so reads VXDIR_CODEPAGE again.
void resetCodePage() { tables.reset(); }
