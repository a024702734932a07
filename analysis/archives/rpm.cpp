// RPM packages: a lead, a signature header and the main header, both lists
// of tagged values, then the packed cpio payload.
#include <algorithm>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

constexpr std::string_view rpmLeadMagic = "\xED\xAB\xEE\xDB";
constexpr std::string_view rpmHeaderMagic = "\x8E\xAD\xE8\x01";
constexpr size_t rpmLeadSize = 96;
constexpr size_t rpmHeaderIntro = 16;   // magic, four reserved bytes, entry count, data size
constexpr size_t rpmEntrySize = 16;     // tag, type, offset, count
constexpr uint32_t rpmEntriesMax = 4096;  // an index of 64 KiB; packages hold some hundred tags

enum RpmTag : uint32_t {
    sigPayloadSize = 1007,       // the unpacked payload's size
    sigLongArchiveSize = 271,
    tagName = 1000, tagVersion = 1001, tagRelease = 1002, tagArch = 1022,
    tagOldFileNames = 1027, tagBaseNames = 1117, tagPayloadCompressor = 1125,
};
enum RpmType : uint32_t { typeInt32 = 4, typeInt64 = 5, typeString = 6 };

// One header structure: its index of entries, and where their data lies;
// a value is read from the data when it is asked for, so a header of any size
// (a package of many files has one of megabytes) costs a few small reads.
struct RpmHeader {
    FileWindow index;
    uint32_t entries = 0, dataSize = 0;
    uint64_t dataAt = 0;
    uint64_t end = 0;  // file offset past the header's data

    // The entry of a tag: its type, data offset and count; false when absent.
    bool find(uint32_t tag, uint32_t& type, uint32_t& offset, uint32_t& count) const {
        for (uint32_t k = 0; k < entries; ++k) {
            const size_t at = size_t{k} * rpmEntrySize;
            if (index.be32(at) != tag) continue;
            type = index.be32(at + 4), offset = index.be32(at + 8), count = index.be32(at + 12);
            return offset < dataSize;
        }
        return false;
    }
    FileWindow value(AnalysisContext& ctx, uint32_t offset, size_t length) const {
        return readWindow(ctx, dataAt + offset, std::min<size_t>(length, dataSize - offset));
    }
    std::string text(AnalysisContext& ctx, uint32_t tag) const {
        uint32_t type = 0, offset = 0, count = 0;
        return find(tag, type, offset, count) && type == typeString ? value(ctx, offset, methodMax).text(0, methodMax) : std::string();
    }
    bool number(AnalysisContext& ctx, uint32_t tag, uint64_t& result) const {
        uint32_t type = 0, offset = 0, count = 0;
        if (!find(tag, type, offset, count) || count == 0) return false;
        const FileWindow w = value(ctx, offset, 8);
        if (type == typeInt32 && w.holds(0, 4)) result = w.be32(0);
        else if (type == typeInt64 && w.holds(0, 8)) result = w.be64(0);
        else return false;
        return true;
    }
    uint32_t count(uint32_t tag) const {
        uint32_t type = 0, offset = 0, n = 0;
        return find(tag, type, offset, n) ? n : 0;
    }
};

bool readHeader(AnalysisContext& ctx, uint64_t at, RpmHeader& h) {
    const FileWindow intro = readWindow(ctx, at, rpmHeaderIntro);
    if (!intro.matches(0, rpmHeaderMagic)) return false;
    h.entries = intro.be32(8);
    h.dataSize = intro.be32(12);
    if (h.entries > rpmEntriesMax) return false;
    const size_t indexSize = size_t{h.entries} * rpmEntrySize;
    h.index = readWindow(ctx, at + rpmHeaderIntro, indexSize);
    h.dataAt = at + rpmHeaderIntro + indexSize;
    h.end = h.dataAt + h.dataSize;
    return h.index.size() == indexSize && h.end <= ctx.fileSize();
}

}  // namespace

void analyseRpm(AnalysisContext& ctx) {
    const FileWindow lead = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !lead.matches(0, rpmLeadMagic)) return;
    RpmHeader signature, header;
    if (!readHeader(ctx, rpmLeadSize, signature)) return;
    // The main header starts on the next multiple of eight after the signature.
    if (!readHeader(ctx, (signature.end + 7) / 8 * 8, header)) return;
    std::string method = header.text(ctx, tagName) + " " + header.text(ctx, tagVersion) + "-" + header.text(ctx, tagRelease);
    if (const std::string arch = header.text(ctx, tagArch); !arch.empty()) method += " " + arch;
    const uint32_t files = header.count(tagBaseNames) ? header.count(tagBaseNames) : header.count(tagOldFileNames);
    uint64_t unpacked = 0;
    const bool sized = signature.number(ctx, sigLongArchiveSize, unpacked) || signature.number(ctx, sigPayloadSize, unpacked);
    const uint64_t size = ctx.fileSize();
    const uint64_t packed = size > header.end ? size - header.end : 0;
    setArchiveEntry(ctx.entry, "RPM ", files, unpacked, packed, method);
    if (!sized) markUnknown(ctx.entry, factRatio);
}
