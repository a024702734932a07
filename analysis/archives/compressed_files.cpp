// Single compressed files: gzip, bzip2, xz, zstd, lzip, lzop and Unix compress (.Z).
#include <algorithm>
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

constexpr std::string_view xzMagic = "\xFD" "7zXZ\0"sv;
constexpr size_t xzHeaderSize = 12;
constexpr size_t xzHeaderFlags = 6;
constexpr size_t xzFooterSize = 12;
constexpr size_t xzBackwardSize = 4;      // footer: (index size / 4) - 1
constexpr size_t xzFooterFlags = 8;       // the stream flags again, as in the header
constexpr size_t xzFooterMagic = 10;
constexpr size_t xzStreamsMax = 64;       // concatenated streams walked back from the end
constexpr uint64_t xzIndexBytesMax = 4 * windowMax;  // index bytes read over all streams
constexpr size_t xzRecordsMax = 100000;
constexpr size_t xzProbe = 4096;          // bytes a probe for the end of stream padding reads
constexpr unsigned xzProbesMax = 128;     // probes for one stretch of padding (2 x 63 doublings and halvings)
const struct {
    uint64_t id;
    const char* name;
} xzFilters[] = {{0x21, "LZMA2"}, {0x03, "Delta"}, {0x04, "x86"}, {0x05, "PowerPC"}, {0x06, "IA-64"},
                 {0x07, "ARM"}, {0x08, "ARM-Thumb"}, {0x09, "SPARC"}, {0x0A, "ARM64"}, {0x0B, "RISC-V"}};

constexpr size_t zstdDescriptor = 4;
constexpr size_t zstdFrameHeaderMax = 18;
constexpr uint32_t zstdMagic = 0xFD2FB528;
constexpr uint32_t zstdSkippableMagic = 0x184D2A50;
constexpr uint32_t zstdSkippableMask = 0xFFFFFFF0;
constexpr uint8_t zstdSingleSegment = 0x20;
constexpr uint8_t zstdReservedBit = 0x08;
constexpr uint8_t zstdChecksumFlag = 0x04;
constexpr uint32_t zstdRleBlock = 1;       // block type: one byte repeated, one byte stored
constexpr uint32_t zstdReservedBlock = 3;
constexpr unsigned zstdStepsMax = 1024;    // block headers walked: blocks hold up to 128 KiB each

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
    markUnknown(ctx.entry, factRatio);
}

namespace {

// The end of the bytes before `end` that are not stream padding: the offset
// past the last non-zero byte at or after `floor`. Padding may be of any
// length, so it is not read through: probes of a small window go back in
// doubling steps until one holds data, then halve the distance to the edge.
// False when a read delivers less than asked or the probes run out.
bool endBeforePadding(AnalysisContext& ctx, uint64_t floor, uint64_t& end) {
    auto probe = [&](uint64_t at, size_t length, size_t& lastData) {
        const FileWindow w = readWindow(ctx, at, length);
        if (w.size() != length) return false;
        lastData = w.size();
        for (size_t k = w.size(); k-- > 0;)
            if (w.u8(k) != 0) {
                lastData = k;
                break;
            }
        return true;
    };
    size_t lastData = 0;
    unsigned probes = 0;
    uint64_t zeroFrom = end;   // every byte from here to `end` is padding
    uint64_t dataAt = floor;   // a probe here found data, or the floor
    bool found = false;
    for (uint64_t distance = xzProbe; zeroFrom > floor && probes < xzProbesMax; distance *= 2, ++probes) {
        const uint64_t at = zeroFrom - floor > distance ? zeroFrom - distance : floor;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(xzProbe, zeroFrom - at));
        if (!probe(at, length, lastData)) return false;
        if (lastData != length) {
            dataAt = at;
            found = true;
            break;
        }
        zeroFrom = at;
    }
    if (!found) {
        if (zeroFrom != floor) return false;
        end = floor;
        return true;
    }
    while (zeroFrom - dataAt > xzProbe && probes++ < xzProbesMax) {
        const uint64_t middle = dataAt + (zeroFrom - dataAt) / 2;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(xzProbe, zeroFrom - middle));
        if (!probe(middle, length, lastData)) return false;
        if (lastData != length) dataAt = middle;
        else zeroFrom = middle;
    }
    if (zeroFrom - dataAt > xzProbe) return false;
    const size_t length = static_cast<size_t>(zeroFrom - dataAt);
    if (!probe(dataAt, length, lastData) || lastData == length) return false;
    end = dataAt + lastData + 1;
    return true;
}

}  // namespace

void analyseXz(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, xzMagic)) return;
    uint64_t original = 0, streams = 0, indexBytes = 0;
    uint64_t end = ctx.fileSize();
    bool whole = false;  // every stream back to the file's start was read
    // Each stream ends in a footer whose backward size leads to its index; the index lists
    // every block's unpadded and uncompressed size, and so the stream's start. Stream
    // padding (zero bytes) may follow any stream.
    while (streams < xzStreamsMax && endBeforePadding(ctx, 0, end)) {
        if (end < xzHeaderSize + xzFooterSize || end % 4 != 0) break;
        const FileWindow footer = readWindow(ctx, end - xzFooterSize, xzFooterSize);
        if (!footer.matches(xzFooterMagic, "YZ")) break;
        const uint64_t indexSize = (static_cast<uint64_t>(footer.le32(xzBackwardSize)) + 1) * 4;
        if (indexSize > end - xzFooterSize - xzHeaderSize || indexSize > windowMax) break;
        indexBytes += indexSize;
        if (indexBytes > xzIndexBytesMax) break;
        const uint64_t indexAt = end - xzFooterSize - indexSize;
        const FileWindow index = readWindow(ctx, indexAt, static_cast<size_t>(indexSize));
        bool ok = index.size() == indexSize && index.u8(0) == 0;
        size_t at = 1;
        const uint64_t records = xzNumber(index, at, ok);
        if (records > xzRecordsMax) break;
        uint64_t blocks = 0, streamOriginal = 0;
        for (uint64_t r = 0; r < records && ok; ++r) {
            blocks += (xzNumber(index, at, ok) + 3) / 4 * 4;
            streamOriginal += xzNumber(index, at, ok);
        }
        if (!ok || blocks > indexAt - xzHeaderSize) break;
        const uint64_t streamAt = indexAt - blocks - xzHeaderSize;
        // The stream's header must stand where its index says it starts, with the footer's flags.
        const FileWindow header = readWindow(ctx, streamAt, xzHeaderSize);
        if (!header.matches(0, xzMagic) || header.le16(xzHeaderFlags) != footer.le16(xzFooterFlags)) break;
        ++streams;
        original += streamOriginal;
        end = streamAt;
        if (end == 0) {
            whole = true;
            break;
        }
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
    // Streams before one that could not be read are not counted: the count is a least one, the sizes unknown.
    if (!whole) {
        if (streams > 0) markPartial(ctx.entry, factFileCount);
        else markUnknown(ctx.entry, factFileCount);
        markUnknown(ctx.entry, factRatio);
    }
}

namespace {

// The frames of a zstd file, walked by their block headers: how many, and
// their content sizes where every frame states one.
struct ZstdFrames {
    uint64_t frames = 0, original = 0;
    bool sizesStated = true;
    bool reachedEnd = false;
};

// The content size a frame header states, and the header's length; false for a header that is not one.
bool zstdFrameHeader(const FileWindow& w, size_t& headerSize, uint64_t& contentSize, bool& stated) {
    if (w.le32(0) != zstdMagic) return false;
    const uint8_t descriptor = w.u8(zstdDescriptor);
    if (descriptor & zstdReservedBit) return false;
    const bool singleSegment = descriptor & zstdSingleSegment;
    const unsigned sizeFlag = descriptor >> 6;
    static const size_t dictionaryBytes[] = {0, 1, 2, 4};
    static const size_t sizeBytes[] = {0, 2, 4, 8};
    const size_t at = zstdDescriptor + 1 + (singleSegment ? 0 : 1) + dictionaryBytes[descriptor & 3];
    const size_t fieldBytes = sizeFlag == 0 && singleSegment ? 1 : sizeBytes[sizeFlag];
    headerSize = at + fieldBytes;
    stated = fieldBytes != 0;
    switch (fieldBytes) {
    case 0: contentSize = 0; break;
    case 1: contentSize = w.u8(at); break;
    case 2: contentSize = w.le16(at) + 256u; break;
    case 4: contentSize = w.le32(at); break;
    default: contentSize = w.le64(at); break;
    }
    return w.holds(0, headerSize);
}

ZstdFrames zstdWalk(AnalysisContext& ctx) {
    ZstdFrames f;
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0;
    for (unsigned steps = 0; steps < zstdStepsMax;) {
        if (position == size) {
            f.reachedEnd = true;
            break;
        }
        const FileWindow frame = readWindow(ctx, position, zstdFrameHeaderMax);
        if ((frame.le32(0) & zstdSkippableMask) == zstdSkippableMagic) {
            position += 8 + uint64_t{frame.le32(4)};  // a skippable frame: its size follows the magic
            ++steps;
            if (frame.size() < 8 || position > size) break;
            continue;
        }
        size_t headerSize = 0;
        uint64_t contentSize = 0;
        bool stated = false;
        if (!zstdFrameHeader(frame, headerSize, contentSize, stated)) break;
        const bool checksum = frame.u8(zstdDescriptor) & zstdChecksumFlag;
        position += headerSize;
        bool last = false;
        while (!last && steps < zstdStepsMax) {
            ++steps;
            const FileWindow block = readWindow(ctx, position, 3);
            if (block.size() != 3) break;
            const uint32_t header = block.le16(0) | uint32_t{block.u8(2)} << 16;
            last = header & 1;
            const uint32_t type = header >> 1 & 3, blockSize = header >> 3;
            if (type == zstdReservedBlock) break;
            position += 3 + (type == zstdRleBlock ? 1 : blockSize);
        }
        if (!last) break;
        position += checksum ? 4 : 0;
        if (position > size) break;
        ++f.frames;
        f.original += contentSize;
        if (!stated) f.sizesStated = false;
    }
    return f;
}

}  // namespace

void analyseZstd(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || h.le32(0) != zstdMagic) return;
    const ZstdFrames f = zstdWalk(ctx);
    setArchiveEntry(ctx.entry, "ZSTD", f.frames, f.original, ctx.fileSize(), "Zstandard");
    // A walk cut short counts the frames it passed, one at least; a frame without its size leaves the ratio unknown.
    if (!f.reachedEnd) {
        if (f.frames > 0) markPartial(ctx.entry, factFileCount);
        else markUnknown(ctx.entry, factFileCount);
    }
    if (!f.reachedEnd || !f.sizesStated) markUnknown(ctx.entry, factRatio);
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
    // Members before one whose trailer does not lead to a header are not counted.
    if (end != 0) {
        if (members > 0) markPartial(ctx.entry, factFileCount);
        else markUnknown(ctx.entry, factFileCount);
        markUnknown(ctx.entry, factRatio);
    }
}

void analyseCompress(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    constexpr uint8_t narrowestCodes = 9, widestCodes = 16;
    const uint8_t codeBits = h.u8(2) & 0x1F;
    if (!entryUnclaimed(ctx) || h.u8(0) != 0x1F || h.u8(1) != 0x9D || codeBits < narrowestCodes || codeBits > widestCodes)
        return;
    // compress keeps no sizes; its third byte tells the largest code width.
    setArchiveEntry(ctx.entry, "Z   ", 1, 0, 0, "LZW " + std::to_string(codeBits) + " bit");
    markUnknown(ctx.entry, factRatio);
}

namespace {

constexpr std::string_view lzopMagic = "\x89LZO\x00\r\n\x1A\n"sv;
constexpr uint16_t lzopNewHeader = 0x0940;  // from this version on: version needed, level and mtime's high half
constexpr uint32_t lzopAdler32Data = 0x0001, lzopAdler32Packed = 0x0002, lzopExtraField = 0x0040;
constexpr uint32_t lzopCrc32Data = 0x0100, lzopCrc32Packed = 0x0200, lzopFilter = 0x0800;
constexpr unsigned lzopBlocksMax = 1024;  // blocks hold up to 256 KiB each

}  // namespace

void analyseLzop(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, lzopMagic)) return;
    size_t at = lzopMagic.size();
    const uint16_t version = h.be16(at);
    const bool newHeader = version >= lzopNewHeader;
    at += newHeader ? 6 : 4;  // version, library version, version needed
    const uint8_t method = h.u8(at++);
    const uint8_t level = newHeader ? h.u8(at++) : 0;
    const uint32_t flags = h.be32(at);
    at += 4;
    if (flags & lzopFilter) at += 4;
    at += newHeader ? 12 : 8;  // mode and modification time
    at += 1 + h.u8(at) + 4;    // the name and the header's checksum
    uint64_t position = at;
    if (flags & lzopExtraField) position += 8 + uint64_t{readWindow(ctx, position, 4).be32(0)};
    // Each block gives its unpacked and packed size, then checksums, then its data; a size of 0 ends the file.
    const unsigned dataChecks = (flags & lzopAdler32Data ? 1 : 0) + (flags & lzopCrc32Data ? 1 : 0);
    const unsigned packedChecks = (flags & lzopAdler32Packed ? 1 : 0) + (flags & lzopCrc32Packed ? 1 : 0);
    const uint64_t size = ctx.fileSize();
    uint64_t original = 0, packed = 0;
    bool ended = false;
    for (unsigned blocks = 0; blocks < lzopBlocksMax && position < size; ++blocks) {
        const FileWindow block = readWindow(ctx, position, 8);
        const uint32_t unpackedSize = block.be32(0), packedSize = block.be32(4);
        if (block.size() >= 4 && unpackedSize == 0) {
            ended = true;
            break;
        }
        if (block.size() < 8) break;
        original += unpackedSize;
        packed += packedSize;
        position += 8 + 4 * (dataChecks + (packedSize < unpackedSize ? packedChecks : 0)) + uint64_t{packedSize};
    }
    static const char* const lzopMethods[] = {"LZO1X-1", "LZO1X-1(15)", "LZO1X-999"};
    std::string name = method >= 1 && method <= 3 ? lzopMethods[method - 1] : "Method " + std::to_string(method);
    if (method == 3 && level != 0) name += "/" + std::to_string(level);
    setArchiveEntry(ctx.entry, "LZO ", 1, original, packed, name);
    if (!ended) markUnknown(ctx.entry, factRatio);
}
