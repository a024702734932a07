// Environment, command line, and the country settings of the POSIX locale.
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host.h"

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

// The conversions of a strftime format in order: "%D" and "%F" and the like
// written out, flags, widths and the E and O modifiers dropped.
struct FormatItem {
    char conversion;  // 0 for a literal character
    char literal;
};

std::vector<FormatItem> formatItems(const std::string& format) {
    std::vector<FormatItem> items;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            items.push_back({0, format[i]});
            continue;
        }
        ++i;
        while (i < format.size() && std::strchr("-_0^#123456789EO", format[i])) ++i;
        if (i >= format.size()) break;
        const char* expanded = nullptr;
        switch (format[i]) {
        case 'D': expanded = "%m/%d/%y"; break;
        case 'F': expanded = "%Y-%m-%d"; break;
        case 'T': expanded = "%H:%M:%S"; break;
        case 'R': expanded = "%H:%M"; break;
        case 'r': expanded = "%I:%M:%S %p"; break;
        default: items.push_back({format[i], 0}); continue;
        }
        for (const FormatItem& sub : formatItems(expanded)) items.push_back(sub);
    }
    return items;
}

// The first literal between the first two conversions, when it is a printable
// ASCII character; else the fallback.
char separatorOf(const std::vector<FormatItem>& items, char fallback) {
    size_t i = 0;
    while (i < items.size() && items[i].conversion == 0) ++i;
    if (i + 1 < items.size() && items[i + 1].conversion == 0) {
        const auto c = static_cast<unsigned char>(items[i + 1].literal);
        if (c > 0x20 && c < 0x7F) return static_cast<char>(c);
    }
    return fallback;
}

}  // namespace

bool localeIsUtf8() { return hostLocale().utf8; }

const std::string& localeCharset() { return hostLocale().charset; }

void resetLocale() { localeFacts.reset(); }

HostCountry countryFromFormats(const std::string& dateFormat, const std::string& timeFormat, char decimalPoint) {
    HostCountry country;
    country.decimalSeparator = decimalPoint;
    const std::vector<FormatItem> date = formatItems(dateFormat);
    std::string order;
    for (const FormatItem& item : date) {
        if (item.conversion == 0) continue;
        char field = 0;
        if (std::strchr("de", item.conversion)) field = 'd';
        else if (std::strchr("mbBh", item.conversion)) field = 'm';
        else if (std::strchr("yYCG", item.conversion)) field = 'y';
        if (field && order.find(field) == std::string::npos) order.push_back(field);
    }
    // An order other than these three keeps month-day-year.
    if (order == "dmy") country.dateFormat = 1;
    else if (order == "ymd") country.dateFormat = 2;
    country.dateSeparator = separatorOf(date, '-');
    const std::vector<FormatItem> time = formatItems(timeFormat);
    for (const FormatItem& item : time) {
        if (item.conversion == 'H' || item.conversion == 'k') {
            country.timeFormat = 1;
            break;
        }
        if (item.conversion == 'I' || item.conversion == 'l') break;
    }
    country.timeSeparator = separatorOf(time, ':');
    return country;
}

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

bool hostSwitchChar(char& switchChar) {
    const char* v = std::getenv("SWITCHAR");
    switchChar = (v && *v) ? *v : '/';
    return true;
}
