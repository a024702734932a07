// What the search asks of a folder, and the DOS time of a host time.
#include "platform/windows/windows_host.h"

namespace {

// Files written together share their second: the last conversion serves again.
struct PackedTime {
    bool known = false;
    uint64_t ticks = 0;
    uint32_t packed = 0;
};

// Whole seconds of a host time (100 ns ticks).
constexpr uint64_t ticksPerSecond = 10000000;
// The host converts times below 2^63 ticks only; one above is past 2107.
constexpr DWORD beyondConversion = 0x80000000u;

// The zone's rule for one year: the dynamic time-zone data where the system
// holds the year, else the nearest rule it has (often today's). The year of
// the last conversion is kept, as files of one folder share their years.
struct YearRule {
    bool known = false;
    WORD year = 0;
    bool found = false;
    TIME_ZONE_INFORMATION zone{};
};
// The time zone that the process converts host times in, which it has
// once: the rule of the last year asked, and the last conversion.
struct LocalZone {
    YearRule lastRule;
    PackedTime lastPacked;
};
LocalZone localZone;

const TIME_ZONE_INFORMATION* zoneRuleOf(WORD year) {
    YearRule& rule = localZone.lastRule;
    if (!rule.known || rule.year != year) {
        rule = {true, year, false, {}};
        rule.found = GetTimeZoneInformationForYear(year, nullptr, &rule.zone) != 0;
    }
    return rule.found ? &rule.zone : nullptr;
}

uint32_t convertDosTime(const FILETIME& utc) {
    SYSTEMTIME universal{}, local{};
    // The rule of the file's own year, not today's offset or rule, gives a
    // July file its summer time in winter and a 2006 file the rule of 2006.
    if (!FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(zoneRuleOf(universal.wYear), &universal, &local))
        return utc.dwHighDateTime & beyondConversion ? lastDosTime : firstDosTime;
    return packDosFields(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
}

}  // namespace

void forgetPackedTime() {
    localZone = {};
}

uint32_t packDosTime(const FILETIME& utc) {
    const uint64_t ticks = (static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime) / ticksPerSecond;
    PackedTime& last = localZone.lastPacked;
    if (!last.known || last.ticks != ticks) last = {true, ticks, convertDosTime(utc)};
    return last.packed;
}

// 1601-01-01, where host times start, lies this many seconds before 1970-01-01.
constexpr int64_t secondsFrom1601To1970 = 11644473600;

int64_t secondsSince1970(const FILETIME& utc) {
    const uint64_t ticks = static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime;
    return static_cast<int64_t>(ticks / ticksPerSecond) - secondsFrom1601To1970;
}

bool localTimeOf(int64_t hostTime, LocalTime& local) {
    if (hostTime < -secondsFrom1601To1970) return false;
    const uint64_t ticks = static_cast<uint64_t>(hostTime + secondsFrom1601To1970) * ticksPerSecond;
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{}, there{};
    FILETIME localTicks{};
    // The rule of the time's own year, as for its DOS time.
    if (!FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(zoneRuleOf(universal.wYear), &universal, &there) ||
        !SystemTimeToFileTime(&there, &localTicks))
        return false;
    const uint64_t shifted = static_cast<uint64_t>(localTicks.dwHighDateTime) << 32 | localTicks.dwLowDateTime;
    local = {there.wYear, there.wMonth, there.wDay, there.wHour, there.wMinute, there.wSecond,
             static_cast<int32_t>(static_cast<int64_t>(shifted / ticksPerSecond) - static_cast<int64_t>(ticks / ticksPerSecond))};
    return true;
}

const SearchResult* HostFolder::namedEntry(const std::string& upperName) {
    const HostEntry* entry = findDos(upperName);
    return entry ? &entry->info : nullptr;
}

uint32_t HostFolder::ownTime() { return packDosTime(written); }

uint32_t HostFolder::parentTime() { return packDosTime(parentWrittenTime(*this)); }

std::string HostFolder::volumeLabel() { return volumeLabelOf(hostPath); }

std::string HostFolder::entryHostPrefix() const { return narrow(childPath(hostPath, L"")); }

const SearchResult* HostFolder::hostNamed(const std::string& hostName) {
    const HostEntry* entry = findHost(widen(hostName));
    return entry ? &entry->info : nullptr;
}
