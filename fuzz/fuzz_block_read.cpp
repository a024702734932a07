// Fuzzes the analysers through the block-reading file that serves every
// listed file, with a file the input shapes: the size the open reported
// (exact, 2^63-1 or 2^62, the data at the head, the tail or both, the rest
// a hole of zeros), a file that shrank or grew after the open, a read that
// fails, reads that deliver a few bytes at a time.
//
// Input: as in the first target, byte 0 the options (bit 7 /XX, bit 6 /XF),
// bytes 1-3 the extension, then the data; the last two bytes are the shape
// and its parameter, so the first target's seeds serve this one too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "core/entry.h"
#include "listing/plain_listing.h"
#include "platform/common/block_file.h"
#include "platform/dos.h"

namespace {

constexpr size_t extensionBytes = 3;
constexpr size_t dataStart = 1 + extensionBytes;
constexpr size_t shapeBytes = 2;

constexpr uint64_t largestSize = static_cast<uint64_t>(INT64_MAX);
constexpr uint64_t hugeSize = uint64_t{1} << 62;

// Shape byte: bits 0-1 the reported size, 2-3 where the data lies, 4-5 what
// happened to the file after the open, bit 6 short reads, bit 7 a failing read.
enum class Reported { exact, largest, huge };
enum class Placement { head, tail, both };
enum class Change { none, shrunk, grown };

struct Shape {
    Reported reported = Reported::exact;
    Placement placement = Placement::head;
    Change change = Change::none;
    bool shortReads = false;
    bool failingRead = false;
    uint8_t parameter = 0;
};

Shape shapeOf(uint8_t shape, uint8_t parameter) {
    static constexpr Reported sizes[] = {Reported::exact, Reported::largest, Reported::huge, Reported::exact};
    static constexpr Placement places[] = {Placement::head, Placement::tail, Placement::both, Placement::head};
    static constexpr Change changes[] = {Change::none, Change::shrunk, Change::grown, Change::none};
    return {sizes[shape & 3], places[(shape >> 2) & 3], changes[(shape >> 4) & 3], (shape & 0x40) != 0,
            (shape & 0x80) != 0, parameter};
}

// The file as the host would serve it: the data at the head and/or the tail
// of a file of the reported size, zeros between them, and what a change
// after the open did to its end.
class ShapedFile : public BlockFile {
public:
    ShapedFile(const uint8_t* data, size_t length, const Shape& shape)
        : BlockFile(reportedSize(length, shape)),
          data_(data),
          length_(length),
          shape_(shape),
          reported_(reportedSize(length, shape)) {
        switch (shape.change) {
        case Change::none: actual_ = reported_; break;
        case Change::shrunk: actual_ = reported_ / 2; break;
        case Change::grown: actual_ = reported_ + length + 1; break;
        }
        tailStart_ = reported_ >= length ? reported_ - length : 0;
    }
    void close() override {}

protected:
    bool readAt(uint64_t at, uint8_t* dst, size_t n, size_t& got) override {
        ++reads_;
        if (shape_.failingRead && reads_ > shape_.parameter % 8) return false;
        got = 0;
        if (at >= actual_) return true;
        uint64_t count = std::min<uint64_t>(n, actual_ - at);
        if (shape_.shortReads) count = std::min<uint64_t>(count, 1 + (at + shape_.parameter) % 13);
        for (uint64_t k = 0; k < count; ++k) dst[k] = byteAt(at + k);
        got = static_cast<size_t>(count);
        return true;
    }

private:
    static uint64_t reportedSize(size_t length, const Shape& shape) {
        switch (shape.reported) {
        case Reported::largest: return largestSize;
        case Reported::huge: return hugeSize;
        case Reported::exact: break;
        }
        return shape.placement == Placement::both ? uint64_t{2} * length : length;
    }

    uint8_t byteAt(uint64_t at) const {
        const bool head = shape_.placement != Placement::tail;
        const bool tail = shape_.placement != Placement::head;
        if (tail && at >= tailStart_ && at - tailStart_ < length_) return data_[at - tailStart_];
        if (head && at < length_) return data_[at];
        // Past the end it grew to, the file holds bytes of its own.
        return at >= reported_ ? static_cast<uint8_t>(at) : 0;
    }

    const uint8_t* data_;
    size_t length_;
    Shape shape_;
    uint64_t reported_;
    uint64_t actual_ = 0;
    uint64_t tailStart_ = 0;
    unsigned reads_ = 0;
};

// The extension named by three NUL-padded bytes, as in the first target.
std::string extensionOf(const uint8_t* bytes, const std::vector<std::string>& extensions) {
    std::string named;
    for (size_t k = 0; k < extensionBytes && bytes[k] != 0; ++k) named.push_back(static_cast<char>(bytes[k]));
    if (named.empty() && bytes[1] == 0 && bytes[2] == 0) return {};
    for (const std::string& ext : extensions)
        if (ext == named) return ext;
    const size_t pick = bytes[0] | static_cast<size_t>(bytes[1]) << 8 | static_cast<size_t>(bytes[2]) << 16;
    return extensions[pick % extensions.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> extensions = dispatchExtensions();
    if (size < dataStart + shapeBytes) return 0;
    const uint8_t selector = data[0];
    const std::string ext = extensionOf(data + 1, extensions);
    const Shape shape = shapeOf(data[size - 2], data[size - 1]);
    AnalysisOptions options;
    options.extraTests = (selector & 0x80) != 0;
    options.wideOutput = (selector & 0x40) != 0;
    ShapedFile file(data + dataStart, size - dataStart - shapeBytes, shape);
    FileEntry entry;
    entry.attr = attrArchive;
    entry.size = file.size();
    entry.name = ext.empty() ? "FUZZ" : "FUZZ." + ext;
    analyseOpenFile(entry, file, options);
    LineFormat format;  // the listing takes its width from the options
    format.wide = options.wideOutput;
    std::string line = entryLine(entry, format);
    (void)line;
    return 0;
}
