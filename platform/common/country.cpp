// The country record that the date and time formats of a host's locale give.
#include <cstring>
#include <vector>

#include "platform/common/layer.h"

namespace {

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
