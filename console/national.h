// Country-dependent text and characters: dates, times, numbers with leading
// zeros, the switch character, upper-casing, and Windows texts mapped to the
// active DOS code page.
#pragma once

#include <cstdint>
#include <string>

struct CountryInfoRecord {
    uint16_t dateFormat = 0;       // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char decimalSeparator = 0;
    char dateSeparator = 0;
    char timeSeparator = 0;
    uint8_t timeFormat = 0;        // 1: 24-hour clock
};

extern CountryInfoRecord CountryInfo;
extern uint16_t countryCode;
extern char switchChar;
extern uint16_t activeCodePage;
extern uint8_t highCharTable[128];

// The ten DOS code pages with a table for Windows (1252) texts, in table order.
constexpr int codePageCount = 10;
extern const uint16_t codePageNumbers[codePageCount];
// Entry i of table k: the character of code page k showing the sign of 1252 character 80h + i.
extern const uint8_t CodePageTables[codePageCount][128];
// The same table for the active code page by the same rule, from the host's
// conversions of 1252 and of the code page: for the code pages beyond the ten.
void deriveCodePageTable(uint8_t (&table)[128]);

struct DateTimeRecord {
    uint16_t year, month, day, hour, minute, second;
};

void initNationalSupport();
void readCountryInfo(uint8_t country);
void selectCodePageTable();
void readSwitchChar();

std::string mapHighChars(const std::string& text);
std::string upperCaseNational(const std::string& text);
std::string padDecimal(uint32_t value, int count);
DateTimeRecord unpackDateTime(uint32_t packed);
std::string dateText(const DateTimeRecord& dt);
std::string timeText(const DateTimeRecord& dt);
