// The directory search and the attribute query over the folders' listings,
// and the DOS time of a host time.
#include "platform/windows/windows_host.h"

namespace {

constexpr uint8_t exclusiveBits = attrHidden | attrSystem | attrDirectory;

// Files written together share their second: the last conversion serves again.
struct PackedTime {
    bool known = false;
    uint64_t ticks = 0;
    uint32_t packed = 0;
};
PackedTime lastPacked;

// Whole seconds of a host time (100 ns ticks).
constexpr uint64_t ticksPerSecond = 10000000;

uint32_t convertDosTime(const FILETIME& utc) {
    SYSTEMTIME universal{}, local{};
    // The zone's rule for the file's own date, not today's offset, gives a
    // July file its summer time also when it is listed in winter.
    if (!FileTimeToSystemTime(&utc, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return utc.dwHighDateTime & 0x80000000u ? lastDosTime : firstDosTime;
    return packDosFields(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
}

SearchResult dotEntry(const char* name, const FILETIME& written) {
    SearchResult r;
    r.attr = attrDirectory;
    r.time = packDosTime(written);
    r.name = name;
    return r;
}

// The folder part of a search pattern and the pattern itself.
void splitPattern(const std::string& dosPattern, std::string& folder, std::string& pattern) {
    const size_t slash = dosPattern.rfind('\\');
    if (slash != std::string::npos) {
        folder = dosPattern.substr(0, slash + 1);
        pattern = dosPattern.substr(slash + 1);
    } else if (dosPattern.size() >= 2 && dosPattern[1] == ':') {
        folder = dosPattern.substr(0, 2);
        pattern = dosPattern.substr(2);
    } else {
        folder.clear();
        pattern = dosPattern;
    }
}

std::shared_ptr<HostFolder> folderOfPath(const std::string& dosPath) {
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosPath, drive, parts)) return nullptr;
    return folderAt(drive, parts, parts.size());
}

}  // namespace

uint32_t packDosTime(const FILETIME& utc) {
    const uint64_t ticks = (static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime) / ticksPerSecond;
    if (!lastPacked.known || lastPacked.ticks != ticks) lastPacked = {true, ticks, convertDosTime(utc)};
    return lastPacked.packed;
}

std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr) {
    std::vector<SearchResult> out;
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    std::shared_ptr<HostFolder> folder = folderOfPath(folderPath);
    if (!folder || !folder->readable) return out;
    if ((searchAttr & attrVolume) && folder->isRoot) {
        // The label of more than eight characters comes with a point after the eighth.
        std::string label = volumeLabel(folder->hostPath);
        if (label.size() > 8) label.insert(8, ".");
        if (!label.empty() && matchesPattern(pattern, label)) {
            SearchResult r;
            r.attr = attrVolume;
            r.time = packDosTime(folder->written);
            r.name = label;
            out.push_back(r);
        }
    }
    if (searchAttr == attrVolume) return out;
    if (!folder->isRoot && (searchAttr & attrDirectory)) {
        if (matchesPattern(pattern, ".")) out.push_back(dotEntry(".", folder->written));
        if (matchesPattern(pattern, "..")) out.push_back(dotEntry("..", parentTime(*folder)));
    }
    for (const HostEntry& entry : folder->entries) {
        if (!matchesPattern(pattern, entry.dos)) continue;
        if (entry.info.attr & exclusiveBits & ~searchAttr) continue;
        out.push_back(entry.info);
    }
    return out;
}

bool queryAttributes(const std::string& dosPath, uint8_t& attr) {
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosPath, drive, parts)) return false;
    if (parts.empty()) {
        if (!folderAt(drive, parts, 0)) return false;
        attr = attrDirectory;
        return true;
    }
    std::shared_ptr<HostFolder> folder = folderAt(drive, parts, parts.size() - 1);
    HostEntry* entry = folder ? folder->findDos(parts.back()) : nullptr;
    if (!entry) return false;
    attr = entry->info.attr;
    return true;
}
