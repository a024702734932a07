// Code-page text in the locale's character set, and the host's default code page.
#include <string>

#include "platform/posix/host.h"

void appendInLocaleCharset(std::string& out, const std::string& text) {
    const std::array<std::string, 128>& forms = localeFormsOfHighBytes();
    // ASCII runs, most of a listing, go out whole.
    size_t at = 0;
    while (at < text.size()) {
        size_t run = at;
        while (run < text.size() && static_cast<uint8_t>(text[run]) < 0x80) ++run;
        out.append(text, at, run - at);
        if (run == text.size()) break;
        out += forms[static_cast<uint8_t>(text[run]) - 0x80];
        at = run + 1;
    }
}

// A POSIX host has no DOS code page of its own.
uint16_t hostDefaultCodePage() { return 437; }
