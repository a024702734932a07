// Files read by the program: the file being analysed and the colour file.
// Only regular files are opened, so a FIFO or a device never blocks a read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/analysis_file.h"
#include "platform/common/block_file.h"
#include "platform/common/spin_lock.h"
#include "platform/posix/host.h"

namespace {

constexpr int dosErrorTooManyOpenFiles = 4;
constexpr int readOnlyFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

size_t openFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
}

// Descriptors held for closing together: a small part of the open-file limit,
// so a folder's listing never runs short of them, and at most 32, so that with
// the analysis threads and the folders they stay below 64 in all. The
// kernel's first table holds 64 descriptors, and a process with threads that
// outgrows it waits for an RCU grace period while the table is replaced,
// milliseconds at a time.
constexpr size_t mostHeldForClosing = 32;

// The descriptors open now, as /proc/self/fd lists them; the standard
// streams alone where it cannot be read. Read with getdents64 into a block
// on the stack: a stream of the C library would ask for the folder's status
// and take a heap block of 32 KiB.
size_t openDescriptorCount() {
    constexpr size_t standardStreams = 3;
    const int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return standardStreams;
    alignas(dirent64) char block[4096];
    size_t count = 0;
    for (ssize_t got; (got = getdents64(fd, block, sizeof block)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            if (entry->d_reclen == 0) break;
            at += entry->d_reclen;
            if (entry->d_name[0] != '.') ++count;
        }
    ::close(fd);
    return count > 0 ? count - 1 : 0;  // less the listing's own
}

// The process's descriptor table, which the host keeps once per process:
// the room it had when first asked, and the descriptors of analysed files
// held to be closed a run at a time. The files of a folder are opened one
// after another and each gets the lowest free number, so their numbers run
// on and one close_range call ends a whole run: a listed file then costs
// three calls besides its reads, not four. Only the numbers handed in are
// ever closed: a run never spans one that is still in use or not ours.
class DescriptorTable {
public:
    // The descriptors free under the limit when first asked: a program may
    // inherit hundreds open from its parent, so the limit alone says little.
    size_t freeAtStart() { return room().free; }
    size_t heldForClosing() { return room().heldForClosing; }

    void closeLater(int fd) {
        const size_t most = heldForClosing();
        Held full;
        {
            std::lock_guard<SpinLock> lock(lock_);
            held_.fds[held_.count++] = fd;
            if (held_.count < most) return;
            full = held_;
            held_.count = 0;
        }
        full.closeRuns();
    }

    // False when none was held.
    bool closeAll() {
        Held all;
        {
            std::lock_guard<SpinLock> lock(lock_);
            all = held_;
            held_.count = 0;
        }
        all.closeRuns();
        return all.count > 0;
    }

private:
    struct Room {
        size_t free = 0;
        size_t heldForClosing = 1;
    };

    const Room& room() {
        std::call_once(roomKnown_, [this] {
            const size_t limit = openFileLimit();
            const size_t open = limit == SIZE_MAX ? 0 : openDescriptorCount();
            room_.free = limit == SIZE_MAX ? SIZE_MAX : limit > open ? limit - open : size_t{0};
            room_.heldForClosing = std::clamp<size_t>(room_.free / 8, 1, mostHeldForClosing);
        });
        return room_;
    }

    struct Held {
        std::array<int, mostHeldForClosing> fds;
        size_t count = 0;

        void closeRuns() {
            std::sort(fds.begin(), fds.begin() + count);
            for (size_t first = 0; first < count;) {
                size_t last = first;
                while (last + 1 < count && fds[last + 1] == fds[last] + 1) ++last;
                if (last == first ||
                    close_range(static_cast<unsigned>(fds[first]), static_cast<unsigned>(fds[last]), 0) != 0)
                    for (size_t k = first; k <= last; ++k) ::close(fds[k]);
                first = last + 1;
            }
        }
    };

    std::once_flag roomKnown_;
    Room room_;
    SpinLock lock_;
    Held held_;
};
DescriptorTable descriptors;

// Reads at a position with pread. The descriptor of a file opened read-only
// is closed later with others: such a close reports no error worth showing.
class HostFile : public BlockFile {
public:
    HostFile(int fd, uint64_t size) : BlockFile(size), fd_(fd) {}
    ~HostFile() override { close(); }
    void close() override {
        if (fd_ >= 0) descriptors.closeLater(fd_);
        fd_ = -1;
    }

protected:
    bool readAt(uint64_t at, uint8_t* dst, size_t n, size_t& got) override {
        for (;;) {
            const ssize_t r = pread(fd_, dst, n, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            got = static_cast<size_t>(r);
            return true;
        }
    }

private:
    int fd_;
};

int dosErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return dosErrorFileNotFound;
    case EMFILE:
    case ENFILE:
        return dosErrorTooManyOpenFiles;
    default:
        return dosErrorAccessDenied;
    }
}

// Keeps an open descriptor only while it names a regular file.
int keptIfRegular(int fd, struct stat& st) {
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
    errno = EACCES;  // DOS denies access to a directory or device opened as a file
    return -1;
}

bool isAbsoluteDosPath(const std::string& path) { return path.size() >= 3 && path[1] == ':' && path[2] == '\\'; }

// The statfs types of the pseudo file systems.
constexpr long pseudoFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x62656570,  // configfs
    0xcafe4a11,  // bpf
    0xde5e81e4,  // efivarfs
    0x6165676c,  // pstore
    0x65735543,  // fusectl
};

bool pseudoFileSystemType(long type) {
    for (long pseudo : pseudoFileSystems)
        if (type == pseudo) return true;
    return false;
}

bool pseudoFileSystemOf(int fd) {
    struct statfs fs{};
    return fstatfs(fd, &fs) == 0 && pseudoFileSystemType(static_cast<long>(fs.f_type));
}

// The bytes free to the user on a file system, at most the largest int64_t.
int64_t userFreeBytes(const struct statfs& fs) {
    const uint64_t blocks = fs.f_bavail;
    const auto blockSize = static_cast<uint64_t>(fs.f_frsize);
    constexpr auto most = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (blockSize != 0 && blocks > most / blockSize) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(blocks * blockSize);
}

}  // namespace

bool freeADescriptor() { return descriptors.closeAll() || letGoOfIdleFolder(); }

int openEntryForReading(int folderFd, const char* name, int flags) {
    flags |= readOnlyFlags;
    return withFreeDescriptor([&] { return folderFd >= 0 ? openat(folderFd, name, flags) : open(name, flags); });
}

int openRegularEntry(int folderFd, const char* name, bool listedRegular, struct stat& st) {
    if (listedRegular) {
        const int fd = openEntryForReading(folderFd, name, O_NOFOLLOW);
        return fd < 0 ? -1 : keptIfRegular(fd, st);
    }
    const int pathFd = openEntryForReading(folderFd, name, O_PATH);
    if (pathFd < 0) return -1;
    struct stat found{};
    if (fstat(pathFd, &found) != 0 || !S_ISREG(found.st_mode) || pseudoFileSystemOf(pathFd)) {
        ::close(pathFd);
        errno = EACCES;
        return -1;
    }
    // The descriptor's own link in /proc reopens the very file checked.
    char self[sizeof "/proc/self/fd/" + 12];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
    const int fd = openEntryForReading(-1, self);
    ::close(pathFd);
    if (fd < 0) return -1;
    if (keptIfRegular(fd, st) < 0) return -1;
    if (st.st_dev != found.st_dev || st.st_ino != found.st_ino) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

void closeFileLater(int fd) { descriptors.closeLater(fd); }

size_t analysisFileRoom() {
    // The folders of a walk, the console and the colour file.
    constexpr size_t reserve = 16;
    const size_t free = descriptors.freeAtStart();
    if (free == SIZE_MAX) return SIZE_MAX;
    const size_t used = descriptors.heldForClosing() + reserve;
    return free > used ? free - used : 0;
}

void closeDeferredFiles() { descriptors.closeAll(); }

std::unique_ptr<AnalysisFile> hostAnalysisFile(int fd, uint64_t size) { return std::make_unique<HostFile>(fd, size); }

bool onPseudoFileSystem(HostFolder& folder) {
    if (folder.pseudoFileSystem >= 0) return folder.pseudoFileSystem == 1;
    // A folder on the device of the one above it lies on the same file
    // system: a walk asks the host once per file system, not per folder.
    const auto* above = static_cast<const HostFolder*>(folder.up.get());
    if (above && above->pseudoFileSystem >= 0 && above->self.st_dev == folder.self.st_dev) {
        folder.pseudoFileSystem = above->pseudoFileSystem;
        folder.freeBytes = above->freeBytes;
        return folder.pseudoFileSystem == 1;
    }
    struct statfs fs{};
    const bool known = folder.fd >= 0 && fstatfs(folder.fd, &fs) == 0;
    folder.pseudoFileSystem = known && pseudoFileSystemType(static_cast<long>(fs.f_type)) ? 1 : 0;
    folder.freeBytes = known ? userFreeBytes(fs) : -1;
    return folder.pseudoFileSystem == 1;
}

std::unique_ptr<AnalysisFile> openAnalysisFile(const std::string& dosPath, int, int& dosError) {
    std::shared_ptr<HostFolder> folder;
    std::string name;
    const size_t slash = dosPath.rfind('\\');
    const std::string_view last =
        slash == std::string::npos ? std::string_view() : std::string_view(dosPath).substr(slash + 1);
    // A listing opens the files of one folder after another: the folder of
    // an absolute path that the walk holds in use is found by its text, so
    // the path is not split and walked again for every file.
    if (isAbsoluteDosPath(dosPath) && !last.empty() && last != "." && last != "..")
        folder = std::static_pointer_cast<HostFolder>(walkToKnown(dosPath.substr(0, slash + 1)));
    if (folder) {
        name = upperCaseCodePage(std::string(last));
    } else {
        char drive = 0;
        std::vector<std::string> parts;
        if (!splitDosPath(dosPath, drive, parts) || parts.empty()) {
            dosError = dosErrorPathNotFound;
            return nullptr;
        }
        folder = folderAt(drive, parts, parts.size() - 1);
        if (!folder) {
            dosError = dosErrorPathNotFound;
            return nullptr;
        }
        name = parts.back();
    }
    HostEntry* entry = folder->findDos(name);
    if (!entry) {
        dosError = dosErrorFileNotFound;
        return nullptr;
    }
    // What the search has already seen not to be a file is not opened at all,
    // so opening a device has no side effect.
    if (entry->infoKnown && entry->vanished) {
        dosError = dosErrorFileNotFound;
        return nullptr;
    }
    if ((entry->infoKnown && !entry->regular) || onPseudoFileSystem(*folder)) {
        dosError = dosErrorAccessDenied;
        return nullptr;
    }
    if (entry->infoKnown && entry->info.size == 0) return memoryAnalysisFile({});
    struct stat st{};
    const int fd = openRegularEntry(folder->fd, entry->host, shownAsFile(*entry), st);
    if (fd < 0) {
        dosError = dosErrorOf(errno);
        return nullptr;
    }
    return std::make_unique<HostFile>(fd, static_cast<uint64_t>(st.st_size));
}

bool readColourFileBytes(const std::string& name, std::string& bytes, size_t maxBytes, bool* refused) {
    struct stat st{};
    const int fd = openRegularEntry(-1, name.c_str(), false, st);
    if (fd < 0) {
        if (refused) *refused = errno == EACCES;
        return false;
    }
    bytes.assign(maxBytes, '\0');
    size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = read(fd, bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    return true;
}

bool hostNamesOmitTypes() { return true; }
