// The directory search and the attribute query: DOS attributes, times and
// sizes of host entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host.h"

namespace {

constexpr uint8_t dosAttribBits = attrReadOnly | attrHidden | attrSystem | attrArchive;
constexpr uint8_t exclusiveBits = attrHidden | attrSystem | attrDirectory;
constexpr uint32_t firstDosTime = (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
constexpr uint32_t lastDosTime = 0xFF9FBF7Du;           // 2107-12-31 23:59:58
constexpr int firstDosYear = 1980;
constexpr int lastDosYear = 2107;

uint8_t hostAttributes(const struct stat& st, const std::string& hostName) {
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= attrDirectory;
    else if (S_ISREG(st.st_mode)) attr |= attrArchive;
    else attr |= attrSystem;
    if (!(st.st_mode & S_IWUSR)) attr |= attrReadOnly;
    if (!hostName.empty() && hostName[0] == '.') attr |= attrHidden;
    return attr;
}

// Samba and Wine keep DOS attributes in user.DOSATTRIB; they replace the
// ones derived from the host's mode and name.
void applyDosAttrib(HostFolder& folder, const HostEntry& entry, uint8_t& attr) {
    if (folder.xattrUnsupported) return;
    char value[64];
    const ssize_t n = getxattr(childPath(folder.hostPath, entry.host).c_str(), "user.DOSATTRIB", value, sizeof value);
    if (n < 0) {
        if (errno == ENOTSUP) folder.xattrUnsupported = true;
        return;
    }
    uint8_t bits = 0;
    if (parseDosAttrib(value, static_cast<size_t>(n), bits))
        attr = static_cast<uint8_t>((attr & ~dosAttribBits) | (bits & dosAttribBits));
}

SearchResult dotEntry(const char* name, const struct stat& st) {
    SearchResult r;
    r.attr = attrDirectory;
    r.time = packDosTime(st.st_mtime);
    r.name = name;
    r.hostName = name;
    return r;
}

// The folder above in the DOS path, for the ".." entry: not the host's
// "..", which a link would lead elsewhere.
const struct stat& parentStat(const HostFolder& folder) { return folder.up ? folder.up->self : folder.self; }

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

namespace {

// Files written together share their second: the last conversion serves
// again. A fresh start of the layer (a new TZ) forgets it.
struct PackedTime {
    bool known = false;
    time_t t = 0;
    uint32_t packed = 0;
};
PackedTime lastPacked;

uint32_t convertDosTime(time_t t) {
    tm local{};
    if (!localtime_r(&t, &local)) return t < 0 ? firstDosTime : lastDosTime;
    const long year = static_cast<long>(local.tm_year) + 1900;
    if (year < firstDosYear) return firstDosTime;
    if (year > lastDosYear) return lastDosTime;
    const auto date = static_cast<uint32_t>((year - firstDosYear) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    // A leap second still fits the five bits of two-second units.
    const auto time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

}  // namespace

uint32_t packDosTime(time_t t) {
    if (!lastPacked.known || lastPacked.t != t) lastPacked = {true, t, convertDosTime(t)};
    return lastPacked.packed;
}

void forgetPackedTime() { lastPacked = {}; }

bool parseDosAttrib(const char* value, size_t length, uint8_t& bits) {
    size_t i = 0;
    if (length >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) i = 2;
    unsigned long number = 0;
    size_t digits = 0;
    for (; i < length; ++i, ++digits) {
        const char c = value[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Only the low byte matters; the rest of a long number is dropped as it comes.
        number = (number << 4 | static_cast<unsigned long>(d)) & 0xFFFF;
    }
    if (digits == 0) return false;
    bits = static_cast<uint8_t>(number);
    return true;
}

bool entryInfo(HostFolder& folder, HostEntry& entry) {
    if (entry.infoKnown) return !entry.vanished;
    entry.infoKnown = true;
    EntryFacts& r = entry.info;
    struct stat st{};
    // A listing that names the type spares the second look at a non-link.
    const bool maybeLink = entry.type == DT_LNK || entry.type == DT_UNKNOWN;
    if (fstatat(folder.fd, entry.host.c_str(), &st, maybeLink ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        entry.vanished = true;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        r.viaLink = true;
        struct stat target{};
        if (fstatat(folder.fd, entry.host.c_str(), &target, 0) != 0) {
            // A dangling link lists as an empty file.
            r.attr = attrArchive;
            if (entry.host[0] == '.') r.attr |= attrHidden;
            r.time = packDosTime(st.st_mtime);
            return true;
        }
        st = target;
    }
    entry.regular = S_ISREG(st.st_mode);
    r.attr = hostAttributes(st, entry.host);
    applyDosAttrib(folder, entry, r.attr);
    r.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    r.time = packDosTime(st.st_mtime);
    return true;
}

namespace {

bool mayBeFolder(const HostEntry& entry) {
    return entry.type == DT_DIR || entry.type == DT_LNK || entry.type == DT_UNKNOWN;
}

std::vector<SearchResult> search(const std::string& dosFolder, const std::vector<std::string>& patterns,
                                 uint8_t searchAttr, bool foldersOnly) {
    auto matches = [&](const std::string& name) {
        for (const std::string& pattern : patterns)
            if (matchesPattern(pattern, name)) return true;
        return false;
    };
    std::vector<SearchResult> out;
    std::shared_ptr<HostFolder> folder = folderOfPath(dosFolder);
    if (!folder || !folder->readable) return out;
    if ((searchAttr & attrVolume) && folder->isRoot) {
        // The label of more than eight characters comes with a point after the eighth.
        std::string label = fileSystemLabel(folder->self);
        if (label.size() > 8) label.insert(8, ".");
        if (!label.empty() && matches(label)) {
            SearchResult r;
            r.attr = attrVolume;
            r.time = packDosTime(folder->self.st_mtime);
            r.name = label;
            out.push_back(r);
        }
    }
    if (searchAttr == attrVolume) return out;
    if (!folder->isRoot && (searchAttr & attrDirectory)) {
        if (matches(".")) out.push_back(dotEntry(".", folder->self));
        if (matches("..")) out.push_back(dotEntry("..", parentStat(*folder)));
    }
    // In the order of the names as they are shown, whatever the case of the host names.
    for (uint32_t i : folder->byDosName) {
        HostEntry& entry = folder->entries[i];
        if (foldersOnly && !mayBeFolder(entry)) continue;
        if (!matches(entry.dos) || !entryInfo(*folder, entry)) continue;
        if (entry.info.attr & exclusiveBits & ~searchAttr) continue;
        if (foldersOnly && !(entry.info.attr & attrDirectory)) continue;
        SearchResult& r = out.emplace_back();
        r.attr = entry.info.attr;
        r.time = entry.info.time;
        r.size = entry.info.size;
        r.name = entry.dos;
        r.hostName = entry.host;
        r.viaLink = entry.info.viaLink;
    }
    return out;
}

}  // namespace

std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr) {
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    return search(folderPath, std::vector<std::string>{pattern}, searchAttr, false);
}

std::vector<SearchResult> findEntries(const std::string& dosFolder, const std::vector<std::string>& patterns,
                                      uint8_t searchAttr) {
    return search(dosFolder, patterns, searchAttr, false);
}

std::vector<SearchResult> findFolders(const std::string& dosPattern, uint8_t searchAttr) {
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    return search(folderPath, std::vector<std::string>{pattern}, searchAttr, true);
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
    if (!entry || !entryInfo(*folder, *entry)) return false;
    attr = entry->info.attr;
    return true;
}
