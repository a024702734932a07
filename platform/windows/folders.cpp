// Drives over the host's drive letters, the DOS names of the folders'
// entries, and the walk from a DOS path to a host folder.
#include <algorithm>
#include <cwctype>

#include "platform/windows/windows_host.h"

namespace {

constexpr int driveLetters = 26;
constexpr uint8_t findAttributeBits = attrReadOnly | attrHidden | attrSystem | attrDirectory | attrArchive;
constexpr DWORD volumeNameMax = 50;  // "\\?\Volume{GUID}\" and its end

struct Drive {
    char letter;
    std::wstring folder;  // absolute, "X:\" for a whole drive
    bool mapped;          // named by VXDIR_DRIVES rather than a drive of the host
};

// The drives of the process: the host's letters and those VXDIR_DRIVES
// maps, read at the first use; the current folder of each is the host's.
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
    // One entry per letter at most, so that a drive allotted later for a
    // share never moves the others.
    drives.reserve(driveLetters);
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
    if (!driveTable) {
        // A drive without a disc in it fails its calls, as on DOS, instead
        // of raising the system's box that waits for a click.
        SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
        driveTable = std::make_unique<std::vector<Drive>>(loadDrives());
    }
    return *driveTable;
}

const Drive* findDrive(char letter) {
    for (const Drive& d : drives())
        if (d.letter == letter) return &d;
    return nullptr;
}

// A share of the network ("\\server\share") or another folder on no drive
// letter gets the first free letter from Z: down, as the host's own
// commands do for such a current folder; '\0' when every letter is taken.
char allotDrive(const std::wstring& folder) {
    for (const Drive& d : drives())
        if (sameHostName(d.folder, folder)) return d.letter;
    for (char letter = 'Z'; letter >= 'A'; --letter) {
        if (findDrive(letter)) continue;
        driveTable->push_back({letter, folder, true});
        return letter;
    }
    return '\0';
}

// Length of folder when it holds path (both full), else npos.
size_t heldBy(const std::wstring& folder, const std::wstring& path) {
    if (folder.size() > path.size() || !sameHostName(folder, path.substr(0, folder.size())))
        return std::wstring::npos;
    if (path.size() != folder.size() && folder.back() != L'\\' && path[folder.size()] != L'\\')
        return std::wstring::npos;
    return folder.size();
}

// The part of a share's path that names the share ("\\server\share"); the
// whole path when it names no more.
std::wstring shareRoot(const std::wstring& path) {
    const size_t server = path.find(L'\\', 2);
    const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
    return share == std::wstring::npos ? path : path.substr(0, share);
}

bool isSharePath(const std::wstring& path) { return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\'; }

// The drive whose folder holds a full host path most specifically, and the
// rest of the path below it; a share that no drive holds gets a letter of
// its own.
char driveHolding(const std::wstring& path, std::wstring& below) {
    char best = '\0';
    size_t bestLength = 0;
    for (const Drive& d : drives()) {
        const size_t length = heldBy(d.folder, path);
        if (length != std::wstring::npos && length > bestLength) {
            best = d.letter;
            bestLength = length;
        }
    }
    if (!best && isSharePath(path)) {
        const std::wstring root = shareRoot(path);
        best = allotDrive(root);
        bestLength = root.size();
    }
    below = best ? path.substr(bestLength) : std::wstring();
    return best;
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

// A file whose data lies with a cloud provider (OneDrive and others) or on
// offline storage: opening or reading it would fetch it.
// (The MinGW headers lack the two recall attributes of Windows 10.)
constexpr DWORD recallOnOpen = 0x00040000;
constexpr DWORD recallOnDataAccess = 0x00400000;
constexpr DWORD fetchedOnUseBits = recallOnDataAccess | recallOnOpen | FILE_ATTRIBUTE_OFFLINE;

// The size and time of the file a symbolic link names, as the analysis
// reads it; false when the target is missing.
bool targetFacts(const std::wstring& path, SearchResult& r) {
    HANDLE h = CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (!known || (info.dwFileAttributes & fetchedOnUseBits)) return false;
    r.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    r.time = packDosTime(info.ftLastWriteTime);
    r.hostTime = secondsSince1970(info.ftLastWriteTime);
    return true;
}

// A mount point names a volume when the host gives the volume's name for it.
bool namesVolume(const std::wstring& path) {
    wchar_t volume[volumeNameMax] = {};
    return GetVolumeNameForVolumeMountPointW(extendedPath(childPath(path, L"")).c_str(), volume, volumeNameMax) != 0;
}

HostEntry entryOf(const std::wstring& folder, const WIN32_FIND_DATAW& found) {
    HostEntry e;
    e.wide = found.cFileName;
    e.host = narrow(e.wide);
    if (found.cAlternateFileName[0]) e.volumeShort = upperCaseCodePage(hostNameToCodePage(narrow(found.cAlternateFileName)).text);
    SearchResult& r = e.info;
    r.hostName = e.host;
    r.attr = static_cast<uint8_t>(found.dwFileAttributes & findAttributeBits);
    e.regular = !(r.attr & attrDirectory);
    if (e.regular) r.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    r.time = packDosTime(found.ftLastWriteTime);
    r.hostTime = secondsSince1970(found.ftLastWriteTime);
    const EntryKind kind = entryKindOf(found.dwFileAttributes, found.dwReserved0);
    e.fetchedOnUse = kind.fetchedOnUse;
    r.viaLink = kind.link;
    if (kind.mayNameVolume) r.viaLink = !namesVolume(childPath(folder, e.wide));
    if (kind.fileLink) targetFacts(childPath(folder, e.wide), r);
    return e;
}

// The entries of a folder in byte order of their UTF-8 names, as on every
// host, so that aliases are numbered alike; false when it cannot be searched
// or its search fails before its end, so that a cut listing never passes
// for a whole one.
bool readEntries(const std::wstring& hostPath, std::vector<HostEntry>& entries) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = extendedPath(childPath(hostPath, L"*"));
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back(entryOf(hostPath, found));
    } while (FindNextFileW(search, &found));
    const DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) {
        entries.clear();
        return false;
    }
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
        // A long name that the code page cannot hold whole ("__.TXT" for a
        // Japanese name) is no name to type: it would find a stranger.
        const CodePageName longName = hostNameToCodePage(e.host);
        if (longName.exact) folder.byLongName.emplace(upperCaseCodePage(longName.text), i);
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

EntryKind entryKindOf(DWORD attributes, DWORD reparseTag) {
    // The reparse tags of folders whose contents are their own: a cloud
    // provider's folder (the fourth hex digit from the right numbers the
    // provider) and OneDrive's older one.
    constexpr DWORD cloudTag = 0x9000001A;
    constexpr DWORD cloudTagMask = 0xFFFF0FFF;
    constexpr DWORD oneDriveTag = 0x80000021;
    EntryKind kind;
    kind.fetchedOnUse = (attributes & fetchedOnUseBits) != 0;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return kind;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool cloud = (reparseTag & cloudTagMask) == cloudTag || reparseTag == oneDriveTag;
    // A junction and a volume's mount point share their tag; only the host
    // can tell which one an entry is. Every other reparse point, a symbolic
    // link or one of a kind not known here, is not entered: no loop.
    kind.mayNameVolume = folder && reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
    kind.link = !cloud;
    kind.fileLink = !folder && reparseTag == IO_REPARSE_TAG_SYMLINK;
    return kind;
}

HostEntry* HostFolder::findDos(const std::string& upperName) {
    auto it = byDosName.find(upperName);
    if (it != byDosName.end()) return &entries[it->second];
    it = byLongName.find(upperName);
    return it == byLongName.end() ? nullptr : &entries[it->second];
}

// The exact name first: in a case-sensitive folder "abc.txt" and "ABC.txt"
// are two files.
HostEntry* HostFolder::findHost(const std::wstring& hostName) {
    HostEntry* sameButCase = nullptr;
    for (HostEntry& e : entries) {
        if (e.wide == hostName) return &e;
        if (!sameButCase && sameHostName(e.wide, hostName)) sameButCase = &e;
    }
    return sameButCase;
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

// The drive whose folder holds the current folder most specifically, one of
// its own for a share; C: when none can.
bool currentFolderKnown(std::string& reason) {
    // The system holds the current folder open, so it cannot be removed while
    // it is one; only a failing call leaves it unknown.
    if (GetCurrentDirectoryW(0, nullptr) != 0) return true;
    reason = "the system cannot give it";
    return false;
}

char currentDrive() {
    std::wstring below;
    const char drive = driveHolding(currentHostDirectory(), below);
    return drive ? drive : 'C';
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

// A parameter starting with "\\" is a path of the host's own: a share of the
// network, or with "\\?\" a path taken whole ("\\?\C:\DIR",
// "\\?\UNC\server\share"). Every other is a DOS path, and one starting with
// "/" is an option.
bool hostPathParts(const std::string& typed, char& drive, std::vector<std::string>& below) {
    std::wstring path = widen(typed);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (!isSharePath(path)) return false;
    constexpr std::wstring_view wholePrefix = L"\\\\?\\";
    constexpr std::wstring_view wholeSharePrefix = L"\\\\?\\UNC\\";
    if (path.starts_with(wholeSharePrefix)) path = L"\\\\" + path.substr(wholeSharePrefix.size());
    else if (path.starts_with(wholePrefix)) path = path.substr(wholePrefix.size());
    const std::wstring full = fullHostPath(path);
    std::wstring rest;
    drive = driveHolding(full.empty() ? path : full, rest);
    below.clear();
    for (const std::wstring& part : hostComponents(rest)) below.push_back(narrow(part));
    return true;
}

const char hostPathSeparator = '\\';

// On Windows every path is a DOS path already or a share (hostPathParts).
bool hostPathToDos(const std::string&, std::string&) { return false; }
bool isHostPathParameter(const std::string&) { return false; }

// "/" always starts options here; a name such as "-l.gif" may be a file.
bool hostEntryExists(const std::string& hostPath) {
    return !hostPath.empty() && hostPath[0] != '/' &&
           GetFileAttributesW(widen(hostPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void resetHostState() {
    driveTable.reset();
    forgetFolders();
    resetCodePage();
    forgetPackedTime();
    forgetOutputForm();
}
