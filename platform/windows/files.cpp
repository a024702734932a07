// Files read by the program: the file being analysed and the colour file.
// Only disk files are opened, so a pipe or a device never blocks a read, and
// paths go to the host whole, so a file named CON.GIF is that file.
#include <limits>

#include "platform/analysis_file.h"
#include "platform/common/block_file.h"
#include "platform/windows/windows_host.h"

namespace {

constexpr int dosErrorTooManyOpenFiles = 4;
constexpr DWORD largestRead = std::numeric_limits<DWORD>::max();

// Reads at a position through the OVERLAPPED offset of a synchronous handle.
class HostFile : public BlockFile {
public:
    HostFile(HANDLE handle, uint64_t size) : BlockFile(size), handle_(handle) {}
    ~HostFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE && !CloseHandle(handle_)) ioErrorPending = true;
        handle_ = INVALID_HANDLE_VALUE;
    }

protected:
    bool readAt(uint64_t at, uint8_t* dst, size_t n, size_t& got) override {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD read = 0;
        if (!ReadFile(handle_, dst, n < largestRead ? static_cast<DWORD>(n) : largestRead, &read, &where)) {
            if (GetLastError() != ERROR_HANDLE_EOF) return false;
            read = 0;
        }
        got = read;
        return true;
    }

private:
    HANDLE handle_;
};

// A sharing violation is "access denied" as DOS has it, so that the caller
// asks again denying nothing.
int dosErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return dosErrorFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return dosErrorPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return dosErrorTooManyOpenFiles;
    default:
        return dosErrorAccessDenied;
    }
}

// Opens read-only and keeps the handle only for a disk file that is no folder.
HANDLE openDiskFile(const std::wstring& path, DWORD sharing, uint64_t& size, DWORD& error) {
    HANDLE h = CreateFileW(extendedPath(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return h;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER length{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(h, &length)) {
        CloseHandle(h);
        error = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    size = static_cast<uint64_t>(length.QuadPart);
    return h;
}

DWORD sharingOf(int mode) {
    return mode == openReadDenyNone ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
}

// Whether the user asks for cloud placeholders to be opened and analysed,
// which fetches each of them: VXDIR_CLOUD=open.
bool cloudFilesOpened() { return environmentValue("VXDIR_CLOUD") == "open"; }

// Opens an entry for analysis; an empty file is analysed from no bytes. A
// cloud placeholder is not opened unless the user asks: that would fetch it.
std::unique_ptr<AnalysisFile> openEntry(const HostFolder& folder, const HostEntry& entry, int mode, int& dosError) {
    if (!entry.regular || (entry.fetchedOnUse && !cloudFilesOpened())) {
        dosError = dosErrorAccessDenied;
        return nullptr;
    }
    if (entry.info.size == 0) return memoryAnalysisFile({});
    uint64_t size = 0;
    DWORD error = 0;
    HANDLE h = openDiskFile(childPath(folder.hostPath, entry.wide), sharingOf(mode), size, error);
    if (h == INVALID_HANDLE_VALUE) {
        dosError = dosErrorOf(error);
        return nullptr;
    }
    return std::make_unique<HostFile>(h, size);
}

}  // namespace

std::unique_ptr<AnalysisFile> openAnalysisFile(const std::string& dosPath, int mode, int& dosError) {
    char drive = 0;
    std::vector<std::string> parts;
    if (!splitDosPath(dosPath, drive, parts) || parts.empty()) {
        dosError = dosErrorPathNotFound;
        return nullptr;
    }
    std::shared_ptr<HostFolder> folder = folderAt(drive, parts, parts.size() - 1);
    if (!folder) {
        dosError = dosErrorPathNotFound;
        return nullptr;
    }
    const HostEntry* entry = folder->findDos(parts.back());
    if (!entry) {
        dosError = dosErrorFileNotFound;
        return nullptr;
    }
    return openEntry(*folder, *entry, mode, dosError);
}

// As DOS opens a file for the frame: denying writes, and after "access
// denied" once more denying nothing.
bool HostFolder::lookUp(size_t i, SearchResult& out, std::unique_ptr<AnalysisFile>* file) {
    const HostEntry& entry = entries[i];
    if (file && entry.regular) {
        int error = 0;
        *file = openEntry(*this, entry, openReadCompatible, error);
        if (!*file && error == dosErrorAccessDenied) *file = openEntry(*this, entry, openReadDenyNone, error);
    }
    out = entry.info;
    return true;
}

// Each handle is closed as its file's analysis ends: nothing is put off.
void closeDeferredFiles() {}

// Win32 sets no small limit on the handles of a process.
size_t analysisFileRoom() { return SIZE_MAX; }

bool readColourFileBytes(const std::string& name, std::string& bytes, size_t maxBytes, bool*) {
    uint64_t size = 0;
    DWORD error = 0;
    HANDLE h = openDiskFile(fullHostPath(widen(name)), FILE_SHARE_READ | FILE_SHARE_WRITE, size, error);
    if (h == INVALID_HANDLE_VALUE) return false;
    bytes.assign(maxBytes, '\0');
    size_t got = 0;
    DWORD read = 0;
    while (got < maxBytes && ReadFile(h, bytes.data() + got, static_cast<DWORD>(maxBytes - got), &read, nullptr) &&
           read > 0)
        got += read;
    bytes.resize(got);
    CloseHandle(h);
    return true;
}

bool hostNamesOmitTypes() { return false; }
