// Today's archives and compressed files: RAR 5, ACE, CAB, 7z, gzip, bzip2,
// xz, zstd, lzip, compress, tar, cpio, ar and Debian packages, and the ZIP
// archives known by their members (Java and Android packages).
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/frame.h"
#include "analysis/containers/zip_directory.h"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view storedMethod = "Stored    ";

// --- RAR 5 ---------------------------------------------------------------------

constexpr std::string_view rar5Signature = "Rar!\x1A\x07\x01\x00"sv;
constexpr size_t rar5BlocksMax = 4096;       // headers walked at most
constexpr size_t rar5HeaderReadMax = 4096;   // bytes of one header read (names are at most 2 KiB)
constexpr uint64_t rar5HeaderSizeMax = 2 * 1024 * 1024;  // the format's limit on one header

enum Rar5Type : uint64_t { rar5Main = 1, rar5File = 2, rar5Service = 3, rar5Encryption = 4, rar5End = 5 };
constexpr uint64_t rar5HasExtra = 0x0001;     // header flag: an extra area size follows
constexpr uint64_t rar5HasData = 0x0002;      // header flag: a data size follows
constexpr uint64_t rar5Directory = 0x0001;    // file flag
constexpr uint64_t rar5HasTime = 0x0002;
constexpr uint64_t rar5HasCrc = 0x0004;
constexpr uint64_t rar5SizeUnknown = 0x0008;
constexpr uint64_t rar5SolidArchive = 0x0004;  // main archive flag
constexpr uint64_t rar5SolidFile = 0x0040;     // compression information: solid
constexpr uint64_t rar5RecordEncryption = 0x01;  // extra record type of an encrypted file

const char* const rar5Methods[] = {"Store", "Fastest", "Fast", "Normal", "Good", "Best"};

// RAR 5 numbers are base-128, at most ten bytes.
struct Vint {
    const FileWindow& w;
    size_t at;
    bool ok = true;
    uint64_t next() { return w.base128(at, ok); }
};

struct Rar5Totals {
    uint64_t files = 0, original = 0, packed = 0;
    uint64_t highestMethod = 0;
    bool solid = false, encrypted = false, headersEncrypted = false;
};

// The extra area of a file header: an encryption record marks the file encrypted.
bool rar5ExtraEncrypted(const FileWindow& w, size_t from, size_t end) {
    Vint v{w, from};
    for (size_t records = 0; v.at < end && records < 64 && v.ok; ++records) {
        const uint64_t size = v.next();
        const size_t start = v.at;
        const uint64_t type = v.next();
        if (type == rar5RecordEncryption) return true;
        if (size == 0 || size > end - start) break;
        v.at = start + static_cast<size_t>(size);
    }
    return false;
}

void rar5FileHeader(const FileWindow& w, Vint& v, uint64_t dataSize, size_t extraStart, size_t headerEnd, Rar5Totals& t) {
    const uint64_t flags = v.next();
    const uint64_t original = v.next();
    v.next();  // attributes
    if (flags & rar5HasTime) v.at += 4;
    if (flags & rar5HasCrc) v.at += 4;
    const uint64_t compression = v.next();
    if (!v.ok || (flags & rar5Directory)) return;
    ++t.files;
    if (!(flags & rar5SizeUnknown)) t.original += original;
    t.packed += dataSize;
    const uint64_t method = compression >> 7 & 7;
    if (method > t.highestMethod) t.highestMethod = method;
    if (compression & rar5SolidFile) t.solid = true;
    if (extraStart < headerEnd && rar5ExtraEncrypted(w, extraStart, headerEnd)) t.encrypted = true;
}

Rar5Totals rar5Walk(AnalysisContext& ctx) {
    Rar5Totals t;
    const uint64_t size = ctx.fileSize();
    uint64_t position = rar5Signature.size();
    for (size_t blocks = 0; blocks < rar5BlocksMax && position < size; ++blocks) {
        const FileWindow w = readWindow(ctx, position, rar5HeaderReadMax);
        Vint v{w, 4};  // after the header's CRC
        const uint64_t headerSize = v.next();
        const size_t typeAt = v.at;
        if (!v.ok || headerSize == 0 || headerSize > rar5HeaderSizeMax) break;
        const uint64_t type = v.next();
        const uint64_t flags = v.next();
        const uint64_t extraSize = flags & rar5HasExtra ? v.next() : 0;
        const uint64_t dataSize = flags & rar5HasData ? v.next() : 0;
        if (!v.ok) break;
        const uint64_t headerEnd = typeAt + headerSize;
        if (type == rar5Encryption) {
            t.headersEncrypted = true;  // everything after this header is encrypted
            break;
        }
        if (type == rar5End) break;
        if (type == rar5Main) {
            if (v.next() & rar5SolidArchive) t.solid = true;
        } else if (type == rar5File && headerEnd <= w.size()) {
            const size_t end = static_cast<size_t>(headerEnd);
            rar5FileHeader(w, v, dataSize, extraSize <= end ? end - static_cast<size_t>(extraSize) : end, end, t);
        }
        // Block sizes come from the file: the sum is checked so that it cannot wrap.
        if (dataSize > size || headerEnd > size) break;
        const uint64_t next = position + headerEnd + dataSize;
        if (next <= position) break;
        position = next;
    }
    return t;
}

// --- ACE -----------------------------------------------------------------------

constexpr size_t aceSignatureAt = 7;
constexpr size_t aceBlocksMax = 4096;
constexpr size_t aceHeaderSize = 2;   // word: header bytes after the size field
constexpr size_t aceHeaderType = 4;
constexpr size_t aceHeaderFlags = 5;
constexpr size_t acePacked = 7;       // file header: packed size (the added data)
constexpr size_t aceOriginal = 11;
constexpr size_t aceAttributes = 19;
constexpr size_t aceCompression = 27;
constexpr uint8_t aceFileBlock = 1;
constexpr uint16_t aceAddedSize = 0x0001;  // flag: a data size follows the flags
constexpr uint32_t aceDirectoryAttr = 0x10;
const char* const aceMethods[] = {"Stored    ", "LZ77      ", "Blocked   "};

// --- CAB -----------------------------------------------------------------------

constexpr size_t cabCabinetSize = 8;
constexpr size_t cabFilesOffset = 16;
constexpr size_t cabFolderCount = 26;
constexpr size_t cabFileCount = 28;
constexpr size_t cabFlags = 30;
constexpr size_t cabHeaderSize = 36;
constexpr uint16_t cabReservePresent = 0x0004;
constexpr size_t cabFolderSize = 8;
constexpr size_t cabFolderCompression = 6;
constexpr size_t cabFileHeader = 16;  // cbFile, uoffFolderStart, iFolder, date, time, attribs; then the name
constexpr size_t cabFileNameMax = 256;
const char* const cabMethods[] = {"Stored    ", "MSZIP     ", "Quantum   ", "LZX       "};

// --- 7z ------------------------------------------------------------------------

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

const struct {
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

struct SevenZipFacts {
    uint64_t packed = 0, original = 0, files = 0;
    std::vector<std::string> coders;  // names of the coders of the first folder
};

std::string coderName(std::string_view id) {
    for (const auto& known : sevenZipCoders)
        if (known.id == id) return known.name;
    return "?";
}

// A folder: its coders and which of their out streams feed others; returns
// the number of out streams and sets mainOut to the one that is not bound.
uint64_t sevenZipFolder(SevenZipReader& r, std::vector<std::string>* names, uint64_t& mainOut) {
    const uint64_t coders = r.count();
    uint64_t inTotal = 0, outTotal = 0;
    for (uint64_t c = 0; c < coders && r.ok; ++c) {
        const uint8_t flags = r.byte();
        const std::string id = r.w.slice(r.at, flags & 0x0F);
        r.skip(flags & 0x0F);
        if (names) names->push_back(coderName(id));
        uint64_t in = 1, out = 1;
        if (flags & 0x10) {
            in = r.count();
            out = r.count();
        }
        inTotal += in;
        outTotal += out;
        if (flags & 0x20) r.skip(r.number());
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
            r.number();  // pack position
            const uint64_t streams = r.count();
            for (uint64_t sub = r.number(); sub != szEnd && r.ok; sub = r.number()) {
                if (sub == szSize)
                    for (uint64_t s = 0; s < streams && r.ok; ++s) f.packed += r.number();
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
            for (const auto& [n, mainOut] : outs)
                for (uint64_t s = 0; s < n && r.ok; ++s) {
                    const uint64_t size = r.number();
                    if (s == mainOut) f.original += size;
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
        if (type == szEmptyStream) {
            for (bool b : r.bits(files, false)) emptyStreams += b;
        } else if (type == szEmptyFile) {
            for (bool b : r.bits(emptyStreams, false)) emptyFiles += b;
        }
        r.at = start;
        r.skip(size);
    }
    // Empty streams that are not empty files are folders, which 7-Zip does not count as files.
    if (r.ok) f.files = files - (emptyStreams - emptyFiles);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
    return text;
}

// --- Single compressed files -----------------------------------------------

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

// --- tar, cpio and ar ------------------------------------------------------------

constexpr size_t tarBlock = 512;
constexpr size_t tarMembersMax = 2000;  // headers counted at most; more show the bound as reached
constexpr size_t tarSize = 124;
constexpr size_t tarChecksum = 148;
constexpr size_t tarType = 156;
constexpr size_t tarMagic = 257;
constexpr size_t tarPaxRecordsMax = 4096;  // bytes of a pax header searched for its size record

constexpr size_t cpioMembersMax = tarMembersMax;
constexpr std::string_view cpioTrailer = "TRAILER!!!";
constexpr size_t cpioNameMax = 4096;

constexpr std::string_view arSignature = "!<arch>\n";
constexpr size_t arHeaderSize = 60;
constexpr size_t arSizeField = 48;
constexpr size_t arMembersMax = tarMembersMax;

// A tar number: octal digits, or a base-256 number when the first byte has its high bit set.
uint64_t tarNumber(const FileWindow& w, size_t at, size_t length) {
    uint64_t value = 0;
    if (w.u8(at) & 0x80) {
        for (size_t k = 1; k < length; ++k) value = value << 8 | w.u8(at + k);
        return value;
    }
    size_t k = 0;
    while (k < length && w.u8(at + k) == ' ') ++k;
    for (; k < length && w.u8(at + k) >= '0' && w.u8(at + k) <= '7'; ++k) value = value * 8 + (w.u8(at + k) - '0');
    return value;
}

// The header checksum: the byte sum with the checksum field taken as blanks.
bool tarChecksumValid(const FileWindow& w) {
    if (!w.holds(0, tarBlock)) return false;
    // The whole block summed at once (at most 512 x 255), then the field's own bytes taken back out.
    const auto begin = w.bytes().begin();
    const unsigned field = std::accumulate(begin + tarChecksum, begin + tarChecksum + 8, 0u);
    const unsigned sum = std::accumulate(begin, begin + tarBlock, 0u) - field + 8 * ' ';
    return sum == tarNumber(w, tarChecksum, 8);
}

bool allZero(const FileWindow& w) {
    for (uint8_t b : w.bytes())
        if (b != 0) return false;
    return true;
}

// The size record of a pax extended header ("NN size=123\n"), which overrides the next header's.
bool paxSize(AnalysisContext& ctx, uint64_t dataAt, uint64_t length, uint64_t& size) {
    const FileWindow pax = readWindow(ctx, dataAt, length < tarPaxRecordsMax ? static_cast<size_t>(length) : tarPaxRecordsMax);
    const size_t at = pax.find(" size=");
    if (at == std::string_view::npos) return false;
    size = 0;
    for (size_t k = at + 6; pax.u8(k) >= '0' && pax.u8(k) <= '9' && k < at + 26; ++k) size = size * 10 + (pax.u8(k) - '0');
    return true;
}

uint64_t parseNumber(const FileWindow& w, size_t at, size_t length, unsigned base) {
    uint64_t value = 0;
    for (size_t k = 0; k < length; ++k) {
        const uint8_t c = w.u8(at + k);
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c == ' ') continue;
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    return value;
}

std::string sizeWithBound(const std::string& format, uint64_t total, bool boundReached) {
    std::string text = format;
    text.resize(6, ' ');
    return text + shortSize(total) + (boundReached ? "+" : "");
}

}  // namespace

void analyseRar5(AnalysisContext& ctx) {
    // A RAR 5 archive also passes the test of the older layout, whose walk means nothing here.
    const FileWindow h = headerWindow(ctx);
    if (!h.matches(0, rar5Signature)) return;
    const Rar5Totals t = rar5Walk(ctx);
    std::string method = t.headersEncrypted ? "encrypted headers" : rar5Methods[t.highestMethod < 6 ? t.highestMethod : 5];
    if (t.files == 0 && !t.headersEncrypted) method = storedMethod;
    if (t.solid) method += " solid";
    if (t.encrypted) method += " encrypted";
    setArchiveEntry(ctx.entry, "RAR5", t.files, t.original, t.packed, method);
}

void analyseAce(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(aceSignatureAt, "**ACE**")) return;
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0, files = 0, original = 0, packed = 0;
    size_t highest = 0;
    for (size_t blocks = 0; blocks < aceBlocksMax && position < size; ++blocks) {
        const FileWindow w = readWindow(ctx, position, 64);
        const uint64_t headerSize = w.le16(aceHeaderSize);
        if (!w.holds(0, 7) || headerSize == 0) break;
        const uint64_t added = w.le16(aceHeaderFlags) & aceAddedSize ? w.le32(acePacked) : 0;
        if (w.u8(aceHeaderType) == aceFileBlock && !(w.le32(aceAttributes) & aceDirectoryAttr)) {
            ++files;
            packed += w.le32(acePacked);
            original += w.le32(aceOriginal);
            const size_t method = w.u8(aceCompression);
            if (method > highest && method < std::size(aceMethods)) highest = method;
        }
        position += 4 + headerSize + added;
    }
    setArchiveEntry(ctx.entry, "ACE ", files, original, packed, aceMethods[highest]);
}

void analyseCab(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "MSCF") || h.le32(4) != 0) return;
    const uint16_t folders = h.le16(cabFolderCount), files = h.le16(cabFileCount);
    size_t folderAt = cabHeaderSize;
    size_t folderReserve = 0;
    if (h.le16(cabFlags) & cabReservePresent) {
        folderAt += 4 + h.le16(cabHeaderSize);
        folderReserve = h.u8(cabHeaderSize + 2);
    }
    // The folders' compression types: the highest one names the method.
    const FileWindow folderList = readWindow(ctx, folderAt, folders * (cabFolderSize + folderReserve));
    size_t highest = 0;
    for (size_t k = 0; k < folders; ++k) {
        const size_t type = folderList.le16(k * (cabFolderSize + folderReserve) + cabFolderCompression) & 0x0F;
        if (type > highest && type < std::size(cabMethods)) highest = type;
    }
    // The files' sizes, as far as their entries fit one window; a cut list gives no ratio.
    const FileWindow fileList = readWindow(ctx, h.le32(cabFilesOffset), windowMax);
    uint64_t original = 0;
    size_t at = 0, seen = 0;
    for (; seen < files && fileList.holds(at, cabFileHeader + 1); ++seen) {
        original += fileList.le32(at);
        at += cabFileHeader + fileList.text(at + cabFileHeader, cabFileNameMax).size() + 1;
    }
    setArchiveEntry(ctx.entry, "CAB ", files, seen == files ? original : 0, h.le32(cabCabinetSize), cabMethods[highest]);
}

void analyseSevenZip(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, sevenZipSignature)) return;
    const uint64_t nextOffset = h.le64(sevenZipNextOffset), nextSize = h.le64(sevenZipNextSize);
    const uint64_t size = ctx.fileSize();
    SevenZipFacts f;
    std::string method;
    if (nextOffset < size && nextSize <= size - nextOffset && size - nextOffset - nextSize >= sevenZipStartHeader) {
        const FileWindow header = readWindow(ctx, sevenZipStartHeader + nextOffset, static_cast<size_t>(nextSize));
        SevenZipReader r{header};
        const uint64_t first = r.number();
        if (first == szHeader) {
            for (uint64_t id = r.number(); id != szEnd && r.ok; id = r.number()) {
                if (id == szMainStreams) sevenZipStreams(r, f);
                else if (id == szFilesInfo) sevenZipFiles(r, f);
                else r.ok = false;  // archive properties and additional streams are not written by today's tools
            }
            method = f.coders.empty() ? std::string(storedMethod) : joined(f.coders);
        } else if (first == szEncodedHeader) {
            // The header is itself packed: only its coders can be named without unpacking it.
            SevenZipFacts packedHeader;
            sevenZipStreams(r, packedHeader);
            method = joined(packedHeader.coders) + " packed header";
        }
    }
    setArchiveEntry(ctx.entry, "7Z  ", f.files, f.original, f.packed, method);
}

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

void analyseTar(AnalysisContext& ctx) {
    FileWindow w = readWindow(ctx, 0, tarBlock);
    if (!entryUnclaimed(ctx) || !tarChecksumValid(w)) return;
    const bool gnu = w.matches(tarMagic, "ustar  \0"sv);
    std::string format = gnu ? "GNU" : w.matches(tarMagic, "ustar\0"sv) ? "ustar" : "v7";
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0, members = 0, total = 0;
    bool paxSizeSet = false;
    uint64_t nextSize = 0;
    while (members < tarMembersMax && tarChecksumValid(w)) {
        const char type = static_cast<char>(w.u8(tarType));
        uint64_t dataSize = tarNumber(w, tarSize, 12);
        if (paxSizeSet && type != 'x' && type != 'g') dataSize = nextSize;
        const uint64_t dataAt = position + tarBlock;
        if (type == 'x' || type == 'g') {
            if (format == "ustar") format = "pax";
            if (type == 'x') paxSizeSet = paxSize(ctx, dataAt, dataSize, nextSize);
        } else {
            paxSizeSet = false;
            // Long names ('L', 'K') and volume labels ('V') are not members.
            if (type != 'L' && type != 'K' && type != 'V') ++members;
            if (type == '0' || type == '\0' || type == '7' || type == 'S') total += dataSize;
        }
        // Links, folders and devices carry no data whatever their size field says.
        const bool hasData = type != '1' && type != '2' && type != '3' && type != '4' && type != '5' && type != '6';
        const uint64_t blocks = hasData ? (dataSize + tarBlock - 1) / tarBlock : 0;
        if (blocks > (size - dataAt) / tarBlock) break;  // data beyond the file's end
        position = dataAt + blocks * tarBlock;
        w = readWindow(ctx, position, tarBlock);
        if (w.size() < tarBlock || allZero(w)) break;  // the end of the archive
    }
    const bool boundReached = members >= tarMembersMax && tarChecksumValid(w);
    setArchiveEntry(ctx.entry, "TAR ", members, 0, 0, sizeWithBound(format, total, boundReached));
}

void analyseCpio(AnalysisContext& ctx) {
    FileWindow w = readWindow(ctx, 0, 128);
    if (!entryUnclaimed(ctx)) return;
    enum class Layout { newc, crc, odc, binary, swappedBinary } layout;
    if (w.matches(0, "070701")) layout = Layout::newc;
    else if (w.matches(0, "070702")) layout = Layout::crc;
    else if (w.matches(0, "070707")) layout = Layout::odc;
    else if (w.le16(0) == 070707) layout = Layout::binary;
    else if (w.be16(0) == 070707) layout = Layout::swappedBinary;
    else return;
    static const char* const names[] = {"newc", "crc", "odc", "bin", "bin BE"};
    const uint64_t size = ctx.fileSize();
    uint64_t position = 0, members = 0, total = 0;
    bool ended = false;
    while (members < cpioMembersMax) {
        uint64_t nameSize = 0, dataSize = 0, headerSize = 0, align = 1;
        if (layout == Layout::newc || layout == Layout::crc) {
            if (!w.matches(0, "07070")) break;
            headerSize = 110, align = 4;
            dataSize = parseNumber(w, 54, 8, 16);
            nameSize = parseNumber(w, 94, 8, 16);
        } else if (layout == Layout::odc) {
            if (!w.matches(0, "070707")) break;
            headerSize = 76;
            nameSize = parseNumber(w, 59, 6, 8);
            dataSize = parseNumber(w, 65, 11, 8);
        } else {
            const bool big = layout == Layout::swappedBinary;
            auto word = [&](size_t at) { return big ? w.be16(at) : w.le16(at); };
            if (word(0) != 070707) break;
            headerSize = 26, align = 2;
            nameSize = word(20);
            dataSize = static_cast<uint64_t>(word(22)) << 16 | word(24);
        }
        if (nameSize == 0 || nameSize > cpioNameMax) break;
        const FileWindow name = readWindow(ctx, position + headerSize, static_cast<size_t>(nameSize));
        if (name.matches(0, cpioTrailer)) {
            ended = true;
            break;
        }
        ++members;
        total += dataSize;
        const uint64_t dataAt = (position + headerSize + nameSize + align - 1) / align * align;
        if (dataAt > size || dataSize > size - dataAt) break;
        position = (dataAt + dataSize + align - 1) / align * align;
        w = readWindow(ctx, position, 128);
    }
    setArchiveEntry(ctx.entry, "CPIO", members, 0, 0,
                    sizeWithBound(names[static_cast<int>(layout)], total, !ended && members >= cpioMembersMax));
}

void analyseAr(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx) || !headerWindow(ctx).matches(0, arSignature)) return;
    const uint64_t size = ctx.fileSize();
    uint64_t position = arSignature.size(), members = 0, total = 0;
    bool debian = false;
    std::string dataMember;
    while (members < arMembersMax && position < size) {
        const FileWindow w = readWindow(ctx, position, arHeaderSize);
        if (!w.matches(58, "`\n")) break;
        const std::string name = collapseBlanks(w.slice(0, 16));
        const uint64_t memberSize = parseNumber(w, arSizeField, 10, 10);
        // The symbol table and the long-name table are the archive's own, not members.
        if (name != "/" && name != "//" && name.rfind("__.SYMDEF", 0) != 0) {
            if (members == 0 && name == "debian-binary") debian = true;
            if (name.rfind("data.tar", 0) == 0) dataMember = name;
            ++members;
            total += memberSize;
        }
        const uint64_t next = position + arHeaderSize + memberSize + (memberSize & 1);
        if (next <= position) break;
        position = next;
    }
    if (!dataMember.empty() && dataMember.back() == '/') dataMember.pop_back();  // GNU ar ends short names in "/"
    if (debian) setArchiveEntry(ctx.entry, "DEB ", members, 0, 0, dataMember);
    else setArchiveEntry(ctx.entry, "AR  ", members, total, total, std::string(storedMethod));
}

void analyseJavaArchive(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx) || !headerWindow(ctx).matches(0, "PK\x03\x04")) return;
    const ZipKind kind = zipKindOf(ctx, zipCentralDirectory(ctx));
    if (kind != ZipKind::jar && kind != ZipKind::apk) return;
    // The ZIP analyser counts from the header it finds in the buffer; only the tag tells the kind.
    ctx.readAt(0, 0, headerReadSize);
    analyseZip(ctx);
    if (ctx.entry.kind == kindArchive) setTypeTag(ctx.entry, kind == ZipKind::apk ? "APK " : "JAR ");
}
