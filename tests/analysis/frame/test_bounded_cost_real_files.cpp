// The cost of a file never grows with its size, and Ctrl-C ends any
// analysis at once: both counted in reads, never timed. Every row of the
// table of formats gets a sparse file of the largest size the file system
// allows (8 EiB where it can) that starts with the row's signature and is
// zeros after it, as the end of a header leads a walk into a hole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "analysis/frame/formats.h"
#include "analysis/frame/frame.h"
#include "platform/dos.h"
#include "support/analysis_harness.h"
#include "support/counted_work.h"
#include "support/run_program.h"

namespace {

// The largest size up to 8 EiB that ftruncate gives a file there (ext4 stops
// at 16 TiB, tmpfs and XFS go to 8 EiB).
off_t largestSparseSize(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    off_t size = INT64_MAX;
    while (size > 0 && ftruncate(fd, size) != 0) size /= 2;
    close(fd);
    unlink(path.c_str());
    return size;
}

void sparseFile(const std::string& path, const std::string& header, off_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(ftruncate(fd, size), 0) << path;
    close(fd);
}

// A row's first magic number at its offset, zeros before it.
std::string signatureHeader(const FormatRow& row) {
    if (row.signature.magics.size() == 0) return std::string(1, '\0');
    const Magic& m = *row.signature.magics.begin();
    return std::string(m.offset, '\0') + std::string(m.bytes);
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Headers whose walks step a few bytes at a time through the zeros after them.
// Those whose walks go on read after read through the zeros are marked.
const struct {
    const char* name;
    std::string header;
    bool walksOn;
} walkers[] = {
    {"SONG.MID", "MThd" + be32(6) + std::string("\0\1\0\1\0\x60", 6), false},  // zeros are no track chunk
    {"TONE.WAV", "RIFF" + le32(0x7FFFFFFF) + "WAVE", true},
    {"LIST.WAV", "RIFF" + le32(0x7FFFFFFF) + "WAVELIST" + le32(0x7FFFFFF0) + "INFO", true},
    {"WAIT.ANI", "RIFF" + le32(0x7FFFFFFF) + "ACON", true},
    {"TUNE.ROL", std::string(218, '\0') + "\xFF\x7F", true},
    {"CLIP.AVI", "RIFF" + le32(0x7FFFFFFF) + "AVI LIST", false},
    {"CLIP.MOV", be32(0) + "mdat", false},
    {"PACK.XZ", std::string("\xFD" "7zXZ\0\0\x04", 8) + std::string(4, '\0'), false},
};

// One file per row and each walker in a folder; returns the file count.
size_t hugeFolder(const TempTree& tree, off_t size) {
    size_t files = 0;
    int number = 0;
    for (const FormatRow& row : formatTable()) {
        sparseFile(tree.at("R" + std::to_string(++number) + "." + std::string(*row.extensions.begin())),
                   signatureHeader(row), size);
        ++files;
    }
    for (const auto& w : walkers) sparseFile(tree.at(w.name), w.header, size), ++files;
    return files;
}

}  // namespace

TEST(BoundedCost, AHugeSparseFileOfEveryRowCostsABoundedNumberOfReads) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    const off_t size = largestSparseSize(tree.at("probe"));
    ASSERT_GE(size, off_t{1} << 40) << "the file system holds no sparse file of 1 TiB";
    const size_t files = hugeFolder(tree, size);
    // /XX tries every pass on each file after the rows of its extension.
    const ReadCount reads = readsOf({"/XX"}, tree.path());
    EXPECT_NE(reads.out.find(std::to_string(files) + " file(s)"), std::string::npos) << reads.out;
    // Without the caps the walks here would read without end; with them and
    // the block reads a file costs about a dozen reads (1,677 for 142 files).
    EXPECT_LT(reads.calls, 32 * files) << reads.calls << " reads for " << files << " files of " << size << " bytes";
    EXPECT_LT(reads.bytes, uint64_t{64} << 20) << reads.bytes;
}

namespace {

// A header, zeros, and a tail ending at 8 EiB; it counts what the analysis
// asks of it and raises SIGINT at its tenth read, as Ctrl-C in the middle of
// a walk.
class BreakingFile : public AnalysisFile {
public:
    BreakingFile(std::string header, std::string tail, uint64_t size)
        : header_(std::move(header)), tail_(std::move(tail)), size_(size) {}
    size_t read(uint8_t* dst, size_t n) override {
        if (++calls == breakAt) raise(SIGINT);
        else if (breakRequested()) ++readsAfterBreak;
        if (pos_ >= size()) return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, size() - pos_));
        std::memset(dst, 0, n);
        const uint64_t tailAt = size() - tail_.size();
        for (size_t k = 0; k < n; ++k) {
            const uint64_t at = pos_ + k;
            if (at < header_.size()) dst[k] = static_cast<uint8_t>(header_[at]);
            else if (at >= tailAt) dst[k] = static_cast<uint8_t>(tail_[at - tailAt]);
        }
        pos_ += n;
        return n;
    }
    void seek(uint64_t offset) override {
        pos_ = offset;
        if (breakRequested()) ++seeksAfterBreak;
    }
    uint64_t size() override { return size_; }
    void close() override {}

    static constexpr uint64_t breakAt = 10;
    uint64_t calls = 0, readsAfterBreak = 0, seeksAfterBreak = 0;

private:
    std::string header_, tail_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

// An empty xz stream: its header, an index of no records and its footer. At
// the end of a file of zeros, the walk back over the stream padding before it
// would step four bytes at a time through all of them.
std::string emptyXzStream() {
    const std::string header("\xFD" "7zXZ\0\0\x01\x69\x22\xDE\x36", 12);
    const std::string index("\0\0\0\0\x1C\xDF\x44\x21", 8);
    const std::string footer("\x90\x42\x99\x0D\x01\0\0\0\0\x01YZ", 12);
    return header + index + footer;
}

// Analyses one file with SIGINT arriving at its tenth read. A read after
// it, a walk that goes on (counted in its seeks), or a type shown for the
// file cut short makes the child end with code 1.
void analyseThroughABreak(const std::string& name, const std::string& header, const std::string& tail,
                          uint64_t size) {
    installBreakHandler();
    BreakingFile file(header, tail, size);
    FileEntry entry = freshEntry(name, size);
    AnalysisOptions xx;
    xx.extraTests = true;
    analyseOpenFile(entry, file, xx);
    // The window read that met the break may have placed the file first.
    const bool ended = file.calls >= BreakingFile::breakAt && file.readsAfterBreak == 0 && file.seeksAfterBreak <= 1;
    if (!ended || entry.kind != kindNone) {
        std::fprintf(stderr, "%s: %llu reads, then %llu reads and %llu seeks after the break, kind %d\n", name.c_str(),
                     static_cast<unsigned long long>(file.calls), static_cast<unsigned long long>(file.readsAfterBreak),
                     static_cast<unsigned long long>(file.seeksAfterBreak), entry.kind);
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

// Once Ctrl-C is seen the next read of the file ends its analysis: no
// analyser checks the flag itself, and no walk goes on over what it read.
TEST(BoundedCost, CtrlCDuringAWalkOverAHugeFileEndsItsReadsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each in a process of its own: the break stays noted for the process.
    for (const auto& w : walkers) {
        if (!w.walksOn) continue;
        EXPECT_EXIT(analyseThroughABreak(w.name, w.header, "", INT64_MAX), testing::ExitedWithCode(0), "") << w.name;
    }
    const std::string xz = emptyXzStream();
    // xz streams and their padding come in multiples of four bytes.
    constexpr uint64_t paddedSize = INT64_MAX / 4 * 4;
    EXPECT_EXIT(analyseThroughABreak("PADDED.XZ", xz.substr(0, 12), xz, paddedSize), testing::ExitedWithCode(0), "");
}
