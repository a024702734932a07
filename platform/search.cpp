// The directory search and the attribute query: DOS attributes, times and
// sizes of host entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// ones derived from the host's mode and name. An open file is asked through
// its descriptor.
void applyDosAttrib(HostFolder& folder, const HostEntry& entry, int fd, uint8_t& attr) {
    if (folder.xattrUnsupported.load(std::memory_order_relaxed)) return;
    char value[64];
    const char* name = "user.DOSATTRIB";
    const ssize_t n = fd >= 0 ? fgetxattr(fd, name, value, sizeof value)
                              : getxattr(childPath(folder.hostPath, entry.host).c_str(), name, value, sizeof value);
    if (n < 0) {
        if (errno == ENOTSUP) folder.xattrUnsupported.store(true, std::memory_order_relaxed);
        return;
    }
    uint8_t bits = 0;
    if (parseDosAttrib(value, static_cast<size_t>(n), bits))
        attr = static_cast<uint8_t>((attr & ~dosAttribBits) | (bits & dosAttribBits));
}

// The info of an entry from the status of what it names (a link's target);
// fd, when not -1, is the entry opened.
void setInfo(HostFolder& folder, HostEntry& entry, const struct stat& st, int fd) {
    EntryFacts& r = entry.info;
    entry.regular = S_ISREG(st.st_mode);
    r.attr = hostAttributes(st, entry.host);
    applyDosAttrib(folder, entry, fd, r.attr);
    r.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    r.time = packDosTime(st.st_mtime);
}

// Opens an entry and keeps the descriptor only while it is a regular file:
// a link or a race may have put something else under the name. -1 when not.
int openRegularEntry(const HostFolder& folder, const HostEntry& entry, struct stat& st) {
    const int fd = openEntryForReading(folder.fd, entry.host.c_str());
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// An empty file is analysed from no bytes: there is nothing to read.
std::unique_ptr<AnalysisFile> analysisFileOf(int fd, const struct stat& st) {
    if (st.st_size > 0) return hostAnalysisFile(fd, static_cast<uint64_t>(st.st_size));
    close(fd);
    return memoryAnalysisFile({});
}

// A regular file opened before anything else is asked of it: the status of
// the open file gives its info. nullptr when it could not be opened or is no
// longer a regular file; the caller then looks it up by name as usual.
std::unique_ptr<AnalysisFile> openFirst(HostFolder& folder, HostEntry& entry) {
    struct stat st{};
    const int fd = openRegularEntry(folder, entry, st);
    if (fd < 0) return nullptr;
    entry.infoKnown = true;
    setInfo(folder, entry, st, fd);
    return analysisFileOf(fd, st);
}

// A file whose info is known, opened for analysis; an empty one is never
// opened. nullptr when it cannot be opened.
std::unique_ptr<AnalysisFile> openKnown(const HostFolder& folder, const HostEntry& entry) {
    if (entry.info.size == 0) return memoryAnalysisFile({});
    struct stat st{};
    const int fd = openRegularEntry(folder, entry, st);
    return fd < 0 ? nullptr : analysisFileOf(fd, st);
}

// What the search reports of an entry whose info is known.
SearchResult resultOf(const HostEntry& entry) {
    SearchResult r;
    r.attr = entry.info.attr;
    r.time = entry.info.time;
    r.size = entry.info.size;
    r.name = entry.dos;
    r.hostName = entry.host;
    r.viaLink = entry.info.viaLink;
    return r;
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
// again. Each thread keeps its own; a fresh start of the layer (a new TZ)
// makes every thread's stale.
struct PackedTime {
    unsigned generation = 0;
    time_t t = 0;
    uint32_t packed = 0;
};
std::atomic<unsigned> packedGeneration = 1;
thread_local PackedTime lastPacked;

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
    const unsigned generation = packedGeneration.load(std::memory_order_relaxed);
    if (lastPacked.generation != generation || lastPacked.t != t) lastPacked = {generation, t, convertDosTime(t)};
    return lastPacked.packed;
}

void forgetPackedTime() { packedGeneration.fetch_add(1, std::memory_order_relaxed); }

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
    setInfo(folder, entry, st, -1);
    return true;
}

FolderSearch::FolderSearch(const std::string& dosPattern, uint8_t searchAttr) : searchAttr_(searchAttr) {
    std::string folderPath, pattern;
    splitPattern(dosPattern, folderPath, pattern);
    find(folderPath, {pattern});
}

FolderSearch::FolderSearch(const std::string& dosFolder, const std::vector<std::string>& patterns, uint8_t searchAttr)
    : searchAttr_(searchAttr) {
    find(dosFolder, patterns);
}

void FolderSearch::find(const std::string& dosFolder, const std::vector<std::string>& patterns) {
    auto matches = [&](const std::string& name) {
        for (const std::string& pattern : patterns)
            if (matchesPattern(pattern, name)) return true;
        return false;
    };
    folder_ = folderOfPath(dosFolder);
    if (!folder_ || !folder_->readable) return;
    if ((searchAttr_ & attrVolume) && folder_->isRoot) {
        // The label of more than eight characters comes with a point after the eighth.
        std::string label = fileSystemLabel(folder_->self);
        if (label.size() > 8) label.insert(8, ".");
        if (!label.empty() && matches(label)) {
            SearchResult r;
            r.attr = attrVolume;
            r.time = packDosTime(folder_->self.st_mtime);
            r.name = label;
            ready_.push_back(r);
        }
    }
    if (searchAttr_ == attrVolume) return;
    if (!folder_->isRoot && (searchAttr_ & attrDirectory)) {
        if (matches(".")) ready_.push_back(dotEntry(".", folder_->self));
        if (matches("..")) ready_.push_back(dotEntry("..", parentStat(*folder_)));
    }
    // In the order of the names as they are shown, whatever the case of the host names.
    for (uint32_t i : folder_->byDosName)
        if (matches(folder_->entries[i].dos)) hostEntries_.push_back(i);
    pseudo_ = onPseudoFileSystem(*folder_);
}

FolderSearch::~FolderSearch() = default;

const std::string& FolderSearch::name(size_t i) const {
    return i < ready_.size() ? ready_[i].name : folder_->entries[hostEntries_[i - ready_.size()]].dos;
}

bool FolderSearch::mayBeFolder(size_t i) const {
    if (i < ready_.size()) return (ready_[i].attr & attrDirectory) != 0;
    const unsigned char type = folder_->entries[hostEntries_[i - ready_.size()]].type;
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

FolderSearch::Found FolderSearch::fill(size_t i, bool openForAnalysis) {
    Found found;
    if (i < ready_.size()) {
        found.listed = true;
        found.info = ready_[i];
        return found;
    }
    HostEntry& entry = folder_->entries[hostEntries_[i - ready_.size()]];
    const bool open = openForAnalysis && !pseudo_;
    if (open && entry.type == DT_REG && !entry.infoKnown) found.file = openFirst(*folder_, entry);
    if (!entryInfo(*folder_, entry) || (entry.info.attr & exclusiveBits & ~searchAttr_)) {
        found.file.reset();
        return found;
    }
    found.listed = true;
    found.info = resultOf(entry);
    if (open && !found.file && entry.regular) found.file = openKnown(*folder_, entry);
    return found;
}

namespace {

std::vector<SearchResult> listedEntries(FolderSearch& search) {
    std::vector<SearchResult> out;
    for (size_t i = 0; i < search.count(); ++i) {
        FolderSearch::Found found = search.fill(i, false);
        if (found.listed) out.push_back(std::move(found.info));
    }
    return out;
}

}  // namespace

std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr) {
    FolderSearch search(dosPattern, searchAttr);
    return listedEntries(search);
}

std::vector<SearchResult> findEntries(const std::string& dosFolder, const std::vector<std::string>& patterns,
                                      uint8_t searchAttr) {
    FolderSearch search(dosFolder, patterns, searchAttr);
    return listedEntries(search);
}

std::vector<SearchResult> findFolders(const std::string& dosPattern) {
    FolderSearch search(dosPattern, attrDirectory);
    std::vector<SearchResult> out;
    for (size_t i = 0; i < search.count(); ++i) {
        if (!search.mayBeFolder(i)) continue;
        FolderSearch::Found found = search.fill(i, false);
        if (found.listed && (found.info.attr & attrDirectory)) out.push_back(std::move(found.info));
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
    if (!entry || !entryInfo(*folder, *entry)) return false;
    attr = entry->info.attr;
    return true;
}
