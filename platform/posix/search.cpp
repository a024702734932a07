// What the search asks of a folder: DOS attributes, times and sizes of
// host entries, and the files opened for analysis.
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/posix/host.h"

namespace {

constexpr uint8_t dosAttribBits = attrReadOnly | attrHidden | attrSystem | attrArchive;

uint8_t hostTypeOf(const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return hostFifo;
    if (S_ISSOCK(st.st_mode)) return hostSocket;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return hostDevice;
    return hostPlain;
}

uint8_t hostAttributes(const struct stat& st, const char* hostName) {
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= attrDirectory;
    else if (S_ISREG(st.st_mode)) attr |= attrArchive;
    else attr |= attrSystem;
    if (!(st.st_mode & S_IWUSR)) attr |= attrReadOnly;
    if (hostName[0] == '.') attr |= attrHidden;
    return attr;
}

// Samba and Wine keep DOS attributes in user.DOSATTRIB; they replace the
// ones derived from the host's mode and name. An open file is asked through
// its descriptor.
void applyDosAttrib(HostFolder& folder, const HostEntry& entry, int fd, uint8_t& attr) {
    if (folder.xattrUnsupported.load(std::memory_order_relaxed)) return;
    char value[64];
    const char* name = "user.DOSATTRIB";
    ssize_t n = -1;
    if (fd >= 0) {
        n = fgetxattr(fd, name, value, sizeof value);
    } else {
        // A folder only passed on the way knows no host path; its descriptor names it.
        if (folder.hostPath.empty() && folder.fd < 0) return;
        const std::string path = folder.hostPath.empty()
                                     ? "/proc/self/fd/" + std::to_string(folder.fd) + "/" + entry.host
                                     : childPath(folder.hostPath, entry.host);
        n = getxattr(path.c_str(), name, value, sizeof value);
    }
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
    r.hostType = hostTypeOf(st);
    r.time = packDosTimeKeepingYear(st.st_mtime, r.outsideYear);
    r.hostTime = st.st_mtime;
}

// Opens an entry only while it is a regular file: a link or a race may have
// put something else under the name. -1 when not.
int openRegularEntry(const HostFolder& folder, const HostEntry& entry, struct stat& st) {
    return openRegularEntry(folder.fd, entry.host, shownAsFile(entry), st);
}

// An empty file is analysed from no bytes: there is nothing to read.
std::unique_ptr<AnalysisFile> analysisFileOf(int fd, const struct stat& st) {
    if (st.st_size > 0) return hostAnalysisFile(fd, static_cast<uint64_t>(st.st_size));
    closeFileLater(fd);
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

// The folder above in the DOS path, for the ".." entry: not the host's
// "..", which a link would lead elsewhere.
const struct stat& parentStat(const HostFolder& folder) {
    return folder.up ? static_cast<const HostFolder&>(*folder.up).self : folder.self;
}

// Files written together share their second: the last conversion serves
// again. Each thread keeps its own; a fresh start of the layer (a new TZ)
// makes every thread's stale.
struct PackedTime {
    unsigned generation = 0;
    time_t t = 0;
    uint32_t packed = 0;
};
// The generation of the process's time zone, which it has once.
std::atomic<unsigned> packedGeneration = 1;
thread_local PackedTime lastPacked;

void copyFacts(const EntryFacts& facts, SearchResult& out) {
    out.attr = facts.attr;
    out.viaLink = facts.viaLink;
    out.time = facts.time;
    out.size = facts.size;
    out.hostType = facts.hostType;
    out.outsideYear = facts.outsideYear;
    out.hostTime = facts.hostTime;
}

// An entry's search result with its names, for a lookup by name; the search
// of a folder takes the names from its listing instead.
const SearchResult* withNames(HostFolder& folder, const HostEntry& entry) {
    SearchResult& r = folder.answers.emplace_back();
    copyFacts(entry.info, r);
    r.name = entry.dos;
    r.hostName = entry.host;
    return &r;
}

uint32_t convertDosTime(time_t t) {
    tm local{};
    if (!localtime_r(&t, &local)) return t < 0 ? firstDosTime : lastDosTime;
    return packDosFields(static_cast<long>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec);
}

}  // namespace

uint32_t packDosTime(time_t t) {
    const unsigned generation = packedGeneration.load(std::memory_order_relaxed);
    if (lastPacked.generation != generation || lastPacked.t != t) lastPacked = {generation, t, convertDosTime(t)};
    return lastPacked.packed;
}

uint32_t packDosTimeKeepingYear(time_t t, int16_t& outsideYear) {
    // Between 1980-01-02 and 2107-12-30 in UTC every time zone keeps the year in range.
    constexpr time_t surelyInside = 315619200, surelyInsideUntil = 4354646400;
    outsideYear = 0;
    if (t >= surelyInside && t < surelyInsideUntil) return packDosTime(t);
    tm local{};
    if (!localtime_r(&t, &local)) return t < 0 ? firstDosTime : lastDosTime;
    const long year = static_cast<long>(local.tm_year) + 1900;
    if (year < 1980 || year > 2107) outsideYear = static_cast<int16_t>(year < -9999 ? -9999 : year > 9999 ? 9999 : year);
    return packDosFieldsKeepingDay(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool localTimeOf(int64_t hostTime, LocalTime& local) {
    const auto t = static_cast<time_t>(hostTime);
    tm fields{};
    if (t != hostTime || !localtime_r(&t, &fields)) return false;
    local = {static_cast<int64_t>(fields.tm_year) + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
             fields.tm_min, fields.tm_sec, static_cast<int32_t>(fields.tm_gmtoff)};
    return true;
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

void knownEntryInfo(HostFolder& folder, HostEntry& entry, const struct stat& st) { setInfo(folder, entry, st, -1); }

bool entryInfo(HostFolder& folder, HostEntry& entry) {
    if (entry.infoKnown) return !entry.vanished;
    entry.infoKnown = true;
    EntryFacts& r = entry.info;
    struct stat st{};
    // A listing that names the type spares the second look at a non-link.
    const bool maybeLink = entry.type == DT_LNK || entry.type == DT_UNKNOWN;
    if (fstatat(folder.fd, entry.host, &st, maybeLink ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        entry.vanished = true;
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        r.viaLink = true;
        struct stat target{};
        if (fstatat(folder.fd, entry.host, &target, 0) != 0) {
            // A link that leads nowhere lists as an empty file, marked.
            r.attr = attrArchive;
            if (entry.host[0] == '.') r.attr |= attrHidden;
            r.hostType = hostBrokenLink;
            r.time = packDosTimeKeepingYear(st.st_mtime, r.outsideYear);
            r.hostTime = st.st_mtime;
            return true;
        }
        st = target;
    }
    setInfo(folder, entry, st, -1);
    return true;
}

bool HostFolder::lookUp(size_t i, SearchResult& out, std::unique_ptr<AnalysisFile>* file) {
    HostEntry& entry = at(i);
    const bool open = file && !onPseudoFileSystem(*this);
    if (open && entry.type == DT_REG && !entry.infoKnown) *file = openFirst(*this, entry);
    if (!entryInfo(*this, entry)) {
        if (file) file->reset();
        return false;
    }
    if (open && !*file && entry.regular) *file = openKnown(*this, entry);
    copyFacts(entry.info, out);
    return true;
}

bool HostFolder::entryMayBeFolder(size_t i) {
    const unsigned char type = at(i).type;
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

const SearchResult* HostFolder::namedEntry(const std::string& upperName) {
    HostEntry* entry = entryOfDos(upperName);
    return entry && entryInfo(*this, *entry) ? withNames(*this, *entry) : nullptr;
}

uint32_t HostFolder::ownTime() { return packDosTime(self.st_mtime); }

uint32_t HostFolder::parentTime() { return packDosTime(parentStat(*this).st_mtime); }

std::string HostFolder::volumeLabel() { return fileSystemLabel(self); }

const SearchResult* HostFolder::hostNamed(const std::string& hostName) {
    HostEntry* entry = entryOfHost(hostName);
    return entry && entryInfo(*this, *entry) ? withNames(*this, *entry) : nullptr;
}

std::string HostFolder::entryHostPrefix() const { return childPath(hostPath.empty() ? hostPathOf(*this) : hostPath, ""); }
