// Country-dependent text and characters: dates, times, numbers with leading
// zeros, the switch character, upper-casing, and Windows texts mapped to the
// active DOS code page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct CountryInfoRecord {
    uint16_t dateFormat = 0;       // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char decimalSeparator = 0;
    char dateSeparator = 0;
    char timeSeparator = 0;
    uint8_t timeFormat = 0;        // 1: 24-hour clock
};

// Windows (1252) characters 80h..FFh as the active DOS code page shows them.
using HighCharTable = std::array<uint8_t, 128>;

// The country and code page of the run, read from the host once at start-up.
struct National {
    CountryInfoRecord country;  // a failing host call leaves the zero record
    HighCharTable highChars{};  // of the host's code page
    char switchChar = '/';      // the character that starts an option
};

// The ten DOS code pages with a table for Windows (1252) texts, in table order.
constexpr int codePageCount = 10;
extern const uint16_t codePageNumbers[codePageCount];
// Entry i of table k: the character of code page k showing the sign of 1252 character 80h + i.
extern const uint8_t CodePageTables[codePageCount][128];
// The same table for the active code page by the same rule, from the host's
// conversions of 1252 and of the code page: for the code pages beyond the ten.
void deriveCodePageTable(HighCharTable& table);
// The table of a code page: one of the ten, or derived from the host.
HighCharTable highCharTableOf(uint16_t codePage);

struct DateTimeRecord {
    uint16_t year, month, day, hour, minute, second;
};

// The country, the code page and the switch character the host sets.
National readNationalSupport();
CountryInfoRecord readCountryInfo();
char readSwitchChar();

std::string mapHighChars(const std::string& text, const HighCharTable& table);
std::string upperCaseNational(const std::string& text);
std::string padDecimal(uint32_t value, int count);
DateTimeRecord unpackDateTime(uint32_t packed);
std::string dateText(const DateTimeRecord& dt, const CountryInfoRecord& country);
std::string timeText(const DateTimeRecord& dt, const CountryInfoRecord& country);
