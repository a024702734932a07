// 7z archives: the start header leads to the header at the end, whose streams
// and files give the member count, the sizes and the coders.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/archives/stored_method.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/read/lzma.h"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view sevenZipSignature = "7z\xBC\xAF\x27\x1C";
constexpr size_t sevenZipStartHeader = 32;
constexpr size_t sevenZipNextOffset = 12;
constexpr size_t sevenZipNextSize = 20;

enum SevenZipId : uint64_t {
    szEnd = 0x00, szHeader = 0x01, szArchiveProperties = 0x02, szAdditionalStreams = 0x03, szMainStreams = 0x04,
    szFilesInfo = 0x05, szPackInfo = 0x06, szUnpackInfo = 0x07, szSubStreamsInfo = 0x08, szSize = 0x09,
    szCrc = 0x0A, szFolder = 0x0B, szCodersUnpackSize = 0x0C, szNumUnpackStream = 0x0D, szEmptyStream = 0x0E,
    szEmptyFile = 0x0F, szEncodedHeader = 0x17,
};
constexpr uint64_t sevenZipItemsMax = 100000;  // folders, coders, streams or files any list may hold
constexpr size_t sevenZipPropertiesMax = 256;  // coder properties kept (LZMA's are five bytes)
constexpr std::string_view sevenZipLzma = "\x03\x01\x01";
constexpr std::string_view sevenZipLzma2 = "\x21";
constexpr std::string_view sevenZipAes = "\x06\xF1\x07\x01";

constexpr struct {
    std::string_view id;
    const char* name;
} sevenZipCoders[] = {
    {"\x00"sv, "Copy"}, {"\x21", "LZMA2"}, {"\x03\x01\x01", "LZMA"}, {"\x03\x03\x01\x03", "BCJ"},
    {"\x03\x03\x01\x1B", "BCJ2"}, {"\x03\x04\x01", "PPMD"}, {"\x04\x01\x08", "Deflate"},
    {"\x04\x01\x09", "Deflate64"}, {"\x04\x02\x02", "BZip2"}, {"\x06\xF1\x07\x01", "7zAES"},
    {"\x04\xF7\x11\x01", "ZSTD"}, {"\x03", "Delta"}, {"\x0A", "ARM64"},
};

// Reads the numbers and lists of a 7z header: a number's first byte tells by
// its leading one bits how many bytes follow. Any read past the bytes held
// marks the reader broken; every count is capped before it drives a loop.
struct SevenZipReader {
    const FileWindow& w;
    size_t at = 0;
    bool ok = true;

    uint8_t byte() {
        if (!w.holds(at, 1)) {
            ok = false;
            return 0;
        }
        return w.u8(at++);
    }
    uint64_t number() {
        const uint8_t first = byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((first & mask) == 0) {
                const uint64_t high = first & (mask - 1u);
                return value | high << (8 * i);
            }
            value |= static_cast<uint64_t>(byte()) << (8 * i);
            mask = static_cast<uint8_t>(mask >> 1);
        }
        return value;
    }
    uint64_t count() {
        const uint64_t n = number();
        if (n > sevenZipItemsMax) ok = false;
        return ok ? n : 0;
    }
    void skip(uint64_t n) {
        if (n > w.size() - std::min(at, w.size())) ok = false;
        else at += static_cast<size_t>(n);
    }
    // A bit vector of n items; "all defined" bytes say every bit is set.
    std::vector<bool> bits(uint64_t n, bool allDefinedByte) {
        std::vector<bool> v;
        if (allDefinedByte && byte() != 0) return std::vector<bool>(n, true);
        uint8_t b = 0;
        for (uint64_t i = 0; i < n && ok; ++i) {
            if (i % 8 == 0) b = byte();
            v.push_back((b & (0x80 >> (i % 8))) != 0);
        }
        return v;
    }
};

struct SevenZipCoder {
    std::string id, properties;
};

struct SevenZipFacts {
    uint64_t packed = 0, original = 0, files = 0;
    uint64_t packPosition = 0, firstPacked = 0, firstOriginal = 0;  // where the first folder's data lies
    std::vector<SevenZipCoder> coders;  // the coders of the first folder
};

std::string coderName(std::string_view id) {
    for (const auto& known : sevenZipCoders)
        if (known.id == id) return known.name;
    return "?";
}

// A folder: its coders and which of their out streams feed others; returns
// the number of out streams and sets mainOut to the one that is not bound.
uint64_t sevenZipFolder(SevenZipReader& r, std::vector<SevenZipCoder>* coders, uint64_t& mainOut) {
    const uint64_t count = r.count();
    uint64_t inTotal = 0, outTotal = 0;
    for (uint64_t c = 0; c < count && r.ok; ++c) {
        const uint8_t flags = r.byte();
        SevenZipCoder coder;
        coder.id = r.w.slice(r.at, flags & 0x0F);
        r.skip(flags & 0x0F);
        uint64_t in = 1, out = 1;
        if (flags & 0x10) {
            in = r.count();
            out = r.count();
        }
        inTotal += in;
        outTotal += out;
        if (flags & 0x20) {
            const uint64_t length = r.number();
            coder.properties = r.w.slice(r.at, length < sevenZipPropertiesMax ? static_cast<size_t>(length) : 0);
            r.skip(length);
        }
        if (coders) coders->push_back(std::move(coder));
    }
    if (outTotal == 0 || outTotal > sevenZipItemsMax) {
        r.ok = false;
        return 0;
    }
    std::vector<bool> bound(outTotal, false);
    for (uint64_t b = 0; b + 1 < outTotal && r.ok; ++b) {
        r.number();
        const uint64_t outIndex = r.number();
        if (outIndex < outTotal) bound[outIndex] = true;
    }
    const uint64_t packedStreams = inTotal >= outTotal - 1 ? inTotal - (outTotal - 1) : 0;
    if (packedStreams > 1)
        for (uint64_t p = 0; p < packedStreams && r.ok; ++p) r.number();
    mainOut = 0;
    for (uint64_t k = 0; k < outTotal; ++k)
        if (!bound[k]) mainOut = k;
    return outTotal;
}

// Digests of n streams: which are defined, then four bytes for each defined one.
std::vector<bool> skipDigests(SevenZipReader& r, uint64_t n) {
    const std::vector<bool> defined = r.bits(n, true);
    for (bool d : defined)
        if (d) r.skip(4);
    return defined;
}

// The files inside each folder: their count, the sizes of all but the last
// (the folder's size holds them), and the digests the folders do not give.
void sevenZipSubStreams(SevenZipReader& r, uint64_t folders, const std::vector<bool>& folderDigests) {
    std::vector<uint64_t> files(folders, 1);
    for (uint64_t sub = r.number(); sub != szEnd && r.ok; sub = r.number()) {
        if (sub == szNumUnpackStream) {
            for (uint64_t& n : files) n = r.count();
        } else if (sub == szSize) {
            for (uint64_t n : files)
                for (uint64_t k = 1; k < n && r.ok; ++k) r.number();
        } else if (sub == szCrc) {
            uint64_t digests = 0;
            for (uint64_t k = 0; k < folders; ++k)
                if (files[k] != 1 || k >= folderDigests.size() || !folderDigests[k]) digests += files[k];
            if (digests > sevenZipItemsMax) r.ok = false;
            else skipDigests(r, digests);
        } else {
            r.ok = false;
        }
    }
}

void sevenZipStreams(SevenZipReader& r, SevenZipFacts& f) {
    uint64_t folders = 0;
    std::vector<bool> folderDigests;
    for (uint64_t id = r.number(); id != szEnd && r.ok; id = r.number()) {
        if (id == szPackInfo) {
            f.packPosition = r.number();
            const uint64_t streams = r.count();
            for (uint64_t sub = r.number(); sub != szEnd && r.ok; sub = r.number()) {
                if (sub == szSize)
                    for (uint64_t s = 0; s < streams && r.ok; ++s) {
                        const uint64_t size = r.number();
                        if (s == 0) f.firstPacked = size;
                        f.packed += size;
                    }
                else if (sub == szCrc) skipDigests(r, streams);
                else r.ok = false;
            }
        } else if (id == szUnpackInfo) {
            if (r.number() != szFolder) r.ok = false;
            folders = r.count();
            if (r.byte() != 0) r.ok = false;  // folders kept elsewhere
            std::vector<std::pair<uint64_t, uint64_t>> outs;  // out streams and the main one, per folder
            for (uint64_t k = 0; k < folders && r.ok; ++k) {
                uint64_t mainOut = 0;
                const uint64_t n = sevenZipFolder(r, k == 0 ? &f.coders : nullptr, mainOut);
                outs.emplace_back(n, mainOut);
            }
            if (r.number() != szCodersUnpackSize) r.ok = false;
            for (size_t k = 0; k < outs.size(); ++k)
                for (uint64_t s = 0; s < outs[k].first && r.ok; ++s) {
                    const uint64_t size = r.number();
                    if (s != outs[k].second) continue;
                    f.original += size;
                    if (k == 0) f.firstOriginal = size;
                }
            for (uint64_t sub = r.number(); sub != szEnd && r.ok; sub = r.number()) {
                if (sub == szCrc) folderDigests = skipDigests(r, folders);
                else r.ok = false;
            }
        } else if (id == szSubStreamsInfo) {
            sevenZipSubStreams(r, folders, folderDigests);
        } else {
            r.ok = false;
        }
    }
}

void sevenZipFiles(SevenZipReader& r, SevenZipFacts& f) {
    const uint64_t files = r.count();
    uint64_t emptyStreams = 0, emptyFiles = 0;
    for (uint64_t type = r.number(); type != szEnd && r.ok; type = r.number()) {
        const uint64_t size = r.number();
        const size_t start = r.at;
        // A property given twice replaces the first: each count is set, never added to.
        if (type == szEmptyStream) {
            emptyStreams = 0;
            for (bool b : r.bits(files, false)) emptyStreams += b;
        } else if (type == szEmptyFile) {
            emptyFiles = 0;
            for (bool b : r.bits(emptyStreams, false)) emptyFiles += b;
        }
        r.at = start;
        r.skip(size);
    }
    if (emptyFiles > emptyStreams) r.ok = false;
    // Empty streams that are not empty files are folders, which 7-Zip does not count as files.
    if (r.ok) f.files = files - (emptyStreams - emptyFiles);
}

// The coders' names in the folder's order; encryption is named last, as a property of the data.
std::string joined(const std::vector<SevenZipCoder>& coders) {
    std::string text;
    bool encrypted = false;
    for (const SevenZipCoder& c : coders) {
        if (c.id == sevenZipAes) encrypted = true;
        else text += (text.empty() ? "" : " ") + coderName(c.id);
    }
    return encrypted ? text + (text.empty() ? "encrypted" : " encrypted") : text;
}

// A header: its streams, which give the sizes and coders, and its files.
bool sevenZipHeader(SevenZipReader& r, SevenZipFacts& f) {
    for (uint64_t id = r.number(); id != szEnd && r.ok; id = r.number()) {
        if (id == szMainStreams) sevenZipStreams(r, f);
        else if (id == szFilesInfo) sevenZipFiles(r, f);
        else r.ok = false;  // archive properties and additional streams: 7-Zip writes neither
    }
    return r.ok;
}

// The header that a packed header holds, unpacked; false when it cannot be
// (a coder other than LZMA or LZMA2 alone, encryption, a size beyond the
// bound, broken data, or a build without liblzma).
bool unpackedHeader(AnalysisContext& ctx, const SevenZipFacts& packed, std::string& header) {
    if (packed.coders.size() != 1) return false;
    const SevenZipCoder& coder = packed.coders[0];
    LzmaCoder kind;
    if (coder.id == sevenZipLzma) kind = LzmaCoder::lzma;
    else if (coder.id == sevenZipLzma2) kind = LzmaCoder::lzma2;
    else return false;
    if (packed.firstPacked > windowMax || packed.firstOriginal > lzmaUnpackedMax) return false;
    if (packed.packPosition > ctx.fileSize() - sevenZipStartHeader) return false;
    const FileWindow data = readWindow(ctx, sevenZipStartHeader + packed.packPosition, static_cast<size_t>(packed.firstPacked));
    if (data.size() != packed.firstPacked) return false;
    return unpackLzmaBounded(kind, coder.properties, data.view(), static_cast<size_t>(packed.firstOriginal), header);
}

bool encrypted(const SevenZipFacts& f) {
    for (const SevenZipCoder& c : f.coders)
        if (c.id == sevenZipAes) return true;
    return false;
}

}  // namespace

void analyseSevenZip(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, sevenZipSignature)) return;
    const uint64_t nextOffset = h.le64(sevenZipNextOffset), nextSize = h.le64(sevenZipNextSize);
    const uint64_t size = ctx.fileSize();
    SevenZipFacts f;
    std::string method;
    bool known = false, headerEncrypted = false;
    if (nextOffset < size && nextSize <= size - nextOffset && size - nextOffset - nextSize >= sevenZipStartHeader) {
        const FileWindow header = readWindow(ctx, sevenZipStartHeader + nextOffset, static_cast<size_t>(nextSize));
        SevenZipReader r{header};
        const uint64_t first = r.number();
        if (first == szHeader) {
            known = header.size() == nextSize && sevenZipHeader(r, f);
        } else if (first == szEncodedHeader) {
            // The header is itself packed, as 7-Zip writes it by default: its streams lead to the packed bytes.
            SevenZipFacts packedHeader;
            sevenZipStreams(r, packedHeader);
            std::string unpacked;
            if (r.ok && encrypted(packedHeader)) {
                method = "encrypted header";
                headerEncrypted = true;
            } else if (r.ok && unpackedHeader(ctx, packedHeader, unpacked)) {
                const FileWindow inner = FileWindow::copyOf(0, std::span(reinterpret_cast<const uint8_t*>(unpacked.data()), unpacked.size()));
                SevenZipReader innerReader{inner};
                known = innerReader.number() == szHeader && sevenZipHeader(innerReader, f);
            } else {
                method = joined(packedHeader.coders) + " packed header";
            }
        }
    }
    if (known) method = f.coders.empty() ? std::string(storedMethod) : joined(f.coders);
    else f = SevenZipFacts{};
    setArchiveEntry(ctx.entry, "7Z  ", f.files, f.original, f.packed, method);
    if (!known) markUnknown(ctx.entry, factFileCount | factRatio);
    // Only a header that was read tells that no coder encrypts.
    if (headerEncrypted || (known && encrypted(f))) ctx.entry.encryption = encryptionPresent;
    else if (known) ctx.entry.encryption = encryptionNone;
}
