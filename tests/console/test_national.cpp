// Country-dependent dates and times, leading zeros, code-page mapping.
#include <gtest/gtest.h>

#include "console/national.h"

namespace {

// Seconds are left at 0, as neither text under test shows them.
DateTimeRecord at(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
    return {year, month, day, hour, minute, 0};
}

CountryInfoRecord country(uint16_t dateFormat, char dateSep, char timeSep, uint8_t timeFormat) {
    CountryInfoRecord c;
    c.dateFormat = dateFormat;
    c.dateSeparator = dateSep;
    c.timeSeparator = timeSep;
    c.timeFormat = timeFormat;
    return c;
}

}  // namespace

// The width is exact in both directions: 123 in two places loses its first digit, 7 gains a zero,
// and a width of 0 gives an empty text.
TEST(PadDecimal, KeepsTheLastDigitsWithLeadingZeros) {
    EXPECT_EQ(padDecimal(7, 2), "07");
    EXPECT_EQ(padDecimal(123, 2), "23");
    EXPECT_EQ(padDecimal(5, 0), "");
    EXPECT_EQ(padDecimal(65535, 6), "065535");
}

// Format 0 is month-day-year, 1 is day-month-year and 2 is year-month-day. The year keeps its last
// two digits, so 2003 is written 03.
TEST(DateText, ThreeOrders) {
    const struct {
        uint16_t format;
        uint16_t year;
        const char* text;
    } cases[] = {
        {0, 1995, "03-07-95"}, {1, 1995, "07-03-95"}, {2, 1995, "95-03-07"}, {0, 2003, "03-07-03"},
        {7, 1995, "03-07-95"},  // an unknown format is written month first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateText(at(c.year, 3, 7, 0, 0), country(c.format, '-', ':', 0)), c.text) << c.format;
    }
}

// Both clocks fill six columns: the 12-hour one ends in "a" or "p", the 24-hour one in a blank.
// Hour 0 becomes 12a and hour 12 becomes 12p, while 13 becomes 1p; a plain remainder by 12 would
// show 0 for the first two.
TEST(TimeText, BothClocks) {
    const struct {
        uint8_t format;
        uint16_t hour, minute;
        const char* text;
    } cases[] = {
        {1, 9, 5, " 9:05 "}, {1, 13, 45, "13:45 "}, {1, 0, 10, " 0:10 "},
        {0, 13, 45, " 1:45p"}, {0, 9, 5, " 9:05a"}, {0, 12, 30, "12:30p"}, {0, 0, 10, "12:10a"}, {0, 23, 59, "11:59p"},
        {0, 12, 0, "12:00p"}, {0, 0, 0, "12:00a"}, {0, 11, 59, "11:59a"}, {0, 1, 0, " 1:00a"},
    };
    for (const auto& c : cases) {
        // The format is an 8-bit integer, which a stream would print as a character, hence the
        // int().
        EXPECT_EQ(timeText(at(1995, 3, 7, c.hour, c.minute), country(0, '-', ':', c.format)), c.text) << int(c.format) << " " << c.hour;
    }
}

TEST(UnpackDateTime, SplitsThePackedFields) {
    // The date is the high word and the time the low one: 15 << 9 | 3 << 5 | 7 is 7783, and 13 <<
    // 11 | 45 << 5 | 29 is 28093. Years count from 1980 and seconds are stored in steps of two, so
    // 29 must come back as 58.
    const uint32_t packed = (uint32_t{(1995 - 1980) << 9 | 3 << 5 | 7} << 16) | (13 << 11 | 45 << 5 | 29);
    DateTimeRecord dt = unpackDateTime(packed);
    EXPECT_EQ(dt.year, 1995);
    EXPECT_EQ(dt.month, 3);
    EXPECT_EQ(dt.day, 7);
    EXPECT_EQ(dt.hour, 13);
    EXPECT_EQ(dt.minute, 45);
    EXPECT_EQ(dt.second, 58);
}

TEST(MapHighChars, TellingEntriesOfEveryCodePage) {
    // Rows: 1252 character, then the expected character in 437 850 852 857 860 861 862 863 864 865.
    const uint8_t telling[][11] = {
        {0x80, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
        {0x83, 0x9F, 0x9F, 0x20, 0x20, 0x20, 0x9F, 0x9F, 0x9F, 0x20, 0x9F},
        {0x95, 0xFA, 0xFA, 0x20, 0x20, 0xFA, 0xF9, 0xF9, 0xFA, 0x82, 0xFA},
        {0xA0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
        {0xA7, 0x15, 0xF5, 0xF5, 0xF5, 0x15, 0x15, 0x15, 0x8F, 0x15, 0x15},
        {0xB0, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0x80, 0xF8},
        {0xC4, 0x8E, 0x8E, 0x8E, 0x8E, 0x20, 0x8E, 0x20, 0x20, 0x20, 0x8E},
        {0xC9, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x20, 0x90, 0x20, 0x90},
        {0xDF, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0x90, 0xE1},
        {0xE9, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x20, 0x82, 0x20, 0x82},
        {0xF1, 0xA4, 0xA4, 0x20, 0xA4, 0xA4, 0x20, 0xA4, 0x20, 0x20, 0xA4},
        {0xFF, 0x98, 0x98, 0x20, 0xED, 0x20, 0x20, 0x20, 0x20, 0x20, 0x98},
    };
    // Column k + 1 belongs to codePageNumbers[k], so the columns above must keep the order of that
    // table, and a new code page needs a column of its own.
    for (int k = 0; k < codePageCount; ++k) {
        const HighCharTable table = highCharTableOf(codePageNumbers[k]);
        for (const auto& row : telling) {
            const std::string in(1, static_cast<char>(row[0]));
            // The cast back to unsigned matters: where char is signed, 0x82 would otherwise
            // compare as -126. A character with no counterpart in the code page is expected as a
            // blank, 0x20.
            EXPECT_EQ(static_cast<uint8_t>(mapHighChars(in, table)[0]), row[k + 1])
                << "code page " << codePageNumbers[k] << " char " << std::hex << int(row[0]);
        }
    }
    // Characters below 0x80 pass unchanged. The blank after \xE9 also ends the hexadecimal escape,
    // which would swallow a following "a".
    EXPECT_EQ(mapHighChars("Caf\xE9 au lait", highCharTableOf(437)), "Caf\x82 au lait");
}

TEST(MapHighChars, UnknownCodePageTurnsHighCharactersIntoZero) {
    const HighCharTable zero{};
    // The length of 3 is given because the literal would otherwise end at its zero byte; the
    // mapped text keeps its length.
    EXPECT_EQ(mapHighChars("a\xE9z", zero), std::string("a\0z", 3));
}

// Digits and the hyphen stay as they are.
TEST(UpperCaseNational, AsciiLetters) { EXPECT_EQ(upperCaseNational("cvid-1z"), "CVID-1Z"); }
