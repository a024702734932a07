// Files read by the program: the file being analysed and the colour file.
// Only regular files are opened, so a FIFO or a device never blocks a read.
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/analysis_file.h"
#include "platform/host.h"

namespace {

constexpr int dosErrorTooManyOpenFiles = 4;
constexpr int readOnlyFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Keeps the position itself and reads with pread, so a seek costs no system
// call. The bytes of the last read are kept: a format's walk that reads again
// inside them, or past the end of a file already read to its end, is served
// from memory. A walk that keeps reading on from its last block gets ever
// larger blocks, so walking a long member list costs a few reads, not one per
// header.
class HostFile : public AnalysisFile {
public:
    HostFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~HostFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    size_t read(uint8_t* dst, size_t n) override {
        size_t got = 0;
        while (got < n) {
            const uint64_t at = pos_ + got;
            if (!held(at)) {
                if (endHeld_ && at >= blockStart_ + blockLength_) break;
                // Past its budget a walk finds nothing more, as at the end of the file.
                if (blockReads_ >= maxBlockReads) break;
                ++blockReads_;
                if (!fill(at, n - got)) {
                    ioErrorPending = true;
                    return 0;
                }
                if (!held(at)) break;  // the end of the file
            }
            const size_t from = static_cast<size_t>(at - blockStart_);
            size_t count = blockLength_ - from;
            if (count > n - got) count = n - got;
            std::memcpy(dst + got, block_.get() + from, count);
            got += count;
        }
        pos_ += got;
        return got;
    }
    // A position past the end is allowed; the next read then delivers nothing.
    void seek(uint64_t offset) override {
        if (offset > static_cast<uint64_t>(INT64_MAX)) ioErrorPending = true;
        else pos_ = offset;
    }
    // The size when opened, as a DOS handle reports it.
    uint64_t size() override { return size_; }
    void close() override {
        if (fd_ >= 0 && ::close(fd_) != 0) ioErrorPending = true;
        fd_ = -1;
    }

private:
    // The first block covers what a header read and the walks near it need;
    // a block read on just after the last one doubles, up to the largest.
    static constexpr size_t firstBlock = 4096;
    static constexpr size_t largestBlock = 65536;
    // The blocks one file's analysis may read: a walk that jumps through a
    // huge file (sparse, or crafted) costs a few milliseconds, not thousands
    // of reads; what it found up to there is listed.
    static constexpr unsigned maxBlockReads = 4096;

    bool held(uint64_t at) const { return at >= blockStart_ && at - blockStart_ < blockLength_; }

    // Reads the block that starts at a position and holds at least `wanted`
    // bytes (up to the largest block); false when the read fails.
    bool fill(uint64_t at, size_t wanted) {
        const bool readingOn = at > blockStart_ && at - blockStart_ <= blockLength_ + blockSize_;
        blockSize_ = readingOn && blockSize_ < largestBlock ? blockSize_ * 2 : firstBlock;
        if (blockSize_ < wanted) blockSize_ = wanted < largestBlock ? wanted : largestBlock;
        // The memory grows with the walk: a header read of a file costs a small block only.
        if (capacity_ < blockSize_) {
            block_ = std::make_unique_for_overwrite<uint8_t[]>(blockSize_);
            capacity_ = blockSize_;
        }
        blockStart_ = at;
        blockLength_ = 0;
        endHeld_ = false;
        while (blockLength_ < blockSize_) {
            const ssize_t r = pread(fd_, block_.get() + blockLength_, blockSize_ - blockLength_,
                                    static_cast<off_t>(at + blockLength_));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            blockLength_ += static_cast<size_t>(r);
            // A short read at the size known from the open is the end; no second
            // read is spent to hear it again.
            if (r == 0 || at + blockLength_ >= size_) {
                endHeld_ = r == 0 || blockLength_ < blockSize_;
                break;
            }
        }
        return true;
    }

    int fd_;
    uint64_t size_;
    uint64_t pos_ = 0;
    std::unique_ptr<uint8_t[]> block_;
    size_t capacity_ = 0;
    uint64_t blockStart_ = 0;
    size_t blockLength_ = 0;
    size_t blockSize_ = 0;
    bool endHeld_ = false;  // the block ends where the file ended when it was read
    unsigned blockReads_ = 0;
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

// Opens fd-relative or by path and keeps the descriptor only for a regular file.
int openRegular(int folderFd, const char* name, struct stat& st, int& error) {
    const int fd = openEntryForReading(folderFd, name);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = EACCES;  // DOS denies access to a directory or device opened as a file
        return -1;
    }
    return fd;
}

// A listing opens the files of one folder after another. The folder of the
// last open by an absolute path serves again while the path's folder part is
// the same text and that folder is still the most recently used one, so the
// path is not split and walked again for every file.
struct LastOpenFolder {
    std::string folderPart;
    std::weak_ptr<HostFolder> folder;
};
LastOpenFolder lastOpen;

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

}  // namespace

int openEntryForReading(int folderFd, const char* name) {
    return folderFd >= 0 ? openat(folderFd, name, readOnlyFlags) : open(name, readOnlyFlags);
}

std::unique_ptr<AnalysisFile> hostAnalysisFile(int fd, uint64_t size) { return std::make_unique<HostFile>(fd, size); }

bool onPseudoFileSystem(HostFolder& folder) {
    if (folder.pseudoFileSystem < 0) {
        struct statfs fs{};
        bool pseudo = false;
        if (fstatfs(folder.fd, &fs) == 0)
            for (long type : pseudoFileSystems)
                if (static_cast<long>(fs.f_type) == type) pseudo = true;
        folder.pseudoFileSystem = pseudo ? 1 : 0;
    }
    return folder.pseudoFileSystem == 1;
}

std::unique_ptr<AnalysisFile> openAnalysisFile(const std::string& dosPath, int, int& dosError) {
    std::shared_ptr<HostFolder> folder;
    std::string name;
    const size_t slash = dosPath.rfind('\\');
    const std::string_view last =
        slash == std::string::npos ? std::string_view() : std::string_view(dosPath).substr(slash + 1);
    if (isAbsoluteDosPath(dosPath) && !last.empty() && last != "." && last != ".." &&
        lastOpen.folderPart.size() == slash + 1 && dosPath.compare(0, slash + 1, lastOpen.folderPart) == 0)
        folder = lastOpen.folder.lock();
    if (folder && folder.get() == mostRecentFolder()) {
        name = upperCaseCodePage(std::string(last));
    } else {
        folder.reset();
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
        if (isAbsoluteDosPath(dosPath) && slash != std::string::npos) lastOpen = {dosPath.substr(0, slash + 1), folder};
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
    int error = 0;
    const int fd = openRegular(folder->fd, entry->host.c_str(), st, error);
    if (fd < 0) {
        dosError = dosErrorOf(error);
        return nullptr;
    }
    return std::make_unique<HostFile>(fd, static_cast<uint64_t>(st.st_size));
}

bool readColourFileBytes(const std::string& name, std::string& bytes, size_t maxBytes) {
    struct stat st{};
    int error = 0;
    const int fd = openRegular(-1, name.c_str(), st, error);
    if (fd < 0) return false;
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
