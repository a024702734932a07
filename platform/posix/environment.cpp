// Environment, command line, and the country settings of the POSIX locale.
#include <langinfo.h>
#include <locale.h>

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
};

std::unique_ptr<LocaleFacts> localeFacts;

bool isCLocale(const char* name) {
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

// Reads what the user's locale says, then goes back to the C locale, so that
// nothing else in the program formats or classifies by it.
std::unique_ptr<LocaleFacts> readLocale() {
    auto facts = std::make_unique<LocaleFacts>();
    if (!setlocale(LC_ALL, "")) setlocale(LC_CTYPE, "");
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

const LocaleFacts& hostLocale() {
    if (!localeFacts) localeFacts = readLocale();
    return *localeFacts;
}

}  // namespace

bool localeIsUtf8() { return hostLocale().utf8; }

const std::string& localeCharset() { return hostLocale().charset; }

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
