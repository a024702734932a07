// The file being analysed: the host file or, for tests and fuzzing, bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnalysisFile {
public:
    virtual ~AnalysisFile() = default;
    // Reads up to n bytes at the current position; a short read is no error.
    // A failed read delivers 0 bytes and leaves an I/O error pending.
    virtual size_t read(uint8_t* dst, size_t n) = 0;
    // Positions at an absolute byte offset; a failure leaves an I/O error pending.
    virtual void seek(uint64_t offset) = 0;
    virtual uint64_t size() = 0;
    // Closes the file; a failure leaves an I/O error pending.
    virtual void close() = 0;

    bool ioErrorPending = false;
};

// DOS open modes the frame uses.
constexpr int openReadCompatible = 0x00;
constexpr int openReadDenyNone = 0x40;

// Opens a regular file read-only through the DOS path mapping. On failure
// returns nullptr and sets dosError (5 = access denied, 2 = not found, ...).
// FIFOs, devices and sockets are never opened.
std::unique_ptr<AnalysisFile> openAnalysisFile(const std::string& dosPath, int mode, int& dosError);

// A file held in memory.
std::unique_ptr<AnalysisFile> memoryAnalysisFile(std::vector<uint8_t> bytes);
