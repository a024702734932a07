// Files read by the program: the file being analysed and the colour file.
// Only regular files are opened, so a FIFO or a device never blocks a read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/analysis_file.h"
#include "platform/host.h"

namespace {

constexpr int dosErrorTooManyOpenFiles = 4;
constexpr int readOnlyFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

class HostFile : public AnalysisFile {
public:
    HostFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~HostFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    size_t read(uint8_t* dst, size_t n) override {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_, dst + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                ioErrorPending = true;
                return 0;
            }
            if (r == 0) break;
            got += static_cast<size_t>(r);
        }
        return got;
    }
    // A position past the end is allowed; the next read then delivers nothing.
    void seek(uint64_t offset) override {
        if (offset > static_cast<uint64_t>(INT64_MAX) || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            ioErrorPending = true;
    }
    // The size when opened, as a DOS handle reports it.
    uint64_t size() override { return size_; }
    void close() override {
        if (fd_ >= 0 && ::close(fd_) != 0) ioErrorPending = true;
        fd_ = -1;
    }

private:
    int fd_;
    uint64_t size_;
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
    const int fd = folderFd >= 0 ? openat(folderFd, name, readOnlyFlags) : open(name, readOnlyFlags);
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

}  // namespace

std::unique_ptr<AnalysisFile> openAnalysisFile(const std::string& dosPath, int, int& dosError) {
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
    HostEntry* entry = folder->findDos(parts.back());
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
    if (entry->infoKnown && !entry->regular) {
        dosError = dosErrorAccessDenied;
        return nullptr;
    }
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
