/*
 * Builds temporary file trees with chosen names and times, and runs child processes whose input
 * and output go through pipes. A tree is created by its constructor and deleted by its destructor,
 * and paths pass through extendedPath on the way to the file calls. For a piped child the usual
 * order is started, then waitForOutput or allOutput, then finish, which closes the input and
 * collects the exit code. Output read so far gathers in one buffer that the reading methods share.
 */
#include "windows_test.h"

#include <stdexcept>

namespace {

constexpr int64_t ticksPerSecond = 10000000;
constexpr int64_t unixEpochTicks = 116444736000000000;  // 1970-01-01 in 100 ns units since 1601

void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(extendedPath(path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // Windows refuses to delete a read-only file, so the attributes are reset first.
            SetFileAttributesW(extendedPath(child).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(child);
            else DeleteFileW(extendedPath(child).c_str());
        } while (FindNextFileW(search, &found));
        // The search handle must be closed before the folder is removed, as an open one would hold
        // the folder.
        FindClose(search);
    }
    RemoveDirectoryW(extendedPath(path).c_str());
}

void makeFolders(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    // In "C:\a" the slash is at index 2, so the recursion stops before the drive root. Folders
    // that already exist make CreateDirectoryW fail, which is harmless here.
    if (slash != std::wstring::npos && slash > 2) makeFolders(path.substr(0, slash));
    CreateDirectoryW(extendedPath(path).c_str(), nullptr);
}

}  // namespace

FILETIME hostTime(int64_t unixTime) {
    // Unix time 0 becomes 0x019DB1DED53E8000 ticks, split into the low half D53E8000 and the high
    // half 019DB1DE.
    const auto ticks = static_cast<uint64_t>(unixTime * ticksPerSecond + unixEpochTicks);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::wstring quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

WinTree::WinTree() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    static unsigned counter = 0;
    root_ = fullHostPath(std::wstring(temp) + L"vxdir-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(++counter));
    // A process id can come round again, so leftovers under the same name are cleared;
    // CreateDirectoryW would fail on an existing folder.
    removeTree(root_);
    if (!CreateDirectoryW(extendedPath(root_).c_str(), nullptr)) throw std::runtime_error("cannot make the tree");
}

WinTree::~WinTree() { removeTree(root_); }

void WinTree::file(const std::wstring& relative, const std::string& bytes, int64_t unixTime) {
    const std::wstring path = at(relative);
    const size_t slash = path.rfind(L'\\');
    makeFolders(path.substr(0, slash));
    HANDLE h = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + narrow(path));
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The time is set after the write, which would otherwise replace it with the current time.
    const FILETIME t = hostTime(unixTime);
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
}

void WinTree::touch(const std::wstring& relative, int64_t unixTime) const {
    HANDLE h = CreateFileW(extendedPath(at(relative)).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FILETIME t = hostTime(unixTime);
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
}

Child::Child(const std::wstring& commandLine, Output output, const std::wstring& folder) {
    STARTUPINFOW start{};
    start.cb = sizeof start;
    HANDLE childOut = nullptr, childIn = nullptr;
    if (output == Output::pipe) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&output_, &childOut, &inherit, 0) || !CreatePipe(&childIn, &input_, &inherit, 0)) return;
        // The parent's pipe ends must not be inherited. A child holding the write end of its own
        // input would never see that input end.
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = childIn;
        start.hStdOutput = childOut;
        start.hStdError = childOut;
    }
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets a modifiable copy.
    std::wstring line = commandLine;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, output == Output::pipe, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &start, &info)) {
        process_ = info.hProcess;
        CloseHandle(info.hThread);
    }
    // With the parent's copy of the child's write end left open, reading the output would never
    // reach its end.
    if (childOut) CloseHandle(childOut);
    if (childIn) CloseHandle(childIn);
}

Child::~Child() {
    if (process_) {
        TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    if (output_) CloseHandle(output_);
    if (input_) CloseHandle(input_);
}

bool Child::waitForOutput(const std::string& text) {
    if (!output_) return false;
    char buf[512];
    DWORD n = 0;
    // The whole buffer is searched each time, so a text split between two reads is still found.
    while (got_.find(text) == std::string::npos) {
        if (!ReadFile(output_, buf, sizeof buf, &n, nullptr) || n == 0) return false;
        got_.append(buf, n);
    }
    return true;
}

std::string Child::allOutput() {
    waitForOutput(std::string(1, '\0'));  // no program here writes a zero byte
    return got_;
}

int Child::finish(DWORD timeoutMs) {
    // Closing the input lets a child that reads to the end of it exit. After a timeout process_
    // stays set, and the destructor then terminates the child.
    if (input_) CloseHandle(input_);
    input_ = nullptr;
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
}
