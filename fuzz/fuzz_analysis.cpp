// Fuzzes the analysis frame: the first byte picks the options (bit 7 /XX,
// bit 6 /XF, bit 5 a file of pieces), the next three the extension, the rest
// is the file. Every input gets an entry and a context of its own.
//
// A file of pieces reaches the rows that only a file of a given size and
// with bytes far from its start names (disk images of 880 KiB, headers at
// the middle or the end): its first 8 bytes give the size it reports (any,
// up to 8 EiB), and each piece after them a 4-byte offset, a 2-byte length
// and its bytes; the rest of the file reads as zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "core/entry.h"
#include "listing/plain_listing.h"
#include "platform/analysis_file.h"
#include "platform/dos.h"

namespace {

constexpr size_t extensionBytes = 3;
constexpr size_t fileStart = 1 + extensionBytes;
constexpr uint8_t piecesSelected = 0x20;

// The extension named by three NUL-padded bytes; all three zero is none. An
// extension that no row names stands for the row its bytes count to, so
// that mutated inputs still reach the analysers and the seeds keep their
// meaning however the table grows.
std::string extensionOf(const uint8_t* bytes, const std::vector<std::string>& extensions) {
    std::string named;
    for (size_t k = 0; k < extensionBytes && bytes[k] != 0; ++k) named.push_back(static_cast<char>(bytes[k]));
    if (named.empty() && bytes[1] == 0 && bytes[2] == 0) return {};
    for (const std::string& ext : extensions)
        if (ext == named) return ext;
    const size_t pick = bytes[0] | static_cast<size_t>(bytes[1]) << 8 | static_cast<size_t>(bytes[2]) << 16;
    return extensions[pick % extensions.size()];
}

uint64_t littleEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t k = n; k-- > 0;) v = v << 8 | p[k];
    return v;
}

// Pieces of bytes at offsets of a file of any size, zeros between them.
class PiecesFile : public AnalysisFile {
public:
    PiecesFile(const uint8_t* data, size_t size) {
        constexpr size_t sizeBytes = 8, pieceHead = 6;
        if (size < sizeBytes) return;
        size_ = littleEndian(data, sizeBytes) & INT64_MAX;
        for (size_t at = sizeBytes; size - at >= pieceHead;) {
            const uint64_t offset = littleEndian(data + at, 4);
            const size_t length = std::min<size_t>(littleEndian(data + at + 4, 2), size - at - pieceHead);
            pieces_.push_back({offset, std::vector<uint8_t>(data + at + pieceHead, data + at + pieceHead + length)});
            at += pieceHead + length;
        }
    }
    size_t read(uint8_t* dst, size_t n) override {
        if (pos_ >= size_) return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_));
        std::memset(dst, 0, n);
        for (const Piece& p : pieces_)
            for (size_t k = 0; k < p.bytes.size(); ++k)
                if (p.offset + k >= pos_ && p.offset + k < pos_ + n) dst[p.offset + k - pos_] = p.bytes[k];
        pos_ += n;
        return n;
    }
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t size() override { return size_; }
    void close() override {}

private:
    struct Piece {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> pieces_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> extensions = dispatchExtensions();
    if (size < fileStart) return 0;
    const uint8_t selector = data[0];
    const std::string ext = extensionOf(data + 1, extensions);
    AnalysisOptions options;
    options.extraTests = (selector & 0x80) != 0;
    options.wideOutput = (selector & 0x40) != 0;
    options.typesWithoutExtensions = true;
    FileEntry entry;
    entry.attr = attrArchive;
    entry.name = ext.empty() ? "FUZZ" : "FUZZ." + ext;
    std::unique_ptr<AnalysisFile> file;
    if (selector & piecesSelected) file = std::make_unique<PiecesFile>(data + fileStart, size - fileStart);
    else file = memoryAnalysisFile(std::vector<uint8_t>(data + fileStart, data + size));
    entry.size = file->size();
    analyseOpenFile(entry, *file, options);
    LineFormat format;  // the listing takes its width from the options
    format.wide = options.wideOutput;
    std::string line = entryLine(entry, format);  // the listing must cope with whatever was stored
    (void)line;
    return 0;
}
