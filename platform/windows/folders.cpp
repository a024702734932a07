// Drives over the host's drive letters, the DOS names of the folders'
// entries, and the walk from a DOS path to a host folder.
#include <algorithm>
#include <cwctype>

#include "platform/windows/windows_host.h"

namespace {

constexpr int driveLetters = 26;
constexpr uint8_t findAttributeBits = attrReadOnly | attrHidden | attrSystem | attrDirectory | attrArchive;

struct Drive {
    char letter;
    std::wstring folder;  // absolute, "X:\" for a whole drive
    bool mapped;          // named by VXDIR_DRIVES rather than a drive of the host
};

std::unique_ptr<std::vector<Drive>> driveTable;

// A folder made absolute and plain by the host: "/" as "\", "." and ".."
// resolved, no closing backslash except at a drive's root.
std::wstring fullFolder(const std::wstring& path) {
    std::wstring full = fullHostPath(path);
    if (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

bool absoluteHostFolder(const std::wstring& path) {
    const bool onDrive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool shared = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    return onDrive || shared;
}

// The host's drives, then VXDIR_DRIVES: "D=E:\CDROM;T=C:\Users\me\files". An
// item that is not a letter, "=" and an absolute folder is skipped; of two
// items for one letter the later one counts.
std::vector<Drive> loadDrives() {
    std::vector<Drive> drives;
    const DWORD present = GetLogicalDrives();
    for (int i = 0; i < driveLetters; ++i) {
        if (!(present & (1u << i))) continue;
        const auto letter = static_cast<char>('A' + i);
        drives.push_back({letter, std::wstring{static_cast<wchar_t>(letter), L':', L'\\'}, false});
    }
    const std::wstring mapping = hostVariable(L"VXDIR_DRIVES");
    size_t start = 0;
    while (start < mapping.size()) {
        size_t end = mapping.find(L';', start);
        if (end == std::wstring::npos) end = mapping.size();
        const std::wstring item = mapping.substr(start, end - start);
        start = end + 1;
        if (item.size() < 3 || item[1] != L'=' || item[0] > 0x7F) continue;
        const char letter = static_cast<char>(upperCaseCodePage(static_cast<uint8_t>(item[0])));
        std::wstring folder = item.substr(2);
        std::replace(folder.begin(), folder.end(), L'/', L'\\');
        if (letter < 'A' || letter > 'Z' || !absoluteHostFolder(folder)) continue;
        folder = fullFolder(folder);
        if (folder.empty()) continue;
        std::erase_if(drives, [&](const Drive& d) { return d.letter == letter; });
        drives.push_back({letter, folder, true});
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

// Length of folder when it holds path (both full), else npos.
size_t heldBy(const std::wstring& folder, const std::wstring& path) {
    if (folder.size() > path.size() || !sameHostName(folder, path.substr(0, folder.size())))
        return std::wstring::npos;
    if (path.size() != folder.size() && folder.back() != L'\\' && path[folder.size()] != L'\\')
        return std::wstring::npos;
    return folder.size();
}

std::wstring currentHostDirectory() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring cwd(n, L'\0');
    const DWORD got = n ? GetCurrentDirectoryW(n, cwd.data()) : 0;
    cwd.resize(got < n ? got : 0);
    return fullFolder(cwd);
}

std::vector<std::wstring> hostComponents(const std::wstring& below) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < below.size()) {
        size_t end = below.find(L'\\', start);
        if (end == std::wstring::npos) end = below.size();
        if (end > start) parts.push_back(below.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool writtenTime(const std::wstring& path, FILETIME& written) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(extendedPath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    written = data.ftLastWriteTime;
    return true;
}

HostEntry entryOf(const WIN32_FIND_DATAW& found) {
    HostEntry e;
    e.wide = found.cFileName;
    e.host = narrow(e.wide);
    if (found.cAlternateFileName[0]) e.volumeShort = upperCaseCodePage(hostNameToCodePage(narrow(found.cAlternateFileName)).text);
    SearchResult& r = e.info;
    r.hostName = e.host;
    r.attr = static_cast<uint8_t>(found.dwFileAttributes & findAttributeBits);
    // A symbolic link or junction is listed as itself; a walk does not enter it.
    r.viaLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    e.regular = !(r.attr & attrDirectory);
    if (e.regular) r.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    r.time = packDosTime(found.ftLastWriteTime);
    return e;
}

// The entries of a folder in byte order of their UTF-8 names, as on every
// host, so that aliases are numbered alike; false when it cannot be searched.
bool readEntries(const std::wstring& hostPath, std::vector<HostEntry>& entries) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = extendedPath(childPath(hostPath, L"*"));
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back(entryOf(found));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) { return a.host < b.host; });
    return true;
}

// The DOS names: the volume's own 8.3 name where it keeps one, else the
// name itself when it is a valid 8.3 name, else an alias.
void nameEntries(HostFolder& folder) {
    std::vector<std::string> hostNames, volumeNames;
    hostNames.reserve(folder.entries.size());
    volumeNames.reserve(folder.entries.size());
    for (const HostEntry& e : folder.entries) {
        hostNames.push_back(e.host);
        volumeNames.push_back(e.volumeShort);
    }
    std::vector<std::string> dosNames = dosNamesOf(hostNames, volumeNames);
    folder.byDosName.reserve(folder.entries.size());
    for (size_t i = 0; i < folder.entries.size(); ++i) {
        HostEntry& e = folder.entries[i];
        e.dos = std::move(dosNames[i]);
        e.info.name = e.dos;
        folder.byDosName.emplace(e.dos, i);
        folder.byLongName.emplace(upperCaseCodePage(hostNameToCodePage(e.host).text), i);
    }
}

std::shared_ptr<HostFolder> loadFolder(const std::wstring& hostPath) {
    auto folder = std::make_shared<HostFolder>();
    folder->hostPath = hostPath;
    if (!writtenTime(hostPath, folder->written)) {
        const DWORD attributes = GetFileAttributesW(extendedPath(hostPath).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    }
    folder->readable = readEntries(hostPath, folder->entries);
    nameEntries(*folder);
    return folder;
}

// The host's current folder of a drive: the drive's own for a drive of the
// host, the process's for a mapped one.
std::wstring driveCurrentFolder(const Drive& d) {
    if (d.mapped) return currentHostDirectory();
    return fullFolder(std::wstring{static_cast<wchar_t>(d.letter), L':'});
}

// The DOS names of host components below a drive's folder; false when a
// component does not exist. With `lenient` a component whose folder cannot
// be read gets the name it would have there alone instead.
bool dosComponents(char drive, const std::vector<std::wstring>& hostParts, std::vector<std::string>& dosParts,
                   bool lenient) {
    dosParts.clear();
    std::shared_ptr<HostFolder> folder = folderAt(drive, dosParts, 0);
    if (!folder && !lenient) return false;
    for (size_t i = 0; i < hostParts.size(); ++i) {
        HostEntry* entry = folder && folder->readable ? folder->findHost(hostParts[i]) : nullptr;
        if (entry) {
            dosParts.push_back(entry->dos);
        } else if (lenient) {
            dosParts.push_back(dosNamesOf(std::vector<std::string>{narrow(hostParts[i])}).front());
        } else {
            return false;
        }
        if (i + 1 < hostParts.size()) folder = entry ? folderAt(drive, dosParts, dosParts.size()) : nullptr;
    }
    return true;
}

}  // namespace

HostEntry* HostFolder::findDos(const std::string& upperName) {
    auto it = byDosName.find(upperName);
    if (it != byDosName.end()) return &entries[it->second];
    it = byLongName.find(upperName);
    return it == byLongName.end() ? nullptr : &entries[it->second];
}

HostEntry* HostFolder::findHost(const std::wstring& hostName) {
    for (HostEntry& e : entries)
        if (sameHostName(e.wide, hostName)) return &e;
    return nullptr;
}

std::wstring childPath(const std::wstring& folder, const std::wstring& name) {
    return folder + (!folder.empty() && folder.back() == L'\\' ? L"" : L"\\") + name;
}

const std::wstring* driveFolder(char drive) {
    const Drive* d = findDrive(drive);
    return d ? &d->folder : nullptr;
}

const FILETIME& parentWrittenTime(HostFolder& folder) {
    if (folder.parentKnown) return folder.parentWritten;
    folder.parentKnown = true;
    folder.parentWritten = folder.written;
    const size_t slash = folder.hostPath.rfind(L'\\');
    if (slash != std::wstring::npos) {
        std::wstring parent = folder.hostPath.substr(0, slash);
        if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
        writtenTime(parent, folder.parentWritten);
    }
    return folder.parentWritten;
}

bool driveMapped(char drive) { return findDrive(drive) != nullptr; }

std::shared_ptr<WalkFolder> openDriveRoot(char drive) {
    const Drive* d = findDrive(drive);
    return d ? loadFolder(d->folder) : nullptr;
}

std::shared_ptr<WalkFolder> openSubfolder(WalkFolder& parent, const std::string& upperDosName) {
    auto& folder = static_cast<HostFolder&>(parent);
    HostEntry* entry = folder.findDos(upperDosName);
    if (!entry || entry->regular) return nullptr;
    return loadFolder(childPath(folder.hostPath, entry->wide));
}

std::shared_ptr<HostFolder> folderAt(char drive, const std::vector<std::string>& parts, size_t count) {
    return std::static_pointer_cast<HostFolder>(walkTo(drive, parts, count));
}

// The drive whose folder holds the current folder most specifically; C:
// when none does.
bool currentFolderKnown(std::string& reason) {
    // The system holds the current folder open, so it cannot be removed while
    // it is one; only a failing call leaves it unknown.
    if (GetCurrentDirectoryW(0, nullptr) != 0) return true;
    reason = "the system cannot give it";
    return false;
}

char currentDrive() {
    const std::wstring cwd = currentHostDirectory();
    char best = 'C';
    size_t bestLength = 0;
    for (const Drive& d : drives()) {
        const size_t length = heldBy(d.folder, cwd);
        if (length != std::wstring::npos && length > bestLength) {
            best = d.letter;
            bestLength = length;
        }
    }
    return best;
}

std::string currentDirectory(char drive) {
    const Drive* d = findDrive(drive);
    if (!d) return {};
    const std::wstring current = driveCurrentFolder(*d);
    const size_t length = heldBy(d->folder, current);
    if (length == std::wstring::npos) return {};
    std::vector<std::string> dosParts;
    dosComponents(drive, hostComponents(current.substr(length)), dosParts, true);
    std::string out;
    for (const std::string& part : dosParts) out += (out.empty() ? "" : "\\") + part;
    return out;
}

const char hostPathSeparator = '\\';

// Every path the user gives is a DOS path: a parameter starting with "/" is an option.
bool hostPathToDos(const std::string&, std::string&) { return false; }
bool isHostPathParameter(const std::string&) { return false; }

// "/" always starts options here; a name such as "-l.gif" may be a file.
bool hostEntryExists(const std::string& hostPath) {
    return !hostPath.empty() && hostPath[0] != '/' &&
           GetFileAttributesW(widen(hostPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool hostPathParts(const std::string&, char&, std::vector<std::string>&) { return false; }

void resetHostState() {
    driveTable.reset();
    forgetFolders();
    resetCodePage();
}
