// What the search asks of a folder: DOS attributes, times and sizes of
// host entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace {

constexpr uint8_t dosAttribBits = attrReadOnly | attrHidden | attrSystem | attrArchive;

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

// The folder above in the DOS path, for the ".." entry: not the host's
// "..", which a link would lead elsewhere.
const struct stat& parentStat(HostFolder& folder) {
    if (folder.parentKnown) return folder.parent;
    folder.parentKnown = true;
    folder.parent = folder.self;
    const size_t slash = folder.hostPath.rfind('/');
    if (slash != std::string::npos) stat(slash == 0 ? "/" : folder.hostPath.substr(0, slash).c_str(), &folder.parent);
    return folder.parent;
}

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
    return packDosFields(static_cast<long>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec);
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
    SearchResult& r = entry.info;
    r.name = entry.dos;
    r.hostName = entry.host;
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

const SearchResult* HostFolder::entryResult(size_t i) {
    return entryInfo(*this, entries[i]) ? &entries[i].info : nullptr;
}

const SearchResult* HostFolder::namedEntry(const std::string& upperName) {
    HostEntry* entry = findDos(upperName);
    return entry && entryInfo(*this, *entry) ? &entry->info : nullptr;
}

uint32_t HostFolder::ownTime() { return packDosTime(self.st_mtime); }

uint32_t HostFolder::parentTime() { return packDosTime(parentStat(*this).st_mtime); }

std::string HostFolder::volumeLabel() { return fileSystemLabel(self); }

const SearchResult* HostFolder::hostNamed(const std::string& hostName) {
    HostEntry* entry = findHost(hostName);
    return entry && entryInfo(*this, *entry) ? &entry->info : nullptr;
}

std::string HostFolder::entryHostPrefix() const { return childPath(hostPath, ""); }
