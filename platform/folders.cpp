// Drives over host folders, the DOS names of the folders' entries, and the
// walk from a DOS path to a host folder.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace {

struct Drive {
    char letter;
    std::string folder;  // as mapped, lexically normal, "/" for the root
    std::string real;    // the same folder with links resolved, empty when unknown
};

std::unique_ptr<std::vector<Drive>> driveTable;

}  // namespace

std::string normalHostPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

namespace {

std::string realFolder(const std::string& folder) {
    char buf[PATH_MAX];
    return realpath(folder.c_str(), buf) ? std::string(buf) : std::string();
}

// VXDIR_DRIVES: "D=/mnt/cdrom;E=/srv/files". C: is always the root; an item
// that is not a letter, "=" and an absolute folder is skipped; of two items
// for one letter the later one counts.
std::vector<Drive> loadDrives() {
    std::vector<Drive> drives{{'C', "/", "/"}};
    const char* v = std::getenv("VXDIR_DRIVES");
    const std::string mapping = v ? v : "";
    size_t start = 0;
    while (start < mapping.size()) {
        size_t end = mapping.find(';', start);
        if (end == std::string::npos) end = mapping.size();
        const std::string item = mapping.substr(start, end - start);
        start = end + 1;
        if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
        const char letter = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(item[0])));
        if (letter < 'A' || letter > 'Z' || letter == 'C') continue;
        const std::string folder = normalHostPath(item.substr(2));
        std::erase_if(drives, [&](const Drive& d) { return d.letter == letter; });
        drives.push_back({letter, folder, realFolder(folder)});
    }
    return drives;
}

const std::vector<Drive>& drives() {
    if (!driveTable) driveTable = std::make_unique<std::vector<Drive>>(loadDrives());
    return *driveTable;
}

const Drive* findDrive(char letter) {
    for (const Drive& d : drives())
        if (d.letter == letter) return &d;
    return nullptr;
}

// Length of folder when it holds path (both normal), else npos.
size_t heldBy(const std::string& folder, const std::string& path) {
    if (folder.empty()) return std::string::npos;
    if (folder == "/") return 0;
    if (path.compare(0, folder.size(), folder) != 0) return std::string::npos;
    if (path.size() != folder.size() && path[folder.size()] != '/') return std::string::npos;
    return folder.size();
}

// The drive whose folder holds a normal host path most specifically (C:
// holds every path), and the part of the path below that folder.
const Drive& driveHolding(const std::string& path, std::string& below) {
    const Drive* best = nullptr;
    size_t bestLength = 0;
    for (const Drive& d : drives()) {
        for (const std::string* folder : {&d.folder, &d.real}) {
            const size_t length = heldBy(*folder, path);
            if (length == std::string::npos) continue;
            if (!best || length > bestLength) {
                best = &d;
                bestLength = length;
            }
        }
    }
    below = path.substr(bestLength);
    return *best;
}

std::vector<std::string> hostComponents(const std::string& below) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < below.size()) {
        size_t end = below.find('/', start);
        if (end == std::string::npos) end = below.size();
        if (end > start) parts.push_back(below.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folders in use, most recently used last. Their listings stay read for
// the run: a search, the subdirectory walk and the opens of one pass read a
// folder once, and its aliases stay the same all along. A folder that leaves
// the cache closes its descriptor; the folders below it that are still in
// use keep it known through their `up`.
constexpr size_t cachedFolderCount = 16;
std::vector<std::shared_ptr<HostFolder>> folderCache;

void releaseDescriptor(HostFolder& folder) {
    if (folder.listing) closedir(folder.listing);
    else if (folder.fd >= 0) close(folder.fd);
    folder.listing = nullptr;
    folder.fd = -1;
}

// True when nothing but the cache and the folders below hold a folder: no
// search or open is under way in it.
bool unused(const std::shared_ptr<HostFolder>& folder, long cacheHolds) {
    return folder.use_count() - cacheHolds - folder->below <= 0;
}

// Leaves the cache: only what a folder below needs to reach it again stays.
// A folder still in use elsewhere keeps all until it goes.
void retire(const std::shared_ptr<HostFolder>& folder) {
    if (!unused(folder, 1)) return;
    releaseDescriptor(*folder);
    std::string().swap(folder->key);
    std::string().swap(folder->hostPath);
}

void remember(const std::shared_ptr<HostFolder>& folder) {
    if (folderCache.size() >= cachedFolderCount) {
        retire(folderCache.front());
        folderCache.erase(folderCache.begin());
    }
    folderCache.push_back(folder);
}

void touch(size_t i) {
    std::shared_ptr<HostFolder> found = std::move(folderCache[i]);
    folderCache.erase(folderCache.begin() + static_cast<std::ptrdiff_t>(i));
    folderCache.push_back(std::move(found));
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens an absolute host path, component by component when it is longer
// than the host takes in one call.
int openHostFolder(const std::string& path) {
    const int fd = open(path.c_str(), folderFlags);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    int at = open("/", folderFlags);
    for (const std::string& part : hostComponents(path)) {
        if (at < 0) return -1;
        const int next = openat(at, part.c_str(), folderFlags);
        close(at);
        at = next;
    }
    return at;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Reads a folder's listing through its open descriptor.
void readListing(HostFolder& folder) {
    // The listing's stream stays open with the folder: its descriptor is the
    // one of the *at calls, so no second descriptor is needed to read it.
    folder.listing = fdopendir(folder.fd);
    if (!folder.listing) return;  // a folder that cannot be read yields nothing
    folder.readable = true;
    std::vector<std::pair<std::string, unsigned char>> found;
    while (dirent* d = readdir(folder.listing)) {
        const std::string n = d->d_name;
        if (n == "." || n == "..") continue;
        found.emplace_back(n, d->d_type);
    }
    std::sort(found.begin(), found.end());
    folder.entries.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        folder.entries[i].host = std::move(found[i].first);
        folder.entries[i].type = found[i].second;
    }
    std::vector<std::pair<std::string, unsigned char>>().swap(found);
    std::vector<std::string_view> hostNames;
    hostNames.reserve(folder.entries.size());
    for (const HostEntry& e : folder.entries) hostNames.push_back(e.host);
    std::vector<std::string> dosNames = dosNamesOf(hostNames);
    folder.byDosName.resize(folder.entries.size());
    for (size_t i = 0; i < folder.entries.size(); ++i) {
        folder.entries[i].dos = std::move(dosNames[i]);
        folder.byDosName[i] = static_cast<uint32_t>(i);
    }
    // An index rather than a hash table: four bytes per entry, for folders of millions.
    std::sort(folder.byDosName.begin(), folder.byDosName.end(),
              [&](uint32_t a, uint32_t b) { return folder.entries[a].dos < folder.entries[b].dos; });
}

// Opens and reads the root folder of a drive.
std::shared_ptr<HostFolder> loadRoot(const Drive& d) {
    const int fd = openHostFolder(d.folder);
    if (fd < 0) return nullptr;
    auto folder = std::make_shared<HostFolder>();
    folder->fd = fd;
    folder->host = d.folder;
    folder->isRoot = true;
    if (fstat(fd, &folder->self) != 0) return nullptr;
    readListing(*folder);
    return folder;
}

// Opens and reads a folder relative to the open descriptor of the one above.
std::shared_ptr<HostFolder> loadChild(const std::shared_ptr<HostFolder>& parent, const HostEntry& entry) {
    const int fd = openat(parent->fd, entry.host.c_str(), folderFlags);
    if (fd < 0) return nullptr;
    auto folder = std::make_shared<HostFolder>();
    folder->fd = fd;
    folder->up = parent;
    ++parent->below;
    folder->depth = parent->depth + 1;
    folder->host = entry.host;
    if (fstat(fd, &folder->self) != 0) return nullptr;
    readListing(*folder);
    return folder;
}

// Opens a known folder whose descriptor was released again: from an open
// folder `levels` below it by "..", or else down from the nearest open folder
// above by host names, each step checked to reach the same folder as before.
bool reopen(HostFolder& folder, const HostFolder* below, size_t levels) {
    if (folder.fd >= 0) return true;
    if (below && below->fd >= 0 && levels > 0 && levels * 3 < PATH_MAX) {
        std::string ups;
        for (size_t i = 0; i < levels; ++i) ups += "../";
        const int fd = openat(below->fd, ups.c_str(), folderFlags);
        struct stat st{};
        if (fd >= 0 && fstat(fd, &st) == 0 && sameFile(st, folder.self)) {
            folder.fd = fd;
            return true;
        }
        if (fd >= 0) close(fd);
    }
    std::vector<HostFolder*> chain{&folder};
    while (chain.back()->fd < 0 && chain.back()->up) chain.push_back(chain.back()->up.get());
    // A copy of the descriptor above, so that every step closes what it leaves.
    int at = chain.back()->fd >= 0 ? dup(chain.back()->fd) : openHostFolder(chain.back()->host);
    for (size_t i = chain.size(); i-- > 0;) {
        struct stat st{};
        if (at < 0 || fstat(at, &st) != 0 || !sameFile(st, chain[i]->self)) {
            if (at >= 0) close(at);
            return false;
        }
        if (i == 0) break;
        const int next = openat(at, chain[i - 1]->host.c_str(), folderFlags);
        close(at);
        at = next;
    }
    folder.fd = at;
    return true;
}

std::string folderKey(char drive, const std::vector<std::string>& parts, size_t count) {
    std::string key{drive, ':'};
    for (size_t i = 0; i < count; ++i) {
        key += '\\';
        key += parts[i];
    }
    return key;
}

// The number of components that two DOS folder keys ("T:\\A\\B") share
// from the start; npos when their drives differ.
size_t sharedComponents(const std::string& a, const std::string& b) {
    if (a.size() < 2 || b.size() < 2 || a.compare(0, 2, b, 0, 2) != 0) return std::string::npos;
    size_t shared = 0;
    // At i both keys end or hold the backslash before a component.
    for (size_t i = 2; i < a.size() && i < b.size();) {
        size_t endA = a.find('\\', i + 1), endB = b.find('\\', i + 1);
        if (endA == std::string::npos) endA = a.size();
        if (endB == std::string::npos) endB = b.size();
        if (endA != endB || a.compare(i, endA - i, b, i, endB - i) != 0) break;
        ++shared;
        i = endA;
    }
    return shared;
}

// The host path of a folder, from the names up to the nearest folder that
// knows its own path, or to its drive's folder.
std::string hostPathOf(const HostFolder& folder) {
    std::vector<const HostFolder*> chain{&folder};
    while (chain.back()->up && chain.back()->hostPath.empty()) chain.push_back(chain.back()->up.get());
    const HostFolder& top = *chain.back();
    std::string path = top.hostPath.empty() ? top.host : top.hostPath;
    for (size_t i = chain.size() - 1; i-- > 0;) {
        if (path != "/") path += '/';
        path += chain[i]->host;
    }
    return path;
}

// The host components of the current directory below a drive's folder;
// false when the drive does not hold it or the host cannot give it.
bool currentBelow(const Drive& d, std::vector<std::string>& parts) {
    std::string cwd;
    int error = 0;
    if (!hostCurrentFolder(cwd, error)) return false;
    const std::string path = normalHostPath(cwd);
    for (const std::string* folder : {&d.real, &d.folder}) {
        const size_t length = heldBy(*folder, path);
        if (length == std::string::npos) continue;
        parts = hostComponents(path.substr(length));
        return true;
    }
    return false;
}

// The DOS names of host components below a drive's folder; false when a
// component does not exist. With `lenient` a component whose folder cannot
// be read gets the name it would have there alone instead.
bool dosComponents(char drive, const std::vector<std::string>& hostParts, std::vector<std::string>& dosParts,
                   bool lenient) {
    dosParts.clear();
    std::shared_ptr<HostFolder> folder = folderAt(drive, dosParts, 0);
    if (!folder && !lenient) return false;
    for (size_t i = 0; i < hostParts.size(); ++i) {
        HostEntry* entry = folder && folder->readable ? folder->findHost(hostParts[i]) : nullptr;
        if (entry) {
            dosParts.push_back(entry->dos);
        } else if (lenient) {
            dosParts.push_back(dosNamesOf(std::vector<std::string>{hostParts[i]}).front());
        } else {
            return false;
        }
        if (i + 1 < hostParts.size()) folder = entry ? folderAt(drive, dosParts, dosParts.size()) : nullptr;
    }
    return true;
}

}  // namespace

HostFolder::~HostFolder() {
    releaseDescriptor(*this);
    if (up) --up->below;
    // The folders above that only this one holds go one after the other, not
    // in a recursion as deep as the tree.
    std::shared_ptr<HostFolder> above = std::move(up);
    while (above && above.use_count() == 1) {
        std::shared_ptr<HostFolder> next = std::move(above->up);
        if (next) --next->below;
        above = std::move(next);
    }
}

HostEntry* HostFolder::findDos(const std::string& upperDosName) {
    auto it = std::lower_bound(byDosName.begin(), byDosName.end(), upperDosName,
                               [&](uint32_t i, const std::string& name) { return entries[i].dos < name; });
    return it != byDosName.end() && entries[*it].dos == upperDosName ? &entries[*it] : nullptr;
}

HostEntry* HostFolder::findHost(const std::string& hostName) {
    auto it = std::lower_bound(entries.begin(), entries.end(), hostName,
                               [](const HostEntry& e, const std::string& n) { return e.host < n; });
    return it != entries.end() && it->host == hostName ? &*it : nullptr;
}

std::string childPath(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

const std::string* driveFolder(char drive) {
    const Drive* d = findDrive(drive);
    return d ? &d->folder : nullptr;
}

bool splitDosPath(const std::string& dosPath, char& drive, std::vector<std::string>& parts) {
    std::string rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(rest[0])));
        rest.erase(0, 2);
    } else {
        drive = currentDrive();
    }
    if (!findDrive(drive)) return false;
    parts.clear();
    if (rest.empty() || rest[0] != '\\') {
        const std::string cwd = currentDirectory(drive);
        if (!cwd.empty()) rest = cwd + "\\" + rest;
    }
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(upperCaseCodePage(part));
        }
        start = end + 1;
    }
    return true;
}

const HostFolder* mostRecentFolder() { return folderCache.empty() ? nullptr : folderCache.back().get(); }

std::shared_ptr<HostFolder> folderAt(char drive, const std::vector<std::string>& parts, size_t count) {
    const std::string key = folderKey(drive, parts, count);
    for (size_t i = folderCache.size(); i-- > 0;) {
        if (folderCache[i]->key.size() != key.size() || folderCache[i]->key != key) continue;
        touch(i);
        return folderCache.back();
    }
    // The walk starts from the deepest folder that the most recently used one
    // shares with the path: a walk of a tree goes from a folder to one below
    // it or to one below a folder above it, so no path is walked again from
    // its drive's root, and the steps up add up to the number of folders.
    std::shared_ptr<HostFolder> folder;
    const HostFolder* below = nullptr;
    size_t levels = 0;
    if (!folderCache.empty()) {
        const std::shared_ptr<HostFolder>& last = folderCache.back();
        const size_t shared = sharedComponents(last->key, key);
        if (shared != std::string::npos) {
            folder = last;
            below = last.get();
            while (folder->depth > shared) {
                folder = folder->up;
                ++levels;
            }
        }
    }
    if (!folder) {
        const Drive* d = findDrive(drive);
        if (!d || !(folder = loadRoot(*d))) return nullptr;
    }
    if (!reopen(*folder, below, levels)) return nullptr;
    // Down by the remaining components; a folder passed on the way that is
    // not in the cache lets its descriptor go once the next one is open.
    for (size_t i = folder->depth; i < count; ++i) {
        HostEntry* entry = folder->findDos(parts[i]);
        std::shared_ptr<HostFolder> next = entry ? loadChild(folder, *entry) : nullptr;
        // Held once here besides the folders below (`next` among them).
        if (folder->key.empty() && unused(folder, 1)) releaseDescriptor(*folder);
        if (!next) return nullptr;
        folder = std::move(next);
    }
    for (size_t i = folderCache.size(); i-- > 0;) {
        if (folderCache[i] != folder) continue;  // a folder still in the cache, reached by going up
        touch(i);
        return folder;
    }
    folder->key = key;
    folder->hostPath = hostPathOf(*folder);
    remember(folder);
    return folder;
}

bool hostCurrentFolder(std::string& path, int& error) {
    // Asked without a buffer, the C library gives a path of any length.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        error = errno;
        return false;
    }
    path = cwd;
    std::free(cwd);
    return true;
}

bool currentFolderKnown(std::string& reason) {
    std::string path;
    int error = 0;
    if (hostCurrentFolder(path, error)) return true;
    reason = std::strerror(error);
    return false;
}

char currentDrive() {
    std::string cwd, below;
    int error = 0;
    if (!hostCurrentFolder(cwd, error)) return 'C';
    return driveHolding(normalHostPath(cwd), below).letter;
}

std::string currentDirectory(char drive) {
    const Drive* d = findDrive(drive);
    std::vector<std::string> hostParts, dosParts;
    if (!d || !currentBelow(*d, hostParts)) return {};
    dosComponents(drive, hostParts, dosParts, true);
    std::string out;
    for (const std::string& part : dosParts) out += (out.empty() ? "" : "\\") + part;
    return out;
}

namespace {

bool hostPathOnDrive(const std::string& hostPath, std::string& dosPath) {
    std::string below;
    const Drive& d = driveHolding(normalHostPath(hostPath), below);
    std::vector<std::string> dosParts;
    if (!dosComponents(d.letter, hostComponents(below), dosParts, false)) return false;
    dosPath = std::string{d.letter, ':'};
    for (const std::string& part : dosParts) dosPath += "\\" + part;
    if (dosParts.empty()) dosPath += "\\";
    return true;
}

}  // namespace

char driveOfHostPath(const std::string& normalPath, std::vector<std::string>& below) {
    std::string rest;
    const Drive& d = driveHolding(normalPath, rest);
    below = hostComponents(rest);
    return d.letter;
}

bool hostPathToDos(const std::string& hostPath, std::string& dosPath) {
    if (hostPath.empty() || hostPath[0] != '/') return false;
    if (hostPathOnDrive(hostPath, dosPath)) return true;
    // The path may have come through the command line in code-page form.
    std::string utf8;
    return codePageToUtf8(hostPath, utf8) && utf8 != hostPath && hostPathOnDrive(utf8, dosPath);
}

void resetHostState() {
    driveTable.reset();
    folderCache.clear();
    resetCodePage();
    resetLocale();
    tzset();
    forgetPackedTime();
}
