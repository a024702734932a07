// Environment, command line, and the country settings of the POSIX locale.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/posix/host.h"

namespace {

constexpr size_t environmentValueMax = 255;

struct LocaleFacts {
    bool utf8 = false;
    std::string charset;  // the name iconv knows it by
    bool cLocale = true;
    std::string dateFormat;
    std::string timeFormat;
    char decimalPoint = '.';
    // Each high byte's form in the character set, for the code page it was
    // built for (0: none yet); "?" where the set lacks the character.
    uint16_t formsCodePage = 0;
    std::array<std::string, 128> forms;
};

// The user's locale, which the process has once: read at the first ask,
// and again after a fresh start of the layer.
std::unique_ptr<LocaleFacts> localeFacts;

bool holdsC1Byte(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return true;
    return false;
}

// Each high byte's character in the locale's character set, through iconv.
void buildLocaleForms(LocaleFacts& facts) {
    facts.formsCodePage = hostCodePage();
    for (std::string& form : facts.forms) form = "?";
    iconv_t cd = iconv_open(facts.charset.c_str(), "UTF-32LE");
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
        if (!form.empty() && !holdsC1Byte(form)) facts.forms[i] = form;
    }
    iconv_close(cd);
}

bool isCLocale(const char* name) {
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

// Reads what the user's locale says, then goes back to the C locale, so that
// nothing else in the program formats or classifies by it.
std::unique_ptr<LocaleFacts> readLocale() {
    auto facts = std::make_unique<LocaleFacts>();
    // Only the categories read here: loading all of a locale's reads a dozen
    // files, some fifty calls at every start.
    for (int category : {LC_CTYPE, LC_TIME, LC_NUMERIC}) setlocale(category, "");
    const char* codeset = nl_langinfo(CODESET);
    facts->utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    facts->charset = codeset ? codeset : "";
    facts->cLocale = isCLocale(setlocale(LC_TIME, nullptr));
    facts->dateFormat = nl_langinfo(D_FMT);
    facts->timeFormat = nl_langinfo(T_FMT);
    const lconv* conv = localeconv();
    if (conv && conv->decimal_point) {
        const auto c = static_cast<unsigned char>(conv->decimal_point[0]);
        if (c > 0x20 && c < 0x7F) facts->decimalPoint = static_cast<char>(c);
    }
    setlocale(LC_ALL, "C");
    return facts;
}

LocaleFacts& hostLocale() {
    if (!localeFacts) localeFacts = readLocale();
    return *localeFacts;
}

}  // namespace

bool localeIsUtf8() { return hostLocale().utf8; }

const std::string& localeCharset() { return hostLocale().charset; }

const std::array<std::string, 128>& localeFormsOfHighBytes() {
    LocaleFacts& facts = hostLocale();
    if (facts.formsCodePage != hostCodePage()) buildLocaleForms(facts);
    return facts.forms;
}

void resetLocale() { localeFacts.reset(); }

bool readHostCountry(HostCountry& country) {
    const LocaleFacts& facts = hostLocale();
    // The C locale stands for the United States record.
    if (facts.cLocale) {
        country = HostCountry{};
        country.decimalSeparator = facts.decimalPoint;
        return true;
    }
    country = countryFromFormats(facts.dateFormat, facts.timeFormat, facts.decimalPoint);
    return true;
}

std::string environmentValue(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return {};
    std::string value = v;
    if (value.size() > environmentValueMax) value.resize(environmentValueMax);
    return value;
}

std::vector<std::string> commandParameters(int argc, char** argv) {
    // The shell has split and unquoted the command line already.
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string typedInCodePage(const std::string& typed) {
    std::string converted;
    return localeIsUtf8() && utf8ToCodePage(typed, converted) ? converted : typed;
}

bool hostSwitchChar(char& switchChar) {
    const char* v = std::getenv("SWITCHAR");
    switchChar = (v && *v) ? *v : '/';
    return true;
}
