// A host file read through a block of its own: it keeps the position itself
// and reads at a position, so a seek costs no system call. The bytes of the
// last read are kept: a format's walk that reads again inside them, or past
// the end of a file already read to its end, is served from memory. A walk
// that keeps reading on where its last block ended gets ever larger blocks,
// so walking a long member list costs a few reads, not one per header; one
// that jumps past the block's end gets a first-sized block there, so it never
// reads the bytes it jumps over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/analysis_file.h"

class BlockFile : public AnalysisFile {
public:
    explicit BlockFile(uint64_t size);
    // The block may lie in the object itself.
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;
    size_t read(uint8_t* dst, size_t n) override;
    // A position past the end is allowed; the next read then delivers nothing.
    void seek(uint64_t offset) override;
    // The size when opened, as a DOS handle reports it.
    uint64_t size() override { return size_; }

protected:
    // Reads up to n bytes at a position into dst: got is 0 at the end of the
    // file. False when the read fails.
    virtual bool readAt(uint64_t at, uint8_t* dst, size_t n, size_t& got) = 0;

private:
    bool held(uint64_t at) const { return at >= blockStart_ && at - blockStart_ < blockLength_; }
    bool fill(uint64_t at, size_t wanted);

    // The first block covers what a header read and the walks near it need.
    // It lives in the object: a file whose walk stays inside it costs no
    // allocation of its own.
    static constexpr size_t firstBlock = 4096;

    uint64_t size_;
    uint64_t pos_ = 0;
    uint8_t firstBlock_[firstBlock];
    std::unique_ptr<uint8_t[]> largerBlock_;
    uint8_t* block_ = firstBlock_;
    size_t capacity_ = firstBlock;
    uint64_t blockStart_ = 0;
    size_t blockLength_ = 0;
    size_t blockSize_ = 0;
    bool endHeld_ = false;  // the block ends where the file ended when it was read
    unsigned blockReads_ = 0;
};
