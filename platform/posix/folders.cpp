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
#include <functional>

#include "platform/posix/host.h"

namespace {

struct Drive {
    char letter;
    std::string folder;  // as mapped, lexically normal, "/" for the root
    std::string real;    // the same folder with links resolved, empty when unknown
};

// The last answer of currentDirectory: each name of a command line asks for
// it, and only the host's current folder, asked each time, can change it.
struct CurrentAnswer {
    char drive = 0;
    std::string hostFolder;
    std::string dosFolder;
};

// The drives that the process's environment maps and its current folder,
// which the host keeps once per process, with the answers made from them;
// each read at its first use, and again after a fresh start of the layer.
struct ProcessDrives {
    std::unique_ptr<std::vector<Drive>> table;
    // The current folder, asked of the host once: a command line of
    // thousands of names asks for it with each, and nothing in a run changes it.
    std::unique_ptr<std::string> current;
    std::unique_ptr<CurrentAnswer> lastCurrent;
    std::unique_ptr<std::pair<std::string, char>> lastCurrentDrive;  // host folder, drive
};
ProcessDrives processDrives;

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
    std::unique_ptr<std::vector<Drive>>& table = processDrives.table;
    if (!table) table = std::make_unique<std::vector<Drive>>(loadDrives());
    return *table;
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

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A folder that may be searched but not read (mode --x) still names its
// entries to the *at calls through a descriptor that only locates it: a
// file named in it is found and listed as ls -l lists it, while its listing
// stays unreadable.
constexpr int searchOnlyFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

int openFolderAt(int at, const char* name) {
    const int fd = withFreeDescriptor([&] { return openat(at, name, folderFlags); });
    if (fd >= 0 || errno != EACCES) return fd;
    return withFreeDescriptor([&] { return openat(at, name, searchOnlyFlags); });
}

// Opens an absolute host path, component by component when it is longer
// than the host takes in one call.
int openHostFolder(const std::string& path) {
    const int fd = openFolderAt(AT_FDCWD, path.c_str());
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    int at = openFolderAt(AT_FDCWD, "/");
    for (const std::string& part : hostComponents(path)) {
        if (at < 0) return -1;
        const int next = openFolderAt(at, part.c_str());
        close(at);
        at = next;
    }
    return at;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void releaseDescriptor(HostFolder& folder) {
    if (folder.fd >= 0) close(folder.fd);
    folder.fd = -1;
}

// An entry of the listing as read: where its name starts in the folder's
// block of host names, its d_type, and its first eight bytes as one number
// whose order is theirs, so that most comparisons of the sort compare one
// number each.
struct ReadName {
    size_t at;
    uint64_t lead;
    unsigned char type;
};

uint64_t leadingBytes(std::string_view name) {
    uint64_t lead = 0;
    for (size_t k = 0; k < sizeof lead; ++k)
        lead = lead << 8 | (k < name.size() ? static_cast<uint8_t>(name[k]) : 0);
    return lead;
}

// The names of the listing appended to one block of text, each ended by a
// zero: no string and heap block for each of a folder of millions, which the
// allocator would keep once freed. The block is complete before the entries
// point into it. Read with getdents64 on the folder's own descriptor: a
// stream of the C library would ask again for the status and flags that the
// open has just settled, two or three calls per folder of a walk. False when
// the folder cannot be read at all.
bool readNames(HostFolder& folder, std::vector<ReadName>& found) {
    // On the stack of the thread that walks, which reads one listing at a time.
    alignas(dirent64) char block[32 * 1024];
    for (bool first = true;; first = false) {
        const ssize_t got = getdents64(folder.fd, block, sizeof block);
        if (got <= 0) {
            folder.hostNames.shrink_to_fit();
            return !(first && got < 0);
        }
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(block + at);
            if (d->d_reclen == 0) break;
            at += d->d_reclen;
            const std::string_view n = d->d_name;
            if (n == "." || n == "..") continue;
            found.push_back({folder.hostNames.size(), leadingBytes(n), d->d_type});
            folder.hostNames.append(n.data(), n.size() + 1);
        }
    }
}

// The entries in byte order of their host names, which a folder holds once.
void keepHostNames(HostFolder& folder, std::vector<ReadName>& found) {
    const char* text = folder.hostNames.data();
    std::sort(found.begin(), found.end(), [&](const ReadName& a, const ReadName& b) {
        if (a.lead != b.lead) return a.lead < b.lead;
        return std::strcmp(text + a.at, text + b.at) < 0;
    });
    folder.entries.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        folder.entries[i].host = text + found[i].at;
        folder.entries[i].type = found[i].type;
    }
}

// Reads a folder's listing through its open descriptor.
void readListing(HostFolder& folder) {
    folder.listingRead = true;
    // Asked here, on the thread that walks, so that the threads looking up
    // the folder's entries only read the answer.
    onPseudoFileSystem(folder);
    std::vector<ReadName> found;
    // A folder that cannot be read yields nothing.
    if (folder.fd < 0 || !readNames(folder, found)) {
        folder.readable = false;
        return;
    }
    keepHostNames(folder, found);
    std::vector<ReadName>().swap(found);
    std::vector<std::string_view> hostNames;
    hostNames.reserve(folder.entries.size());
    for (const HostEntry& e : folder.entries) hostNames.push_back(e.host);
    std::vector<std::string> dosNames = dosNamesOf(hostNames);
    folder.byDosName.resize(folder.entries.size());
    for (size_t i = 0; i < folder.entries.size(); ++i) {
        folder.entries[i].dos = std::move(dosNames[i]);
        folder.byDosName[i] = static_cast<uint32_t>(i);
    }
    std::vector<std::string>().swap(dosNames);
    std::vector<std::string_view>().swap(hostNames);
    // An index rather than a hash table: four bytes per entry, for folders of millions.
    // Names that are their own DOS names are in order already, and are only checked.
    const auto byDos = [&](uint32_t x, uint32_t y) { return folder.entries[x].dos < folder.entries[y].dos; };
    if (std::is_sorted(folder.byDosName.begin(), folder.byDosName.end(), byDos)) return;
    // Aliases come in the order of their hashes: sorted by their first eight
    // bytes as one number, most comparisons compare one number each.
    std::vector<std::pair<uint64_t, uint32_t>> keyed(folder.entries.size());
    for (size_t i = 0; i < keyed.size(); ++i) keyed[i] = {leadingBytes(folder.entries[i].dos), static_cast<uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return folder.entries[a.second].dos < folder.entries[b.second].dos;
    });
    for (size_t i = 0; i < keyed.size(); ++i) folder.byDosName[i] = keyed[i].second;
}

// Opens and reads a folder: the root of a drive by its path, any other
// relative to the open descriptor of the one above.
std::shared_ptr<HostFolder> loadFolder(const std::string& hostPath, int parentFd, const std::string& name) {
    const int fd = parentFd >= 0 ? openFolderAt(parentFd, name.c_str()) : openHostFolder(hostPath);
    if (fd < 0) return nullptr;
    auto folder = std::make_shared<HostFolder>();
    folder->fd = fd;
    folder->host = parentFd >= 0 ? name : hostPath;
    folder->hostPath = hostPath;
    if (fstat(fd, &folder->self) != 0) return nullptr;
    // The listing is read through the descriptor of the *at calls: no second one is needed.
    folder->readable = true;
    return folder;
}

bool entryExists(int folderFd, const std::string& name, struct stat* found = nullptr) {
    struct stat st{};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (found) *found = st;
    return true;
}

// The d_type a listing would give, from the status of an entry itself.
unsigned char listingType(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// The host name whose DOS name a plain short name is, asked of the host
// without the listing: the name itself when it exists, else its lower-case
// form when that exists. Empty when only the listing can tell: neither
// exists, and another case form (or a name outside ASCII) may have it.
std::string plainNameOwner(const HostFolder& folder, const std::string& dosName) {
    if (entryExists(folder.fd, dosName)) return dosName;
    const std::string lower = lowerCaseAscii(dosName);
    return lower != dosName && entryExists(folder.fd, lower) ? lower : std::string();
}

// Looking names up one by one costs a status call or two each; reading the
// listing costs about one call per hundred entries and then none per name.
// So once the names looked up pass an eighth of the entries the folder's size
// suggests (a directory takes some 24 bytes per entry on the common file
// systems), the listing is read: many names in a small folder cost what
// listing it costs, few names in a huge one cost what they name.
constexpr off_t bytesPerEntry = 24;
constexpr size_t namesPerEntryRead = 8;

bool listingCheaper(const HostFolder& folder) {
    const auto entries = static_cast<size_t>(std::max<off_t>(folder.self.st_size, 0) / bytesPerEntry);
    return folder.namedIndex.size() * namesPerEntryRead >= entries;
}

constexpr size_t namedWithoutMaps = 8;  // looked through one by one

// A new entry found by name; the caller has found none of that host name among them.
HostEntry* namedEntryOf(HostFolder& folder, const std::string& host, const std::string& dos) {
    HostEntry& e = folder.named.emplace_back();
    e.host = folder.namedHosts.emplace_back(host).c_str();
    e.dos = dos;
    e.namedSlot = static_cast<uint32_t>(folder.namedIndex.size());
    folder.namedIndex.push_back(&e);
    if (!folder.namedMaps && folder.namedIndex.size() > namedWithoutMaps) {
        folder.namedMaps = std::make_unique<HostFolder::NamedMaps>();
        for (const HostEntry* earlier : folder.namedIndex) {
            folder.namedMaps->byHost.emplace(earlier->host, earlier->namedSlot);
            folder.namedMaps->byDos.emplace(earlier->dos, earlier->namedSlot);
        }
    } else if (folder.namedMaps) {
        folder.namedMaps->byHost.emplace(e.host, e.namedSlot);
        folder.namedMaps->byDos.emplace(e.dos, e.namedSlot);
    }
    return &e;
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
        HostEntry* entry = folder && folder->readable ? folder->entryOfHost(hostParts[i]) : nullptr;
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

// The host path of a folder, from the names up to the nearest folder that
// knows its own path, or to its drive's folder.
std::string hostPathOf(const HostFolder& folder) {
    std::vector<const HostFolder*> chain{&folder};
    while (chain.back()->up && chain.back()->hostPath.empty())
        chain.push_back(static_cast<const HostFolder*>(chain.back()->up.get()));
    const HostFolder& top = *chain.back();
    std::string path = top.hostPath.empty() ? top.host : top.hostPath;
    for (size_t i = chain.size() - 1; i-- > 0;) {
        if (path != "/") path += '/';
        path += chain[i]->host;
    }
    return path;
}

HostFolder::~HostFolder() { releaseDescriptor(*this); }

void HostFolder::release() {
    releaseDescriptor(*this);
    std::string().swap(hostPath);
}

// Opens the folder again: from an open folder `levels` below it by "..", or
// else down from the nearest open folder above by host names, each step
// checked to reach the same folder as before.
bool HostFolder::reopen(const WalkFolder* from, size_t levels) {
    if (hostPath.empty()) hostPath = hostPathOf(*this);
    if (fd >= 0) return true;
    const auto* lower = static_cast<const HostFolder*>(from);
    if (lower && lower->fd >= 0 && levels > 0 && levels * 3 < PATH_MAX) {
        std::string ups;
        for (size_t i = 0; i < levels; ++i) ups += "../";
        const int opened = withFreeDescriptor([&] { return openat(lower->fd, ups.c_str(), folderFlags); });
        struct stat st{};
        if (opened >= 0 && fstat(opened, &st) == 0 && sameFile(st, self)) {
            fd = opened;
            return true;
        }
        if (opened >= 0) close(opened);
    }
    std::vector<HostFolder*> chain{this};
    while (chain.back()->fd < 0 && chain.back()->up) chain.push_back(static_cast<HostFolder*>(chain.back()->up.get()));
    // A copy of the descriptor above, so that every step closes what it leaves.
    // Held here, so that no open of the steps below can let it go.
    const std::shared_ptr<WalkFolder> top = chain.size() > 1 ? chain[chain.size() - 2]->up : nullptr;
    const int above = chain.back()->fd;
    int at = above >= 0 ? withFreeDescriptor([&] { return dup(above); }) : openHostFolder(chain.back()->host);
    for (size_t i = chain.size(); i-- > 0;) {
        struct stat st{};
        if (at < 0 || fstat(at, &st) != 0 || !sameFile(st, chain[i]->self)) {
            if (at >= 0) close(at);
            return false;
        }
        if (i == 0) break;
        const int next = withFreeDescriptor([&] { return openat(at, chain[i - 1]->host.c_str(), folderFlags); });
        close(at);
        at = next;
    }
    fd = at;
    return true;
}

std::vector<HostEntry>& HostFolder::listed() {
    if (!listingRead) readListing(*this);
    return entries;
}

HostEntry* HostFolder::findDos(const std::string& upperDosName) {
    listed();
    auto it = std::lower_bound(byDosName.begin(), byDosName.end(), upperDosName,
                               [&](uint32_t i, const std::string& name) { return entries[i].dos < name; });
    return it != byDosName.end() && entries[*it].dos == upperDosName ? &entries[*it] : nullptr;
}

HostEntry* HostFolder::findHost(const std::string& hostName) {
    listed();
    auto it = std::lower_bound(entries.begin(), entries.end(), hostName,
                               [](const HostEntry& e, const std::string& n) { return n.compare(e.host) > 0; });
    return it != entries.end() && it->host == hostName ? &*it : nullptr;
}

HostEntry* HostFolder::namedByHost(std::string_view hostName) const {
    if (namedMaps) {
        const auto known = namedMaps->byHost.find(hostName);
        return known == namedMaps->byHost.end() ? nullptr : namedIndex[known->second];
    }
    for (HostEntry* e : namedIndex)
        if (hostName == e->host) return e;
    return nullptr;
}

HostEntry* HostFolder::namedByDos(std::string_view dosName) const {
    if (namedMaps) {
        const auto known = namedMaps->byDos.find(dosName);
        return known == namedMaps->byDos.end() ? nullptr : namedIndex[known->second];
    }
    for (HostEntry* e : namedIndex)
        if (dosName == e->dos) return e;
    return nullptr;
}

HostEntry* HostFolder::entryOfDos(const std::string& upperDosName) {
    if (!listingRead && fd >= 0 && !listingCheaper(*this) && plainShortName(upperDosName) == upperDosName) {
        if (HostEntry* known = namedByDos(upperDosName)) return known;
        const std::string owner = plainNameOwner(*this, upperDosName);
        if (!owner.empty()) {
            if (HostEntry* known = namedByHost(owner)) return known;
            return namedEntryOf(*this, owner, upperDosName);
        }
    }
    return findDos(upperDosName);
}

HostEntry* HostFolder::entryOfHost(const std::string& hostName) {
    if (listingRead || fd < 0 || listingCheaper(*this)) return findHost(hostName);
    if (HostEntry* known = namedByHost(hostName)) return known;
    // The exact name comes first: when it is not there, the listing is not needed.
    struct stat st{};
    if (hostName.empty() || hostName.find('/') != std::string::npos || !entryExists(fd, hostName, &st)) return nullptr;
    // An upper-case 8.3 name is its own DOS name; a lower-case one is, unless
    // its upper-case form exists too. Any other name's DOS name takes the listing.
    const std::string dos = plainShortName(hostName);
    if (!claimsAsUpperCase(hostName, dos) && !(claimsAsLowerCase(hostName, dos) && !entryExists(fd, dos)))
        return findHost(hostName);
    HostEntry* entry = namedEntryOf(*this, hostName, dos);
    // What the lookup found is what a listing would tell, and the status of a
    // regular file or folder spares asking again.
    if (entry->type == 0 && !entry->infoKnown) {
        entry->type = listingType(st);
        if (entry->type == DT_REG || entry->type == DT_DIR) {
            entry->infoKnown = true;
            knownEntryInfo(*this, *entry, st);
        }
    }
    return entry;
}

bool HostFolder::exactEntry(const std::string& hostName, const std::string& upperDosName, uint32_t& index) {
    HostEntry* entry = hostName.empty() ? nullptr : entryOfHost(hostName);
    if (!entry && !upperDosName.empty()) entry = entryOfDos(upperDosName);
    if (!entry) return false;
    const std::less<const HostEntry*> before;
    const bool inListing = !entries.empty() && !before(entry, entries.data()) && before(entry, entries.data() + entries.size());
    index = inListing ? static_cast<uint32_t>(entry - entries.data()) : (entry->namedSlot | namedBit);
    return true;
}

std::string childPath(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

const std::string* driveFolder(char drive) {
    const Drive* d = findDrive(drive);
    return d ? &d->folder : nullptr;
}

bool driveMapped(char drive) { return findDrive(drive) != nullptr; }

std::shared_ptr<WalkFolder> openDriveRoot(char drive) {
    const Drive* d = findDrive(drive);
    return d ? loadFolder(d->folder, -1, "") : nullptr;
}

std::shared_ptr<WalkFolder> openSubfolder(WalkFolder& parent, const std::string& upperDosName) {
    auto& folder = static_cast<HostFolder&>(parent);
    HostEntry* entry = folder.entryOfDos(upperDosName);
    if (!entry) return nullptr;
    // Its host path is made when it comes into use (reopen): a walk through
    // a chain of n folders would copy n paths of up to n names.
    return loadFolder("", folder.fd, entry->host);
}

std::shared_ptr<HostFolder> folderAt(char drive, const std::vector<std::string>& parts, size_t count) {
    return std::static_pointer_cast<HostFolder>(walkTo(drive, parts, count));
}

bool hostCurrentFolder(std::string& path, int& error) {
    std::unique_ptr<std::string>& known = processDrives.current;
    if (known) {
        path = *known;
        return true;
    }
    // Asked without a buffer, the C library gives a path of any length.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) {
        error = errno;
        return false;
    }
    path = cwd;
    std::free(cwd);
    known = std::make_unique<std::string>(path);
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
    auto& last = processDrives.lastCurrentDrive;
    if (!last || last->first != cwd)
        last = std::make_unique<std::pair<std::string, char>>(cwd, driveHolding(normalHostPath(cwd), below).letter);
    return last->second;
}

std::string currentDirectory(char drive) {
    const Drive* d = findDrive(drive);
    std::string cwd;
    int error = 0;
    if (!d || !hostCurrentFolder(cwd, error)) return {};
    std::unique_ptr<CurrentAnswer>& last = processDrives.lastCurrent;
    if (last && last->drive == drive && last->hostFolder == cwd) return last->dosFolder;
    std::vector<std::string> hostParts, dosParts;
    if (!currentBelow(*d, hostParts)) return {};
    dosComponents(drive, hostParts, dosParts, true);
    std::string out;
    for (const std::string& part : dosParts) out += (out.empty() ? "" : "\\") + part;
    last = std::make_unique<CurrentAnswer>(CurrentAnswer{drive, cwd, out});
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

const char hostPathSeparator = '/';

bool isHostPathParameter(const std::string& param) {
    if (param.empty() || param[0] != '/') return false;
    struct stat st{};
    return param == "/" || param.find('/', 1) != std::string::npos || lstat(param.c_str(), &st) == 0;
}

bool hostEntryExists(const std::string& hostPath) {
    struct stat st{};
    return lstat(hostPath.c_str(), &st) == 0;
}

bool hostPathParts(const std::string& typed, char& drive, std::vector<std::string>& below) {
    if (!isHostPathParameter(typed)) return false;
    drive = driveOfHostPath(normalHostPath(typed), below);
    return true;
}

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
    processDrives = {};
    forgetFolders();
    resetCodePage();
    resetLocale();
    tzset();
    forgetPackedTime();
}
