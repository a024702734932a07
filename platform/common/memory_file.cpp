/*
 * Serves an analysed file from bytes held in memory: the factory moves them into the object, and
 * reads copy out from a position that each read advances and a seek replaces.
 */
#include "platform/analysis_file.h"

#include <cstring>

namespace {

class MemoryFile : public AnalysisFile {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    size_t read(uint8_t* dst, size_t n) override {
        // Without this, a position past the end would wrap the unsigned subtraction below.
        if (pos_ >= data_.size()) return 0;
        size_t count = data_.size() - pos_;
        // With 10 bytes held and the position at 8, a request for 4 delivers 2.
        if (count > n) count = n;
        std::memcpy(dst, data_.data() + pos_, count);
        pos_ += count;
        return count;
    }
    // DOS lets a file be positioned past its end; the next read then delivers nothing.
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t size() override { return data_.size(); }
    void close() override {}

private:
    std::vector<uint8_t> data_;
    uint64_t pos_ = 0;
};

}  // namespace

std::unique_ptr<AnalysisFile> memoryAnalysisFile(std::vector<uint8_t> bytes) {
    return std::make_unique<MemoryFile>(std::move(bytes));
}
