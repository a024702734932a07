// Text between UTF-8, UTF-16 and the DOS code page on Win32, and the host
// names of paths.
#include "platform/windows/windows_host.h"

namespace {

constexpr wchar_t extendedPrefix[] = L"\\\\?\\";
constexpr wchar_t extendedUncPrefix[] = L"\\\\?\\UNC\\";

}  // namespace

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring codePageToWide(const std::string& text) {
    std::string utf8;
    appendAsUtf8(utf8, text);
    return widen(utf8);
}

std::wstring extendedPath(const std::wstring& path) {
    if (path.rfind(extendedPrefix, 0) == 0) return path;
    if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') return extendedUncPrefix + path.substr(2);
    return extendedPrefix + path;
}

std::wstring fullHostPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return {};
    full.resize(got);
    return full;
}

bool sameHostName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The console's code page when it is one the program knows, else the
// system's OEM code page: the one a console shows by default, and the DOS
// side of a console at 65001 (UTF-8) or at a code page of two-byte characters.
uint16_t hostDefaultCodePage() {
    const UINT console = GetConsoleOutputCP();
    if (console && console <= 0xFFFF && knownCodePage(static_cast<uint16_t>(console)))
        return static_cast<uint16_t>(console);
    return static_cast<uint16_t>(GetOEMCP());
}
