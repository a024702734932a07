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
const struct {
    const char* name;
    std::string header;
} walkers[] = {
    {"SONG.MID", "MThd" + be32(6) + std::string("\0\1\0\1\0\x60", 6)},
    {"TONE.WAV", "RIFF" + le32(0x7FFFFFFF) + "WAVE"},
    {"LIST.WAV", "RIFF" + le32(0x7FFFFFFF) + "WAVELIST" + le32(0x7FFFFFF0) + "INFO"},
    {"WAIT.ANI", "RIFF" + le32(0x7FFFFFFF) + "ACON"},
    {"TUNE.ROL", std::string(218, '\0') + "\xFF\x7F"},
    {"CLIP.AVI", "RIFF" + le32(0x7FFFFFFF) + "AVI LIST"},
    {"CLIP.MOV", be32(0) + "mdat"},
    {"PACK.XZ", std::string("\xFD" "7zXZ\0\0\x04", 8) + std::string(4, '\0')},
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

// A header, then zeros to 8 EiB; it counts what the analysis asks of it and
// raises SIGINT at a chosen read, as Ctrl-C in the middle of a walk.
class BreakingFile : public AnalysisFile {
public:
    BreakingFile(std::string header, uint64_t breakAt) : header_(std::move(header)), breakAt_(breakAt) {}
    size_t read(uint8_t* dst, size_t n) override {
        if (++calls == breakAt_) raise(SIGINT);
        if (breakRequested() && calls != breakAt_) ++readsAfterBreak;
        if (pos_ >= size()) return 0;
        std::memset(dst, 0, n);
        for (size_t k = 0; k < n && pos_ + k < header_.size(); ++k) dst[k] = static_cast<uint8_t>(header_[pos_ + k]);
        pos_ += n;
        return n;
    }
    void seek(uint64_t offset) override {
        pos_ = offset;
        if (breakRequested()) ++seeksAfterBreak;
    }
    uint64_t size() override { return INT64_MAX; }
    void close() override {}

    uint64_t calls = 0, readsAfterBreak = 0, seeksAfterBreak = 0;

private:
    std::string header_;
    uint64_t breakAt_;
    uint64_t pos_ = 0;
};

// The most steps a walk takes (the MIDI chunk walk's cap and some).
constexpr uint64_t walkStepCap = 70000;

// Analyses each walker and each row's header, SIGINT arriving at the tenth
// read of the first. A file read after it, or a walk that goes on past its
// step cap (counted in the seeks that cost no read any more), makes the
// child end with code 1.
void analyseThroughABreak() {
    installBreakHandler();
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& w : walkers) files.emplace_back(w.name, w.header);
    for (const FormatRow& row : formatTable())
        files.emplace_back("F." + std::string(*row.extensions.begin()), signatureHeader(row));
    AnalysisOptions xx;
    xx.extraTests = true;
    bool first = true;
    for (const auto& [name, header] : files) {
        BreakingFile file(header, first ? 10 : 0);
        FileEntry entry = freshEntry(name, INT64_MAX);
        analyseOpenFile(entry, file, xx);
        first = false;
        if (file.readsAfterBreak > 0 || file.seeksAfterBreak > walkStepCap) {
            std::fprintf(stderr, "%s: %llu reads and %llu seeks after the break\n", name.c_str(),
                         static_cast<unsigned long long>(file.readsAfterBreak),
                         static_cast<unsigned long long>(file.seeksAfterBreak));
            std::exit(1);
        }
    }
    std::exit(breakRequested() ? 0 : 2);
}

}  // namespace

// Once Ctrl-C is seen the file's reads deliver nothing, and every walk ends
// as it does at the end of a file: no analyser checks the flag itself.
TEST(BoundedCost, CtrlCDuringAWalkOverAHugeFileEndsItsReadsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(analyseThroughABreak(), testing::ExitedWithCode(0), "");
}
