// The active DOS code page: which Unicode character each byte from 80h up
// shows, upper-casing, and the conversions between host text (UTF-8) and
// code-page text. The tables of every known code page are built at compile
// time; the environment only chooses one.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/common/code_page_characters.h"
#include "platform/common/layer.h"

namespace {

constexpr uint32_t noCharacter = 0;
constexpr uint16_t fallbackCodePage = 437;
constexpr size_t highBytes = 128;
constexpr size_t utf8Max = 4;

// A byte of the code page by its character, for converting host text.
struct ByteOfCharacter {
    uint32_t unicode = 0;
    uint8_t byte = 0;
};

struct CodePageTables {
    uint16_t number = 0;
    std::array<uint32_t, highBytes> unicode{};  // character of byte 80h + i, noCharacter when undefined
    std::array<uint8_t, highBytes> upper{};
    std::array<std::array<char, utf8Max>, highBytes> utf8{};  // "?" for an undefined byte
    std::array<uint8_t, highBytes> utf8Length{};
    // The defined bytes in the order of their characters, the lower byte
    // first of two with one character.
    std::array<ByteOfCharacter, highBytes> byteOf{};
    size_t byteOfCount = 0;
};

constexpr uint32_t unicodeUpperCase(uint32_t c) {
    for (const CaseRun& run : upperCaseRuns)
        if (c >= run.first && c <= run.last && (c - run.first) % run.step == 0)
            return static_cast<uint32_t>(static_cast<int32_t>(c) + run.toUpper);
    return c;
}

constexpr size_t encodeUtf8(uint32_t c, std::array<char, utf8Max>& out) {
    const auto byte = [](uint32_t v) { return static_cast<char>(static_cast<uint8_t>(v)); };
    if (c < 0x80) {
        out[0] = byte(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = byte(0xC0 | (c >> 6));
        out[1] = byte(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = byte(0xE0 | (c >> 12));
        out[1] = byte(0x80 | ((c >> 6) & 0x3F));
        out[2] = byte(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (c >> 18));
    out[1] = byte(0x80 | ((c >> 12) & 0x3F));
    out[2] = byte(0x80 | ((c >> 6) & 0x3F));
    out[3] = byte(0x80 | (c & 0x3F));
    return 4;
}

constexpr const ByteOfCharacter* findByte(const CodePageTables& t, uint32_t unicode) {
    const ByteOfCharacter* end = t.byteOf.data() + t.byteOfCount;
    const ByteOfCharacter* at = std::lower_bound(t.byteOf.data(), end, unicode,
                                                 [](const ByteOfCharacter& b, uint32_t c) { return b.unicode < c; });
    return at != end && at->unicode == unicode ? at : nullptr;
}

constexpr CodePageTables tablesOf(const CodePageCharacters& characters) {
    CodePageTables t;
    t.number = characters.number;
    t.unicode = characters.unicode;
    for (size_t i = 0; i < highBytes; ++i)
        if (t.unicode[i] != noCharacter) t.byteOf[t.byteOfCount++] = {t.unicode[i], static_cast<uint8_t>(0x80 + i)};
    std::sort(t.byteOf.begin(), t.byteOf.begin() + static_cast<std::ptrdiff_t>(t.byteOfCount),
              [](const ByteOfCharacter& a, const ByteOfCharacter& b) {
                  return a.unicode != b.unicode ? a.unicode < b.unicode : a.byte < b.byte;
              });
    for (size_t i = 0; i < highBytes; ++i) {
        t.upper[i] = static_cast<uint8_t>(0x80 + i);
        if (t.unicode[i] == noCharacter) {
            t.utf8[i][0] = '?';
            t.utf8Length[i] = 1;
            continue;
        }
        t.utf8Length[i] = static_cast<uint8_t>(encodeUtf8(t.unicode[i], t.utf8[i]));
        // A capital may also be a plain letter, as the dotless i's is I.
        const uint32_t upper = unicodeUpperCase(t.unicode[i]);
        if (upper < 0x80) t.upper[i] = static_cast<uint8_t>(upper);
        else if (const ByteOfCharacter* up = findByte(t, upper)) t.upper[i] = up->byte;
    }
    return t;
}

template <size_t... I>
constexpr std::array<CodePageTables, sizeof...(I)> dosTables(std::index_sequence<I...>) {
    return {tablesOf(dosCodePages[I])...};
}

constexpr auto knownTables = dosTables(std::make_index_sequence<std::size(dosCodePages)>());
constexpr std::array<uint32_t, highBytes> windowsText = windowsLatin1.unicode;

const CodePageTables* tablesOfNumber(long n) {
    for (const CodePageTables& t : knownTables)
        if (n == t.number) return &t;
    return nullptr;
}

// VXDIR_CODEPAGE when it names a known one, else the host's default (on
// Windows the console's code page, else the OEM code page), else 437.
const CodePageTables& activeTables() {
    const std::string v = environmentValue("VXDIR_CODEPAGE");
    bool digits = !v.empty();
    for (char c : v) digits = digits && c >= '0' && c <= '9';
    if (const CodePageTables* named = digits ? tablesOfNumber(std::strtol(v.c_str(), nullptr, 10)) : nullptr)
        return *named;
    if (const CodePageTables* host = tablesOfNumber(hostDefaultCodePage())) return *host;
    return *tablesOfNumber(fallbackCodePage);
}

// The code page the process shows its text in, chosen at the first use: a
// process has one, as a DOS system has one active code page.
const CodePageTables* active = nullptr;

const CodePageTables& codePage() {
    if (!active) active = &activeTables();
    return *active;
}

// Decodes the UTF-8 character at s[i] and moves i past it; on an invalid
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) it moves one
// byte and returns false.
bool decodeUtf8(const std::string& s, size_t& i, uint32_t& c) {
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
    if (s.size() - i < length) {
        ++i;
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = c << 6 | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += length;
    return true;
}

}  // namespace

uint16_t hostCodePage() { return codePage().number; }

bool knownCodePage(uint16_t number) { return tablesOfNumber(number) != nullptr; }

uint32_t unicodeOfWindowsText(uint8_t ch) { return ch < 0x80 ? ch : windowsText[ch - 0x80]; }

uint8_t upperCaseHighChar(uint8_t ch) { return ch < 0x80 ? ch : codePage().upper[ch - 0x80]; }

char codePageCharacter(uint32_t unicode) {
    if (unicode < 0x80) return static_cast<char>(unicode);
    const ByteOfCharacter* found = findByte(codePage(), unicode);
    return found ? static_cast<char>(found->byte) : '?';
}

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

uint8_t upperCaseCodePage(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 'A');
    return upperCaseHighChar(ch);
}

std::string upperCaseCodePage(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(c)));
    return out;
}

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
        } else if (const ByteOfCharacter* found = findByte(t, c)) {
            out.text.push_back(static_cast<char>(found->byte));
        } else {
            out.text.push_back('_');
            out.exact = false;
        }
    }
    return out;
}

bool utf8ToCodePage(const std::string& utf8, std::string& text) {
    CodePageName converted = hostNameToCodePage(utf8);
    if (!converted.exact) return false;
    text = std::move(converted.text);
    return true;
}

bool codePageToUtf8(const std::string& text, std::string& utf8) {
    const CodePageTables& t = codePage();
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (t.unicode[b - 0x80] != noCharacter) {
            out.append(t.utf8[b - 0x80].data(), t.utf8Length[b - 0x80]);
        } else {
            return false;
        }
    }
    utf8 = std::move(out);
    return true;
}

void appendAsUtf8(std::string& out, const std::string& text) {
    const CodePageTables& t = codePage();
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) out.push_back(ch);
        else out.append(t.utf8[b - 0x80].data(), t.utf8Length[b - 0x80]);
    }
}

std::string codePageTextAsUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    appendAsUtf8(utf8, std::string(text));
    return utf8;
}

uint32_t unicodeOfCodePage(uint8_t ch) { return ch < 0x80 ? ch : codePage().unicode[ch - 0x80]; }

void resetCodePage() { active = nullptr; }
