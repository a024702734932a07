// The active DOS code page: which Unicode character each byte from 80h up
// shows, upper-casing, and the conversions between host text (UTF-8) and
// code-page text. The tables are built once from the host's iconv.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/host.h"

namespace {

// One set of tables serves all the conversions: the first call of codePage() builds it and
// resetCodePage() drops it. Host text goes through decodeUtf8 and is then looked up in byteOf;
// code-page text goes the other way through unicode, utf8 or localeForm, indexed by the byte minus
// 80h. Bytes below 80h pass through the conversions unchanged and need no table. The locale forms
// are filled in later, when appendInLocaleCharset first needs them.
constexpr uint16_t knownCodePages[] = {437, 850, 852, 857, 860, 861, 862, 863, 864, 865};
// Zero can mark an undefined byte because U+0000 belongs to byte 00h, which the tables do not
// cover.
constexpr uint32_t noCharacter = 0;

struct CodePageTables {
    uint16_t number = 437;
    uint32_t unicode[128] = {};  // character of byte 80h + i, noCharacter when undefined
    // The reverse of unicode, holding defined characters only, so a failed lookup means that the
    // code page lacks the character.
    std::unordered_map<uint32_t, uint8_t> byteOf;
    // Whole byte values, not offsets from 80h: a capital may lie below 80h.
    uint8_t upper[128] = {};
    std::string utf8[128];
    bool localeFormsKnown = false;
    std::string localeForm[128];  // in the locale's character set, "?" when it lacks the character
};

std::unique_ptr<CodePageTables> tables;

uint16_t codePageFromEnvironment() {
    const char* v = std::getenv("VXDIR_CODEPAGE");
    if (!v || !*v) return 437;
    // strtol alone would accept leading blanks, a sign or trailing text; "+850" and "850x" fall
    // back to 437 here. A number too large for long is clamped by strtol and then matches no known
    // page.
    for (const char* p = v; *p; ++p)
        if (*p < '0' || *p > '9') return 437;
    long n = std::strtol(v, nullptr, 10);
    for (uint16_t cp : knownCodePages)
        if (n == cp) return cp;
    return 437;
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9 gives C3 A9: the upper bits are 3, the lower six are 29h.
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

// The Unicode upper case of a character. The C.UTF-8 locale carries the full
// case table whatever locale the user chose; without it the global locale's.
uint32_t unicodeUpper(uint32_t c) {
    // Created on first use and kept for the life of the process; resetCodePage does not touch it.
    static locale_t caseLocale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }();
    const auto w = static_cast<wint_t>(c);
    return static_cast<uint32_t>(caseLocale ? towupper_l(w, caseLocale) : towupper(w));
}

std::unique_ptr<CodePageTables> buildTables() {
    auto t = std::make_unique<CodePageTables>();
    t->number = codePageFromEnvironment();
    const std::string name = "CP" + std::to_string(t->number);
    // With the byte order named, iconv writes no byte order mark, so a character is exactly four
    // bytes and fills out.
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    // Without the host's converter the bytes from 80h up stay undefined: names
    // holding them get aliases and output shows "?" for them.
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        for (int i = 0; i < 128; ++i) {
            char in = static_cast<char>(0x80 + i);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            // Puts the converter back in its initial state, so that a byte that failed cannot
            // affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
                t->unicode[i] = static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        }
        iconv_close(cd);
    }
    // emplace keeps an existing entry: if two bytes show the same character, the lower byte is the
    // one host text converts to.
    for (int i = 0; i < 128; ++i)
        if (t->unicode[i] != noCharacter) t->byteOf.emplace(t->unicode[i], static_cast<uint8_t>(0x80 + i));
    // Needs byteOf complete, since a capital may stand at a higher byte than its small letter: in
    // page 437 é is 82h and É is 90h, so upper[2] becomes 90h. A letter whose capital the page
    // lacks keeps its own byte.
    for (int i = 0; i < 128; ++i) {
        t->upper[i] = static_cast<uint8_t>(0x80 + i);
        t->utf8[i] = "?";
        if (t->unicode[i] == noCharacter) continue;
        t->utf8[i].clear();
        appendUtf8(t->utf8[i], t->unicode[i]);
        // A capital may also be a plain letter, as the dotless i's is I.
        const uint32_t upper = unicodeUpper(t->unicode[i]);
        auto up = t->byteOf.find(upper);
        if (upper < 0x80) t->upper[i] = static_cast<uint8_t>(upper);
        else if (up != t->byteOf.end()) t->upper[i] = up->second;
    }
    return t;
}

// The reference is valid only until resetCodePage is called.
const CodePageTables& codePage() {
    if (!tables) tables = buildTables();
    return *tables;
}

// Decodes the UTF-8 character at s[i] and moves i past it; on an invalid
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) it moves one
// byte and returns false.
bool decodeUtf8(const std::string& s, size_t& i, uint32_t& c) {
    // The caller ensures that i is below s.size().
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t length;
    // The smallest character that needs this many bytes. E0 80 80 decodes to 0, which is below
    // 800h, and is refused as overlong.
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
            // Skipping only the lead byte lets the next one start a character of its own: C3 41
            // yields one failure and then "A".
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

bool holdsC1Byte(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return true;
    return false;
}

// Each high byte's character in the locale's character set, through iconv.
void buildLocaleForms(CodePageTables& t) {
    // Set before the converter is opened, so a character set iconv does not know is tried once and
    // its forms stay "?".
    t.localeFormsKnown = true;
    for (std::string& form : t.localeForm) form = "?";
    iconv_t cd = iconv_open(localeCharset().c_str(), "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    constexpr size_t formMax = 16;
    for (int i = 0; i < 128; ++i) {
        const uint32_t c = t.unicode[i];
        if (c == noCharacter) continue;
        // The bytes are laid out low first by hand, to match UTF-32LE whatever the host's byte
        // order.
        unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        char out[formMax];
        char* inPtr = reinterpret_cast<char*>(in);
        char* outPtr = out;
        size_t inLeft = sizeof in, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) continue;
        // A stateful set may need its shift sequence to end the character.
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) continue;
        const std::string form(out, static_cast<size_t>(outPtr - out));
        if (!form.empty() && !holdsC1Byte(form)) t.localeForm[i] = form;
    }
    iconv_close(cd);
}

}  // namespace

uint16_t hostCodePage() { return codePage().number; }

// Leaves ASCII letters alone, small ones included; upperCaseCodePage handles those too.
uint8_t upperCaseHighChar(uint8_t ch) { return ch < 0x80 ? ch : codePage().upper[ch - 0x80]; }

// A character missing from the page gives "?", which the caller cannot tell from a real question
// mark.
char codePageCharacter(uint32_t unicode) {
    if (unicode < 0x80) return static_cast<char>(unicode);
    const CodePageTables& t = codePage();
    const auto found = t.byteOf.find(unicode);
    return found == t.byteOf.end() ? '?' : static_cast<char>(found->second);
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

// Each decoded character, and each byte skipped as invalid, becomes exactly one byte, so the
// result is never longer than the host name. One "_" put in as a replacement clears exact, while
// an underscore already in the name does not.
CodePageName hostNameToCodePage(const std::string& hostName) {
    const CodePageTables& t = codePage();
    CodePageName out;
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

// On failure text keeps its old value.
bool utf8ToCodePage(const std::string& utf8, std::string& text) {
    CodePageName converted = hostNameToCodePage(utf8);
    if (!converted.exact) return false;
    text = std::move(converted.text);
    return true;
}

// Collects the result in out first, so utf8 is unchanged when an undefined byte makes the
// conversion fail.
bool codePageToUtf8(const std::string& text, std::string& utf8) {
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

// Unlike codePageToUtf8 this cannot fail: an undefined byte comes out as the "?" that buildTables
// left in utf8.
void appendAsUtf8(std::string& out, const std::string& text) {
    const CodePageTables& t = codePage();
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) out.push_back(ch);
        else out += t.utf8[b - 0x80];
    }
}

void appendInLocaleCharset(std::string& out, const std::string& text) {
    // Called only to make sure the tables exist; they are then used directly because codePage()
    // returns them const and buildLocaleForms has to write to them.
    codePage();
    CodePageTables& t = *tables;
    if (!t.localeFormsKnown) buildLocaleForms(t);
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) out.push_back(ch);
        else out += t.localeForm[b - 0x80];
    }
}

// The next use builds the tables afresh, reading VXDIR_CODEPAGE again; the locale forms are
// dropped with them.
void resetCodePage() { tables.reset(); }
