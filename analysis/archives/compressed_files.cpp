// Single compressed files: gzip, bzip2, xz, zstd, lzip and Unix compress (.Z).
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

using namespace std::string_view_literals;

namespace {

constexpr size_t gzipFlags = 3;
constexpr size_t gzipHeaderSize = 10;
constexpr uint8_t gzipDeflate = 8;
constexpr uint8_t gzipExtra = 0x04;
constexpr uint8_t gzipName = 0x08;
constexpr size_t gzipTrailerSize = 8;  // CRC-32 and ISIZE, the original size modulo 2^32
constexpr size_t gzipNameMax = 32;

constexpr size_t xzHeaderSize = 12;
constexpr size_t xzFooterSize = 12;
constexpr size_t xzBackwardSize = 4;      // footer: (index size / 4) - 1
constexpr size_t xzStreamsMax = 64;       // concatenated streams walked back from the end
constexpr uint64_t xzIndexBytesMax = 4 * windowMax;  // index bytes read over all streams
constexpr size_t xzRecordsMax = 100000;
const struct {
    uint64_t id;
    const char* name;
} xzFilters[] = {{0x21, "LZMA2"}, {0x03, "Delta"}, {0x04, "x86"}, {0x05, "PowerPC"}, {0x06, "IA-64"},
                 {0x07, "ARM"}, {0x08, "ARM-Thumb"}, {0x09, "SPARC"}, {0x0A, "ARM64"}, {0x0B, "RISC-V"}};

constexpr size_t zstdDescriptor = 4;
constexpr uint32_t zstdMagic = 0xFD2FB528;

constexpr size_t lzipTrailerSize = 20;
constexpr size_t lzipDataSize = 4;       // trailer: uncompressed size
constexpr size_t lzipMemberSize = 12;    // trailer: the member's whole size
constexpr size_t lzipMembersMax = 64;
constexpr size_t lzipHeaderSize = 6;

// The multi-byte numbers of xz are base-128, at most nine bytes.
uint64_t xzNumber(const FileWindow& w, size_t& at, bool& ok) { return w.base128(at, ok, 9); }

}  // namespace

void analyseGzip(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || h.u8(0) != 0x1F || h.u8(1) != 0x8B || h.u8(2) != gzipDeflate) return;
    const uint8_t flags = h.u8(gzipFlags);
    size_t at = gzipHeaderSize;
    if (flags & gzipExtra) at += 2 + h.le16(gzipHeaderSize);
    std::string method = "Deflated  ";
    if (flags & gzipName) {
        const FileWindow nameArea = readWindow(ctx, at, 4 * gzipNameMax);
        const std::string name = nameArea.text(0, nameArea.size());
        // Names are Latin-1 by the format's description, but Unix gzip stores the host's UTF-8 bytes.
        method = isValidUtf8(name) ? utf8ToDosText(name, gzipNameMax) : latin1ToDosText(name, gzipNameMax);
    }
    const uint64_t size = ctx.fileSize();
    const uint32_t original = size >= gzipHeaderSize + gzipTrailerSize ? tailWindow(ctx, 4).le32(0) : 0;
    setArchiveEntry(ctx.entry, "GZIP", 1, original, size, method);
}

void analyseBzip2(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "BZh") || h.u8(3) < '1' || h.u8(3) > '9') return;
    if (!h.matches(4, "\x31\x41\x59\x26\x53\x59") && !h.matches(4, "\x17\x72\x45\x38\x50\x90")) return;
    // bzip2 keeps no sizes: only the block size it packed with can be told.
    setArchiveEntry(ctx.entry, "BZ2 ", 1, 0, 0, std::string("Block ") + static_cast<char>(h.u8(3)) + "00k");
}

void analyseXz(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "\xFD" "7zXZ\0"sv)) return;
    uint64_t original = 0, streams = 0, indexBytes = 0;
    uint64_t end = ctx.fileSize();
    // Each stream ends in a footer whose backward size leads to its index; the index lists
    // every block's unpadded and uncompressed size, and so the stream's start.
    while (streams < xzStreamsMax && end >= xzHeaderSize + xzFooterSize) {
        const FileWindow footer = readWindow(ctx, end - xzFooterSize, xzFooterSize);
        if (!footer.matches(10, "YZ")) break;
        const uint64_t indexSize = (static_cast<uint64_t>(footer.le32(xzBackwardSize)) + 1) * 4;
        if (indexSize > end - xzFooterSize - xzHeaderSize || indexSize > windowMax) break;
        indexBytes += indexSize;
        if (indexBytes > xzIndexBytesMax) break;
        const uint64_t indexAt = end - xzFooterSize - indexSize;
        const FileWindow index = readWindow(ctx, indexAt, static_cast<size_t>(indexSize));
        bool ok = index.u8(0) == 0;
        size_t at = 1;
        const uint64_t records = xzNumber(index, at, ok);
        uint64_t blocks = 0;
        for (uint64_t r = 0; r < records && r < xzRecordsMax && ok; ++r) {
            blocks += (xzNumber(index, at, ok) + 3) / 4 * 4;
            original += xzNumber(index, at, ok);
        }
        if (!ok || blocks > indexAt - xzHeaderSize) break;
        ++streams;
        end = indexAt - blocks - xzHeaderSize;
        // Stream padding (zero bytes, a multiple of four) may stand between streams.
        while (end >= 4 && readWindow(ctx, end - 4, 4).le32(0) == 0 && streams < xzStreamsMax) end -= 4;
        if (end == 0) break;
    }
    // The first block's filters name the method.
    const size_t filterFlags = xzHeaderSize + 2;
    const uint8_t blockFlags = h.u8(xzHeaderSize + 1);
    size_t at = filterFlags;
    bool ok = true;
    if (blockFlags & 0x40) xzNumber(h, at, ok);
    if (blockFlags & 0x80) xzNumber(h, at, ok);
    std::string method;
    for (unsigned f = 0; f <= (blockFlags & 0x03u) && ok; ++f) {
        const uint64_t id = xzNumber(h, at, ok);
        const uint64_t propertiesSize = xzNumber(h, at, ok);
        at += static_cast<size_t>(propertiesSize < 256 ? propertiesSize : 256);
        for (const auto& known : xzFilters)
            if (known.id == id) method += (method.empty() ? "" : " ") + std::string(known.name);
    }
    setArchiveEntry(ctx.entry, "XZ  ", streams, original, ctx.fileSize(), method.empty() ? "LZMA2" : method);
}

void analyseZstd(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || h.le32(0) != zstdMagic) return;
    const uint8_t descriptor = h.u8(zstdDescriptor);
    const bool singleSegment = descriptor & 0x20;
    const unsigned sizeFlag = descriptor >> 6;
    static const size_t dictionaryBytes[] = {0, 1, 2, 4};
    size_t at = zstdDescriptor + 1 + (singleSegment ? 0 : 1) + dictionaryBytes[descriptor & 3];
    uint64_t original = 0;
    switch (sizeFlag) {
    case 0: original = singleSegment ? h.u8(at) : 0; break;
    case 1: original = h.le16(at) + 256u; break;
    case 2: original = h.le32(at); break;
    default: original = h.le64(at); break;
    }
    setArchiveEntry(ctx.entry, "ZSTD", 1, original, ctx.fileSize(), "Zstandard");
}

void analyseLzip(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "LZIP") || h.u8(4) != 1) return;
    uint64_t original = 0, members = 0, end = ctx.fileSize();
    // Each member's trailer holds its uncompressed size and its own size, which leads to the member before.
    while (members < lzipMembersMax && end >= lzipHeaderSize + lzipTrailerSize) {
        const FileWindow trailer = readWindow(ctx, end - lzipTrailerSize, lzipTrailerSize);
        const uint64_t memberSize = trailer.le64(lzipMemberSize);
        if (memberSize < lzipHeaderSize + lzipTrailerSize || memberSize > end) break;
        if (!readWindow(ctx, end - memberSize, 4).matches(0, "LZIP")) break;
        original += trailer.le64(lzipDataSize);
        ++members;
        end -= memberSize;
    }
    setArchiveEntry(ctx.entry, "LZIP", members, original, ctx.fileSize(), "LZMA");
}

void analyseCompress(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    constexpr uint8_t narrowestCodes = 9, widestCodes = 16;
    const uint8_t codeBits = h.u8(2) & 0x1F;
    if (!entryUnclaimed(ctx) || h.u8(0) != 0x1F || h.u8(1) != 0x9D || codeBits < narrowestCodes || codeBits > widestCodes)
        return;
    // compress keeps no sizes; its third byte tells the largest code width.
    setArchiveEntry(ctx.entry, "Z   ", 1, 0, 0, "LZW " + std::to_string(codeBits) + " bit");
}
