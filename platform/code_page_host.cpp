// The code-page tables from the host's iconv, and the Unicode upper case of
// the C.UTF-8 locale.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <string>

#include "platform/layer.h"

void hostCodePageCharacters(uint16_t codePage, uint32_t (&unicode)[128]) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i);
        unsigned char out[4] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
            unicode[i] = static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    iconv_close(cd);
}

// The C.UTF-8 locale carries the full case table whatever locale the user
// chose; without it the global locale's.
uint32_t hostUpperCase(uint32_t c) {
    static locale_t caseLocale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }();
    const auto w = static_cast<wint_t>(c);
    return static_cast<uint32_t>(caseLocale ? towupper_l(w, caseLocale) : towupper(w));
}

// A POSIX host has no DOS code page of its own.
uint16_t hostDefaultCodePage() { return 437; }
