// Environment, command line, and the country settings of the POSIX locale.
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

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

bool splitsAtBlanks(const char* text) {
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20) return true;
    return false;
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
    std::vector<std::string> params;
    auto add = [&](std::string& param) {
        if (param.empty()) return;
        // Typed in the locale's UTF-8, held in the code page like every name.
        std::string converted;
        if (localeIsUtf8() && utf8ToCodePage(param, converted)) param = converted;
        params.push_back(param);
        param.clear();
    };
    for (int i = 1; i < argc; ++i) {
        std::string current;
        // A host path the shell handed over whole, blanks and all, stays one
        // parameter; everything else splits as a DOS command tail does.
        struct stat st{};
        if (argv[i][0] == '/' && splitsAtBlanks(argv[i]) && lstat(argv[i], &st) == 0) {
            current = argv[i];
            add(current);
            continue;
        }
        for (const char* p = argv[i]; *p; ++p) {
            if (static_cast<unsigned char>(*p) <= 0x20) add(current);
            else current.push_back(*p);
        }
        add(current);
    }
    return params;
}

bool hostSwitchChar(char& switchChar) {
    const char* v = std::getenv("SWITCHAR");
    switchChar = (v && *v) ? *v : '/';
    return true;
}
