/*
 * Gathers the host's country settings, code page and switch character into one National record,
 * and turns characters, numbers and packed dates into text. The formatting functions keep no
 * state: a caller passes the record or table they need. A packed DOS date goes through
 * unpackDateTime first, and its fields then feed dateText and timeText, which both build on
 * twoDigits.
 */
#include "console/national.h"

#include "platform/dos.h"

#include <cstring>

National readNationalSupport() {
    National national;
    national.country = readCountryInfo();
    national.highChars = highCharTableOf(hostCodePage());
    national.switchChar = readSwitchChar();
    return national;
}

CountryInfoRecord readCountryInfo() {
    CountryInfoRecord country;
    HostCountry host;
    if (!readHostCountry(host)) return country;
    country.dateFormat = host.dateFormat;
    country.decimalSeparator = host.decimalSeparator;
    country.dateSeparator = host.dateSeparator;
    country.timeSeparator = host.timeSeparator;
    country.timeFormat = host.timeFormat;
    return country;
}

HighCharTable highCharTableOf(uint16_t codePage) {
    HighCharTable table{};
    for (int k = 0; k < codePageCount; ++k) {
        if (codePageNumbers[k] == codePage) {
            std::memcpy(table.data(), CodePageTables[k], table.size());
            return table;
        }
    }
    // Reached only when none of the listed code pages matches; the table is still all zeros here.
    deriveCodePageTable(table);
    return table;
}

char readSwitchChar() {
    char c = '/';
    // The fallback is named again because c counts only when the call succeeds.
    return hostSwitchChar(c) ? c : '/';
}

std::string mapHighChars(const std::string& text, const HighCharTable& table) {
    std::string out = text;
    for (char& c : out) {
        auto u = static_cast<uint8_t>(c);
        // Bytes 80h..FFh give indexes 0..127, just the table's size; ASCII stays as it is.
        if (u >= 0x80) c = static_cast<char>(table[u - 0x80]);
    }
    return out;
}

std::string upperCaseNational(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        auto u = static_cast<uint8_t>(c);
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
        else if (u >= 0x80) c = static_cast<char>(upperCaseHighChar(u));
    }
    return out;
}

std::string padDecimal(uint32_t value, int count) {
    // A count of zero or less gives an empty text. Digits are filled from the right, so a value
    // too long loses its high ones: 1234 with count 3 gives "234".
    std::string out(count > 0 ? count : 0, '0');
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out;
}

namespace {

// The last two decimal digits of a value, written at out: each line of a
// listing has five of them.
char* twoDigits(char* out, uint32_t value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace

DateTimeRecord unpackDateTime(uint32_t packed) {
    uint16_t date = packed >> 16;
    uint16_t time = packed & 0xFFFF;
    DateTimeRecord dt;
    // For example, date word 5A21h gives 45, 1 and 1: 1 January 2025.
    dt.year = 1980 + (date >> 9);
    dt.month = (date >> 5) & 0x0F;
    dt.day = date & 0x1F;
    dt.hour = time >> 11;
    dt.minute = (time >> 5) & 0x3F;
    // Seconds are stored halved, so the result is always even.
    dt.second = (time & 0x1F) * 2;
    return dt;
}

std::string dateText(const DateTimeRecord& dt, const CountryInfoRecord& country) {
    const uint32_t year = dt.year % 100;
    // Month first, also in an unknown format, as the United States record.
    uint32_t fields[3] = {dt.month, dt.day, year};
    if (country.dateFormat == 1) {
        fields[0] = dt.day;
        fields[1] = dt.month;
    } else if (country.dateFormat == 2) {
        fields[0] = year;
        fields[1] = dt.month;
        fields[2] = dt.day;
    }
    // Three pairs of digits and two separators fill this exactly; there is no final NUL, so the
    // string is built from the end pointer.
    char text[8];
    char* at = twoDigits(text, fields[0]);
    for (int i = 1; i < 3; ++i) {
        *at++ = country.dateSeparator;
        at = twoDigits(at, fields[i]);
    }
    return std::string(text, at);
}

std::string timeText(const DateTimeRecord& dt, const CountryInfoRecord& country) {
    // Noon to 12:59 is 12 p.m., midnight to 0:59 is 12 a.m.
    constexpr uint16_t noon = 12;
    const bool clock24 = country.timeFormat == 1;
    // On the 12-hour clock 0 and 12 both give 12, and 13 gives 1.
    const uint16_t hour = clock24 ? dt.hour : dt.hour % noon == 0 ? noon : dt.hour % noon;
    char text[6];
    char* at = twoDigits(text, hour);
    *at++ = country.timeSeparator;
    at = twoDigits(at, dt.minute);
    *at++ = clock24 ? ' ' : dt.hour >= noon ? 'p' : 'a';
    // Blanking the zero keeps the width at six characters: 13:05 becomes " 1:05p" with a colon as
    // separator.
    if (text[0] == '0') text[0] = ' ';
    return std::string(text, at);
}
