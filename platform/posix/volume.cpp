// Volume label, serial number and free space of a drive's file system.
#include <dirent.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <limits>

#include "platform/posix/host.h"

// Each link in this folder is named after a label and leads to the block device that carries it.
std::string labelLinkFolder = "/dev/disk/by-label";

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The link names escape blanks, "/" and other bytes as "\xHH".
std::string unescapeLabel(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // The size check keeps name[i + 3] inside the string. "A\x20B" becomes "A B" (2 << 4 | 0 =
        // 32); an incomplete or non-hex escape is copied as it stands.
        if (name[i] == '\\' && name.size() - i >= 4 && name[i + 1] == 'x' && hexDigit(name[i + 2]) >= 0 &&
            hexDigit(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(name[i + 2]) << 4 | hexDigit(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

bool askFileSystem(char drive, struct statvfs& vfs) {
    const std::string* folder = driveFolder(drive);
    return folder && statvfs(folder->c_str(), &vfs) == 0;
}

}  // namespace

// Matches the device number the folder lives on against each link's target. Empty when none
// matches, as for a file system without a block device.
std::string fileSystemLabel(const struct stat& folder) {
    DIR* dir = opendir(labelLinkFolder.c_str());
    if (!dir) return {};
    std::string label;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat device{};
        // stat follows the link, so st_rdev is the device's own number; st_dev would be that of
        // the file system holding the node.
        if (stat(childPath(labelLinkFolder, name).c_str(), &device) != 0 || !S_ISBLK(device.st_mode) ||
            device.st_rdev != folder.st_dev)
            continue;
        label = volumeLabelText(unescapeLabel(name));
        break;
    }
    closedir(dir);
    return label;
}

// -1 means unknown; 0 is a real answer, a full file system.
int64_t freeSpace(const std::string& dosFolder) {
    const auto folder = std::static_pointer_cast<HostFolder>(folderHolding(dosFolder));
    if (!folder) return -1;
    // A folder whose listing was read knows it already: one question of the host per file system in a walk.
    if (folder->freeBytes >= 0) return folder->freeBytes;
    struct statvfs vfs{};
    if (fstatvfs(folder->fd, &vfs) != 0) return -1;
    const uint64_t blocks = vfs.f_bavail;
    // f_bavail counts in units of f_frsize, not of f_bsize.
    const uint64_t blockSize = vfs.f_frsize;
    constexpr auto most = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Dividing first finds an overflow before the product is formed; the result then stays at the
    // largest int64_t.
    if (blockSize != 0 && blocks > most / blockSize) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(blocks * blockSize);
}

bool mediaSerial(char drive, uint32_t& serial) {
    struct statvfs vfs{};
    if (!askFileSystem(drive, vfs)) return false;
    const auto fsid = static_cast<uint64_t>(vfs.f_fsid);
    // Folds both halves into 32 bits: 0x0000000500000003 gives 6. Equal halves give 0, which
    // counts as no serial.
    serial = static_cast<uint32_t>(fsid ^ (fsid >> 32));
    return serial != 0;
}
