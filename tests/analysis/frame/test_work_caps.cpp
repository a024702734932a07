// Every walk through a file stops after a bounded number of steps: a header
// followed by an endless run of zero bytes (a sparse file of 8 EiB) moves the
// chunk walks a few bytes at a time and would never end without it.
#include <gtest/gtest.h>

#include <cstring>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

// A header followed by zeros up to a size of any length, as a sparse file reads.
class ZeroTailFile : public AnalysisFile {
public:
    ZeroTailFile(std::vector<uint8_t> header, uint64_t size) : header_(std::move(header)), size_(size) {}
    size_t read(uint8_t* dst, size_t n) override {
        ++reads;
        if (pos_ >= size_) return 0;
        if (n > size_ - pos_) n = static_cast<size_t>(size_ - pos_);
        std::memset(dst, 0, n);
        for (size_t k = 0; k < n && pos_ + k < header_.size(); ++k) dst[k] = header_[pos_ + k];
        pos_ += n;
        bytes += n;
        return n;
    }
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t size() override { return size_; }
    void close() override {}

    uint64_t reads = 0, bytes = 0;  // the work the analysis asked of the file

private:
    std::vector<uint8_t> header_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

constexpr uint64_t eightEiB = INT64_MAX;

struct CapCase {
    const char* what;
    std::string name;
    std::vector<uint8_t> header;
    std::string line;  // what the walk found up to its cap
};

}  // namespace

TEST(WorkCaps, WalksThroughEndlessZerosStopAndListWhatTheyFound) {
    const std::vector<CapCase> cases = {
        {"zeros after the MIDI header are no track", "SONG.MID", Bytes().text("MThd").be32(6).be16(1).be16(1).be16(96),
         "SONG     MID 9223372036854775807  03-07-95   1:45p MIDI                         0"},
        {"WAVE chunks of size 0", "TONE.WAV", Bytes().text("RIFF").u32(0x7FFFFFFF).text("WAVE"),
         "TONE     WAV 9223372036854775807  03-07-95   1:45p"},
        {"ANI chunks of size 0", "WAIT.ANI", Bytes().text("RIFF").u32(0x7FFFFFFF).text("ACON"),
         "WAIT     ANI 9223372036854775807  03-07-95   1:45p"},
        {"ROL notes without duration", "TUNE.ROL", Bytes().u16(0).u16(4).padTo(203).putText(203, "Voix 1").put16(218, 0x7FFF),
         "TUNE     ROL 9223372036854775807  03-07-95   1:45p ROL                          0"},
    };
    for (const CapCase& c : cases) {
        FileEntry entry = freshEntry(c.name, eightEiB);
        ZeroTailFile file(c.header, eightEiB);
        analyseOpenFile(entry, file, AnalysisOptions{});
        // A walk that went on through the zeros would read without end; the
        // step caps stop these after some 65,600 reads and at most 16 MiB.
        EXPECT_LT(file.reads, 70000u) << c.what;
        EXPECT_LT(file.bytes, uint64_t{32} << 20) << c.what;
        EXPECT_EQ(normalLine(entry), c.line) << c.what;
    }
}
