// Code-page text in the locale's character set, and the host's default code page.
#include <iconv.h>

#include <string>

#include "platform/posix/host.h"

namespace {

// Each high byte's form in the locale's character set, for the code page
// and set it was built for.
struct LocaleForms {
    uint16_t codePage = 0;
    std::string charset;
    std::string form[128];  // "?" when the set lacks the character
};
LocaleForms localeForms;

bool holdsC1Byte(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return true;
    return false;
}

// Each high byte's character in the locale's character set, through iconv.
void buildLocaleForms(LocaleForms& t) {
    t.codePage = hostCodePage();
    t.charset = localeCharset();
    for (std::string& form : t.form) form = "?";
    iconv_t cd = iconv_open(t.charset.c_str(), "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    constexpr size_t formMax = 16;
    for (int i = 0; i < 128; ++i) {
        const uint32_t c = unicodeOfCodePage(static_cast<uint8_t>(0x80 + i));
        if (c == 0) continue;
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
        if (!form.empty() && !holdsC1Byte(form)) t.form[i] = form;
    }
    iconv_close(cd);
}

}  // namespace

void appendInLocaleCharset(std::string& out, const std::string& text) {
    if (localeForms.codePage != hostCodePage() || localeForms.charset != localeCharset()) buildLocaleForms(localeForms);
    // ASCII runs, most of a listing, go out whole.
    size_t at = 0;
    while (at < text.size()) {
        size_t run = at;
        while (run < text.size() && static_cast<uint8_t>(text[run]) < 0x80) ++run;
        out.append(text, at, run - at);
        if (run == text.size()) break;
        out += localeForms.form[static_cast<uint8_t>(text[run]) - 0x80];
        at = run + 1;
    }
}

// A POSIX host has no DOS code page of its own.
uint16_t hostDefaultCodePage() { return 437; }
