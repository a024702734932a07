#include "platform/common/block_file.h"

#include <cstring>

namespace {

// A block read on just after the last one doubles, up to the largest.
constexpr size_t largestBlock = 65536;
// The least read after a long jump: a member header of any of the archive
// formats, with the name that follows it.
constexpr size_t jumpBlock = 512;
// The blocks one file's analysis may read: a walk that jumps through a huge
// file (sparse, or crafted) costs a few milliseconds, not thousands of
// reads; what it found up to there is listed.
constexpr unsigned maxBlockReads = 4096;
constexpr uint64_t largestPosition = static_cast<uint64_t>(INT64_MAX);

}  // namespace

BlockFile::BlockFile(uint64_t size) : size_(size) {}

size_t BlockFile::read(uint8_t* dst, size_t n) {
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
        std::memcpy(dst + got, block_ + from, count);
        got += count;
    }
    pos_ += got;
    return got;
}

void BlockFile::seek(uint64_t offset) {
    if (offset > largestPosition) ioErrorPending = true;
    else pos_ = offset;
}

// Reads the block that starts at a position and holds at least `wanted`
// bytes (up to the largest block); false when the read fails.
bool BlockFile::fill(uint64_t at, size_t wanted) {
    // Reading on is a read that starts where the block ends: a walk that
    // jumps past the end to its next header skips the bytes between, and a
    // larger block would only read them.
    const bool readingOn = at > blockStart_ && at - blockStart_ == blockLength_;
    // A walk that jumps forward by more than a first block skips large members: a block there would read
    // the start of the member after the header, which the next jump skips again, so only the header is read.
    const uint64_t blockEnd = blockStart_ + blockLength_;
    const bool longJump = blockLength_ > 0 && at > blockEnd && at - blockEnd >= firstBlock;
    blockSize_ = readingOn && blockSize_ < largestBlock ? blockSize_ * 2 : longJump ? jumpBlock : firstBlock;
    if (blockSize_ < wanted) blockSize_ = wanted < largestBlock ? wanted : largestBlock;
    // The memory grows with the walk: a header read of a file costs the first block only.
    if (capacity_ < blockSize_) {
        largerBlock_ = std::make_unique_for_overwrite<uint8_t[]>(blockSize_);
        block_ = largerBlock_.get();
        capacity_ = blockSize_;
    }
    blockStart_ = at;
    blockLength_ = 0;
    endHeld_ = false;
    while (blockLength_ < blockSize_) {
        size_t got = 0;
        if (!readAt(at + blockLength_, block_ + blockLength_, blockSize_ - blockLength_, got)) return false;
        blockLength_ += got;
        // A short read at the size known from the open is the end; no second
        // read is spent to hear it again.
        if (got == 0 || at + blockLength_ >= size_) {
            endHeld_ = got == 0 || blockLength_ < blockSize_;
            break;
        }
    }
    return true;
}
