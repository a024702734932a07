// Volume label, serial number and free space of a drive's volume.
#include <limits>

#include "platform/windows/windows_host.h"

namespace {

constexpr DWORD volumeLabelMax = MAX_PATH + 1;

// The root of the volume that holds a folder, with its closing backslash; a
// mount point deep in a long path has a root as long as its path.
std::wstring volumeRoot(const std::wstring& folder) {
    const std::wstring whole = extendedPath(childPath(folder, L""));
    std::wstring root(whole.size() + 1, L'\0');
    if (!GetVolumePathNameW(whole.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
    root.resize(root.find(L'\0'));
    return root;
}

bool askVolume(const std::wstring& folder, std::wstring* label, DWORD& serial) {
    const std::wstring root = volumeRoot(folder);
    wchar_t name[volumeLabelMax] = {};
    if (root.empty() || !GetVolumeInformationW(root.c_str(), name, volumeLabelMax, &serial, nullptr, nullptr, nullptr, 0))
        return false;
    if (label) *label = name;
    return true;
}

}  // namespace

std::string volumeLabelOf(const std::wstring& folder) {
    std::wstring wide;
    DWORD serial = 0;
    if (!askVolume(folder, &wide, serial)) return {};
    return volumeLabelText(narrow(wide));
}

int64_t freeSpace(const std::string& dosFolder) {
    const auto folder = std::static_pointer_cast<HostFolder>(folderHolding(dosFolder));
    ULARGE_INTEGER available{}, total{}, free{};
    if (!folder || !GetDiskFreeSpaceExW(extendedPath(childPath(folder->hostPath, L"")).c_str(), &available, &total, &free))
        return -1;
    constexpr auto most = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return available.QuadPart > most ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(available.QuadPart);
}

bool mediaSerial(char drive, uint32_t& serial) {
    const std::wstring* folder = driveFolder(drive);
    DWORD number = 0;
    if (!folder || !askVolume(childPath(*folder, L""), nullptr, number)) return false;
    serial = number;
    // Serial 0 counts as none, though it is already stored in the caller's variable.
    return serial != 0;
}
