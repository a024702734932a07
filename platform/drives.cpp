// Drives, 8.3 names, directory search and attributes over the host's folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/analysis_file.h"
#include "platform/dos.h"

namespace {

// Maps DOS paths onto the host's folders by giving each host name an 8.3 name worked out from the
// whole contents of its folder. resolve walks a DOS path down through folderNames one component at
// a time, findEntries lists a folder with it, and currentDirectory and hostPathToDos use it the
// other way, from host names to DOS names. Folder names are read afresh on each call, so an alias
// can change when its folder's contents do. The drive table, in contrast, is built once, on first
// use. openAnalysisFile resolves a path in the same way and returns an object that owns the open
// descriptor.
struct Drive {
    char letter;
    std::string folder;  // host folder without trailing "/" ("" for the root)
};

// Reads entries of the form letter=/folder, separated by ";". "d=/data/;E=/" gives D on "/data"
// and E on the root, beside the built-in C. An entry of another form is skipped, and a later entry
// for a letter replaces the earlier one, C included.
std::vector<Drive> loadDrives() {
    std::vector<Drive> drives{{'C', ""}};
    const char* v = std::getenv("VXDIR_DRIVES");
    std::string spec = v ? v : "";
    size_t start = 0;
    while (start < spec.size()) {
        size_t end = spec.find(';', start);
        if (end == std::string::npos) end = spec.size();
        std::string item = spec.substr(start, end - start);
        start = end + 1;
        if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
        if (letter < 'A' || letter > 'Z') continue;
        std::string folder = item.substr(2);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The root is kept as "" so that adding "/" and a name gives "/name", not "//name". Calls
        // that need a real path turn "" back into "/".
        if (folder == "/") folder.clear();
        drives.erase(std::remove_if(drives.begin(), drives.end(), [&](const Drive& d) { return d.letter == letter; }),
                     drives.end());
        drives.push_back({letter, folder});
    }
    return drives;
}

const std::vector<Drive>& drives() {
    // Built on the first call and constant afterwards, so the pointers that findDrive and
    // driveHolding return stay valid.
    static const std::vector<Drive> all = loadDrives();
    return all;
}

// The letter is compared as it is; resolve upper-cases it first, since the table holds capitals.
const Drive* findDrive(char letter) {
    for (const Drive& d : drives())
        if (d.letter == letter) return &d;
    return nullptr;
}

bool holds(const std::string& folder, const std::string& hostPath) {
    if (folder.empty()) return true;
    // The prefix must end at a component border: "/data" holds "/data/x" and "/data" itself, but
    // not "/database".
    return hostPath.compare(0, folder.size(), folder) == 0 &&
           (hostPath.size() == folder.size() || hostPath[folder.size()] == '/');
}

const Drive* driveHolding(const std::string& hostPath) {
    const Drive* best = nullptr;
    // The longest folder wins: with C on the root and D on "/home", "/home/u" belongs to D. Of two
    // drives on the same folder the earlier in the table is kept.
    for (const Drive& d : drives())
        if (holds(d.folder, hostPath) && (!best || d.folder.size() > best->folder.size())) best = &d;
    return best;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool validNameChar(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    // strchr would also find the terminating zero, but a zero byte has already been refused by the
    // range test above.
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The host name as an 8.3 name when it is one (upper-cased), else empty.
std::string shortForm(const std::string& host) {
    std::string up;
    for (char c : host) up.push_back(upper(c));
    // The split is at the first point. In "a.b.c" the extension becomes "B.C", whose point
    // validNameChar refuses, so a name with two points gets an alias. So does ".profile", whose
    // base is empty.
    size_t point = up.find('.');
    std::string base = up.substr(0, point);
    std::string ext = point == std::string::npos ? "" : up.substr(point + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return {};
    if (point != std::string::npos && ext.empty()) return {};
    for (char c : base + ext)
        if (!validNameChar(static_cast<unsigned char>(c))) return {};
    return ext.empty() ? base : base + "." + ext;
}

// Makes the alias parts without the number: "My long file.html" gives the stem "MYLONG" and the
// extension "HTM". Characters not valid in a DOS name are dropped, and a stem with none left
// becomes "_". The split is at the last point, but a leading one does not count, so ".bashrc"
// gives "BASHRC" and no extension.
std::string aliasStem(const std::string& host, std::string& ext) {
    std::string base;
    size_t lastPoint = host.rfind('.');
    std::string mainPart = (lastPoint == std::string::npos || lastPoint == 0) ? host : host.substr(0, lastPoint);
    for (char c : mainPart)
        if (validNameChar(static_cast<unsigned char>(c)) && base.size() < 6) base.push_back(upper(c));
    if (base.empty()) base = "_";
    ext.clear();
    if (lastPoint != std::string::npos && lastPoint != 0)
        for (char c : host.substr(lastPoint + 1))
            if (validNameChar(static_cast<unsigned char>(c)) && ext.size() < 3) ext.push_back(upper(c));
    return base;
}

struct HostEntry {
    std::string host;
    std::string dos;
};

// The folder's names in byte order with their DOS names; aliases are numbered
// in that order, so the same tree always gives the same names.
std::vector<HostEntry> folderNames(const std::string& folder) {
    std::vector<HostEntry> out;
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return out;
    while (dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        out.push_back({d->d_name, {}});
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const HostEntry& a, const HostEntry& b) { return a.host < b.host; });
    std::map<std::string, int> taken;
    // Names that already are 8.3 claim theirs in a first pass, so that no alias made in the second
    // can take one away. When "README" and "readme" both exist, "README" sorts first and keeps the
    // name, and "readme" becomes "README~1".
    for (HostEntry& e : out) {
        std::string s = shortForm(e.host);
        if (!s.empty() && !taken.count(s)) e.dos = s;
        // A host name without a short form enters the empty string here, which no alias can equal,
        // since each contains "~".
        taken[s];
    }
    for (HostEntry& e : out) {
        if (!e.dos.empty()) continue;
        std::string ext;
        std::string stem = aliasStem(e.host, ext);
        for (int n = 1;; ++n) {
            std::string num = "~" + std::to_string(n);
            // The stem shrinks as the number grows, to keep the base within eight characters:
            // "MYLONG" gives "MYLONG~1", then "MYLON~10".
            std::string base = stem.substr(0, 8 - num.size()) + num;
            std::string candidate = ext.empty() ? base : base + "." + ext;
            if (!taken.count(candidate)) {
                e.dos = candidate;
                taken[candidate];
                break;
            }
        }
    }
    return out;
}

// Ignores the case of ASCII letters only; other bytes must be equal.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::vector<std::string> splitDos(const std::string& rest) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        // Leading, doubled and trailing backslashes leave empty pieces, which are dropped:
        // "\A\\B\" gives A and B.
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Resolves a DOS path ("C:\A\B") to a host path; false when a component is missing.
bool resolve(const std::string& dosPath, std::string& host, bool& isRoot) {
    if (dosPath.size() < 2 || dosPath[1] != ':') return false;
    const Drive* d = findDrive(upper(dosPath[0]));
    if (!d) return false;
    // On failure host may hold the part of the path resolved so far, so callers use it only after
    // true.
    host = d->folder;
    std::vector<std::string> parts = splitDos(dosPath.substr(2));
    isRoot = parts.empty();
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            size_t slash = host.rfind('/');
            // ".." stops at the drive's folder: on a drive mapped to "/data", going up from
            // "/data" stays there.
            if (host.size() > d->folder.size() && slash != std::string::npos) host.resize(slash);
            continue;
        }
        bool found = false;
        // Only DOS names are compared, and the host's own spelling is added to the path. A
        // component below a plain file fails too, as folderNames returns nothing for it.
        for (const HostEntry& e : folderNames(host)) {
            if (sameName(e.dos, part)) {
                host += "/" + e.host;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

uint32_t packTime(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    // The packed year counts from 1980 in seven bits. Earlier times become 1 January 1980, 0:00,
    // and times after 2107 become 31 December 2107, 23:59:58.
    if (year < 1980) return (1u << 5 | 1u) << 16;
    if (year > 2107) return 0xFF9FBF7Du;
    // 15 March 2024, 14:30:20 gives the date 44, 3, 15, packed as 586Fh, and the time 14, 30, 10,
    // packed as 73CAh. Seconds are halved to fit five bits, so odd ones are rounded down.
    uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

// Fills attributes, size and time but not the name, which the caller sets. host is the path to
// look up; hostName serves only the test for a leading point.
bool entryInfo(const std::string& host, const std::string& hostName, SearchResult& r) {
    struct stat st{};
    // stat follows links, so a link shows the data of its target; lstat describes the link itself
    // and is asked only when stat fails.
    if (stat(host.c_str(), &st) != 0) {
        if (lstat(host.c_str(), &st) != 0) return false;
        r.attr = attrArchive;  // a dangling link lists as an empty file
        r.size = 0;
        r.time = packTime(st.st_mtime);
        return true;
    }
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= attrDirectory;
    else if (S_ISREG(st.st_mode)) attr |= attrArchive;
    else attr |= attrSystem;
    // The owner's write bit alone decides, whoever runs the program.
    if (!(st.st_mode & S_IWUSR)) attr |= attrReadOnly;
    // The host name is tested because the DOS alias has lost the leading point.
    if (!hostName.empty() && hostName[0] == '.') attr |= attrHidden;
    r.attr = attr;
    r.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    r.time = packTime(st.st_mtime);
    return true;
}

// DOS wildcard matching of one part (base or extension): "*" matches the
// rest, "?" one character or the end.
bool matchPart(const std::string& pat, const std::string& name) {
    size_t i = 0;
    for (; i < pat.size(); ++i) {
        // Whatever follows "*" in this part is ignored, so "A*X" also matches "AB".
        if (pat[i] == '*') return true;
        if (pat[i] == '?') continue;
        if (i >= name.size() || upper(pat[i]) != upper(name[i])) return false;
    }
    // Name characters left over mean no match: "AB?" matches "AB" and "ABC" but not "ABCD".
    return i >= name.size();
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // These two are all points, so splitting them into base and extension would leave the base
    // empty.
    if (name == "." || name == "..") return pattern == "*.*" || pattern == "*" || pattern == name;
    size_t pp = pattern.find('.');
    std::string pb = pattern.substr(0, pp), pe = pp == std::string::npos ? "" : pattern.substr(pp + 1);
    if (pp == std::string::npos) pe = "";
    size_t np = name.find('.');
    std::string nb = name.substr(0, np), ne = np == std::string::npos ? "" : name.substr(np + 1);
    // A pattern with "*" and no point covers every extension: "A*" finds "ABC.TXT", while "ABC"
    // finds only a name without extension.
    if (pp == std::string::npos && pb.find('*') != std::string::npos) pe = "*";
    return matchPart(pb, nb) && matchPart(pe, ne);
}

}  // namespace

std::vector<SearchResult> findEntries(const std::string& dosPattern, uint8_t searchAttr) {
    std::vector<SearchResult> out;
    size_t slash = dosPattern.rfind('\\');
    if (slash == std::string::npos) return out;
    // The backslash stays with the folder, so "C:\*.TXT" is split into "C:\" and "*.TXT".
    std::string folderPath = dosPattern.substr(0, slash + 1);
    std::string pattern = dosPattern.substr(slash + 1);
    std::string host;
    bool isRoot = false;
    if (!resolve(folderPath, host, isRoot)) return out;
    if (searchAttr == attrVolume) return out;  // no label is known on this host yet
    if (!isRoot && (searchAttr & attrDirectory)) {
        for (const char* own : {".", ".."}) {
            if (!wildcardMatch(pattern, own)) continue;
            SearchResult r;
            if (entryInfo(std::string(own) == "." ? host : host + "/..", "", r)) {
                // Only the directory bit is kept, so a write-protected folder does not show "." as
                // read-only.
                r.attr = attrDirectory;
                r.name = own;
                out.push_back(r);
            }
        }
    }
    for (const HostEntry& e : folderNames(host)) {
        if (!wildcardMatch(pattern, e.dos)) continue;
        SearchResult r;
        // An entry deleted since the folder was read is left out.
        if (!entryInfo(host + "/" + e.host, e.host, r)) continue;
        // Hidden, system and directory entries need their bit in searchAttr; read-only and archive
        // never exclude anything. A folder ".git" is both hidden and a directory, so it needs 12h,
        // not just 10h.
        if ((r.attr & attrHidden) && !(searchAttr & attrHidden)) continue;
        if ((r.attr & attrSystem) && !(searchAttr & attrSystem)) continue;
        if ((r.attr & attrDirectory) && !(searchAttr & attrDirectory)) continue;
        r.name = e.dos;
        out.push_back(r);
    }
    return out;
}

bool queryAttributes(const std::string& dosPath, uint8_t& attr) {
    std::string host;
    bool isRoot = false;
    if (!resolve(dosPath, host, isRoot)) return false;
    SearchResult r;
    size_t slash = host.rfind('/');
    // The last component of the host path is passed on for the hidden test. The drive on the root
    // has an empty host path and is looked up as "/".
    if (!entryInfo(host.empty() ? "/" : host, slash == std::string::npos ? host : host.substr(slash + 1), r)) return false;
    attr = r.attr;
    return true;
}

char currentDrive() {
    char cwd[PATH_MAX];
    // C stands in when the current folder cannot be told or no mapped drive holds it.
    if (!getcwd(cwd, sizeof cwd)) return 'C';
    const Drive* d = driveHolding(cwd);
    return d ? d->letter : 'C';
}

std::string currentDirectory(char drive) {
    const Drive* d = findDrive(drive);
    char cwd[PATH_MAX];
    if (!d || !getcwd(cwd, sizeof cwd)) return {};
    std::string host = cwd;
    // A drive that does not hold the current folder gives an empty string, just as one whose
    // current folder is its root.
    if (!holds(d->folder, host)) return {};
    std::string dos;
    std::string folder = d->folder;
    // With D on "/home" and the current folder "/home/my projects/src", the rest is "/my
    // projects/src" and the result "MYPROJ~1\SRC", provided no other name there competes for the
    // alias.
    std::string rest = host.substr(d->folder.size());
    size_t start = 0;
    while (start < rest.size()) {
        if (rest[start] == '/') {
            ++start;
            continue;
        }
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        std::string name;
        for (const HostEntry& e : folderNames(folder))
            if (e.host == part) name = e.dos;
        // A part that the folder above does not list has no DOS name, so the walk ends with the
        // names found up to there.
        if (name.empty()) return dos;
        dos += (dos.empty() ? "" : "\\") + name;
        folder += "/" + part;
        start = end;
    }
    return dos;
}

int64_t freeSpace(char drive) {
    const Drive* d = findDrive(drive);
    if (!d) return -1;
    struct statvfs vfs{};
    if (statvfs(d->folder.empty() ? "/" : d->folder.c_str(), &vfs) != 0) return -1;
    // f_bavail is counted in units of f_frsize, not f_bsize, and leaves out the blocks reserved
    // for privileged users.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

bool mediaSerial(char drive, uint32_t& serial) {
    const Drive* d = findDrive(drive);
    if (!d) return false;
    struct statvfs vfs{};
    if (statvfs(d->folder.empty() ? "/" : d->folder.c_str(), &vfs) != 0) return false;
    // Folds a 64-bit file system id into 32 bits, so that both halves count: 0000000100000002h
    // gives 3. An id that folds to zero is reported as no serial.
    serial = static_cast<uint32_t>(vfs.f_fsid ^ (static_cast<uint64_t>(vfs.f_fsid) >> 32));
    return serial != 0;
}

bool hostPathToDos(const std::string& hostPath, std::string& dosPath) {
    struct stat st{};
    // Only an existing absolute path is converted; dosPath is left untouched when this fails.
    if (hostPath.empty() || hostPath[0] != '/' || stat(hostPath.c_str(), &st) != 0) return false;
    const Drive* d = driveHolding(hostPath);
    if (!d) return false;
    dosPath = std::string(1, d->letter) + ":";
    std::string folder = d->folder;
    std::string rest = hostPath.substr(d->folder.size());
    size_t start = 0;
    while (start < rest.size()) {
        if (rest[start] == '/') {
            ++start;
            continue;
        }
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        // A part not found keeps its host spelling. That includes "." and "..", which folderNames
        // leaves out and resolve understands.
        std::string name = part;
        for (const HostEntry& e : folderNames(folder))
            if (e.host == part) name = e.dos;
        dosPath += "\\" + name;
        // The host path grows by the host name, not the DOS name, because folderNames opens it in
        // the next round.
        folder += "/" + part;
        start = end;
    }
    // The drive's own folder adds no component, and the backslash makes it "D:\" rather than a
    // bare "D:".
    if (dosPath.size() == 2) dosPath += "\\";
    return true;
}

bool readColourFileBytes(const std::string& name, std::string& bytes, size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type could be checked.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    // The open descriptor is checked, not the name, so the file tested is the one read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    bytes.assign(maxBytes, '\0');
    size_t got = 0;
    while (got < maxBytes) {
        ssize_t n = read(fd, bytes.data() + got, maxBytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // The string was sized for maxBytes to be read into directly; a shorter file leaves zeros at
    // its end, which are cut off here.
    bytes.resize(got);
    close(fd);
    return true;
}

namespace {

// Owns the descriptor from construction on. Failures of read, seek and close are noted in
// ioErrorPending instead of being returned, so a caller has to look there to tell an error from
// the end of the file.
class HostFile : public AnalysisFile {
public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // Goes on after short reads, so fewer than n bytes means the end of the file or an error.
    // Bytes read before an error still count in the result.
    size_t read(uint8_t* dst, size_t n) override {
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(fd_, dst + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                ioErrorPending = true;
                break;
            }
            if (r == 0) break;
            got += static_cast<size_t>(r);
        }
        return got;
    }
    void seek(uint64_t offset) override {
        // A larger offset would turn negative in off_t. A position past the end is accepted, and
        // the next read there gives 0 bytes.
        if (offset > static_cast<uint64_t>(INT64_MAX) || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            ioErrorPending = true;
    }
    uint64_t size() override {
        struct stat st{};
        return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    void close() override {
        if (fd_ >= 0 && ::close(fd_) != 0) ioErrorPending = true;
        // Keeps the destructor, or a second close, from closing a number that may by then belong
        // to another file.
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

// Returns an open regular file, or nullptr with the reason in dosError, which is left unchanged on
// success.
std::unique_ptr<AnalysisFile> openAnalysisFile(const std::string& dosPath, int, int& dosError) {
    std::string host;
    bool isRoot = false;
    if (!resolve(dosPath, host, isRoot)) {
        dosError = dosErrorFileNotFound;
        return nullptr;
    }
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only a permission failure has its own code; any other reason is reported as file not
        // found.
        dosError = errno == EACCES ? dosErrorAccessDenied : dosErrorFileNotFound;
        return nullptr;
    }
    struct stat st{};
    // A folder can be opened for reading too, so the type is checked on the descriptor. Until
    // HostFile takes it over, each early return has to close it.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        dosError = dosErrorFileNotFound;  // only regular files are analysed
        return nullptr;
    }
    return std::make_unique<HostFile>(fd);
}
