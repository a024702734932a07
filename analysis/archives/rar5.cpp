// RAR 5 archives: the chain of base-128 headers, each file header giving its
// sizes, method and flags.
#include <string>
#include <string_view>

#include "analysis/archives/stored_method.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

using namespace std::string_view_literals;

namespace {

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
    bool complete = false;  // the walk reached the end header
    bool cut = false;       // the walk stopped at its bound of headers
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
    size_t blocks = 0;
    for (; blocks < rar5BlocksMax && position < size; ++blocks) {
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
        if (type == rar5End) {
            t.complete = true;
            break;
        }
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
    t.cut = blocks == rar5BlocksMax && position < size;
    return t;
}

}  // namespace

void analyseRar5(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, rar5Signature)) return;
    const Rar5Totals t = rar5Walk(ctx);
    std::string method = t.headersEncrypted ? "encrypted headers" : rar5Methods[t.highestMethod < 6 ? t.highestMethod : 5];
    if (t.files == 0 && !t.headersEncrypted) method = storedMethod;
    if (t.solid) method += " solid";
    if (t.encrypted) method += " encrypted";
    FileEntry& e = ctx.entry;
    setArchiveEntry(e, "RAR5", t.files, t.original, t.packed, method);
    // Encrypted headers hide the members and their sizes.
    if (t.headersEncrypted) markUnknown(e, factFileCount | factRatio);
    if (t.cut) markPartial(e, factFileCount);
    // Only a walk that read every header tells that no file is encrypted.
    if (t.encrypted || t.headersEncrypted) e.encryption = encryptionPresent;
    else if (t.complete) e.encryption = encryptionNone;
}
