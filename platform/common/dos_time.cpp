/*
 * Packs date and time fields into one 32-bit DOS value; a year out of range either gives a fixed
 * limit or is clamped alone.
 */
#include "platform/common/layer.h"

namespace {

constexpr int firstDosYear = 1980;
constexpr int lastDosYear = 2107;

}  // namespace

uint32_t packDosFieldsKeepingDay(long year, int month, int day, int hour, int minute, int second) {
    // Clamping first keeps packDosFields from returning its fixed limits: 1975-03-04 packs as
    // 1980-03-04.
    const long clamped = year < firstDosYear ? firstDosYear : year > lastDosYear ? lastDosYear : year;
    return packDosFields(clamped, month, day, hour, minute, second);
}

uint32_t packDosFields(long year, int month, int day, int hour, int minute, int second) {
    if (year < firstDosYear) return firstDosTime;
    if (year > lastDosYear) return lastDosTime;
    // The year 2107 gives 127, the most that seven year bits hold.
    const auto date = static_cast<uint32_t>((year - firstDosYear) << 9 | month << 5 | day);
    // A leap second still fits the five bits of two-second units.
    const auto time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}
