// Archives whose members each follow a header of their own, walked in a chain:
// ARJ, ARC and PAK, ZIP, LZH, ZOO, SQZ and RAR before version 5. Each shows
// its member count, compression ratio and method.
#include <cstdint>
#include <string>

#include "analysis/archives/zip_archive.h"
#include "analysis/containers/zip_directory.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

// Method names of ARC (0-11), ZIP (12-23) and ZOO (24-27), ten characters each.
const char* const MethodNameTable[28] = {
    "EOF-Tag   ", "Stored old", "Stored    ", "Packed    ", "Squeezed  ", "crunched o", "crunched  ",
    "crunched S", "Crunched  ", "Squashed  ", "Crushed   ", "Distilled ", "Stored    ", "Shrinked  ",
    "Reduced 1x", "Reduced 2x", "Reduced 3x", "Reduced 4x", "Imploded  ", "Token     ", "Deflated  ",
    "Method 09 ", "Method 10 ", "Method 11 ", "Stored    ", "ZOO Norm. ", "ZOO High  ", "Reserved  ",
};

struct MethodSlice {
    size_t first;
    uint16_t last;  // highest method number the slice names
};
constexpr MethodSlice arcMethods{0, 11};
constexpr MethodSlice zipMethods{12, 11};
constexpr MethodSlice zooMethods{24, 3};

constexpr size_t methodNameWidth = 10;

// ZIP methods of later writers, beyond the table's slice.
const struct {
    uint16_t number;
    const char* name;
} laterZipMethods[] = {
    {12, "BZip2     "}, {14, "LZMA      "}, {20, "Zstd      "}, {93, "Zstd      "},
    {95, "XZ        "}, {96, "JPEG      "}, {97, "WavPack   "}, {98, "PPMd      "},
};

std::string methodName(MethodSlice slice, uint16_t number) {
    if (number <= slice.last) return MethodNameTable[slice.first + number];
    if (slice.first == zipMethods.first)
        for (const auto& later : laterZipMethods)
            if (later.number == number) return later.name;
    // A number the table does not name shows as "Method NN " (four and five digits as "Meth.NNNNN").
    std::string digits = std::to_string(number);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    std::string name = number <= 999 ? "Method " + digits : "Meth." + std::string(5 - digits.size(), ' ') + digits;
    name.resize(methodNameWidth, ' ');
    return name;
}

// Member sizes are summed in 64 bits so that archives beyond 2 GiB keep a true ratio.
struct WalkTotals {
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
    uint32_t members = 0;
    uint16_t largestMethod = 0;
};

// One row of the member-walk table; every field reads the header in the buffer.
using Reader = const AnalysisContext&;
struct MemberFormat {
    uint64_t (*start)(Reader);                                // offset of the first header
    size_t block;                                             // bytes read for each header
    bool (*more)(Reader);                                     // the header is one to walk over
    uint64_t (*next)(AnalysisContext&, uint64_t position);    // offset of the header after this one
    bool (*counted)(Reader);                                  // the header is a member
    uint32_t (*uncompressed)(Reader);
    uint32_t (*compressed)(Reader);
    uint16_t (*method)(Reader);                               // null for formats without a method number
};

uint64_t startAtZero(Reader) { return 0; }

constexpr size_t arjBlock = 256;
constexpr size_t arjBasicSize = 2;          // word: size of the basic header, 0 at the end
constexpr size_t arjMethod = 9;
constexpr size_t arjFileType = 10;          // 0 binary, 1 text, 2 main header, 3 directory, 4 label
constexpr uint8_t arjMainHeader = 2;
constexpr uint16_t arjLargestHeader = 4096;  // larger basic headers are not ARJ's
constexpr uint16_t arjShortHeader = 244;    // longer ones reach past the first 256 bytes read
constexpr size_t longHeaderTail = 256;      // a long header continues at this buffer offset

uint64_t arjNext(AnalysisContext& ctx, uint64_t position) {
    const uint16_t h = ctx.le16(arjBasicSize);
    if (h > arjShortHeader) {
        ctx.seek(position + arjBlock);
        ctx.readIntoBuffer(longHeaderTail, h + 16u - arjBlock);  // bytes 0 .. h + 15 are now present
    }
    uint64_t next = position + h + 10;
    if (ctx.u8(arjFileType) != arjMainHeader) next += ctx.le32(16);
    const uint16_t extended = ctx.le16(h + 8u);
    if (extended != 0) next += extended + 4u;
    return next;
}

const MemberFormat arjFormat = {
    startAtZero,
    arjBlock,
    // A basic header above 4,096 bytes would not fit the buffer: the walk ends before it.
    [](Reader ctx) { return ctx.le16(arjBasicSize) != 0 && ctx.le16(arjBasicSize) <= arjLargestHeader; },
    arjNext,
    [](Reader ctx) { return ctx.u8(arjFileType) < arjMainHeader; },
    [](Reader ctx) { return ctx.le32(20); },
    [](Reader ctx) { return ctx.le32(16); },
    [](Reader ctx) { return static_cast<uint16_t>(ctx.u8(arjMethod)); },
};

// ARJ methods: 0 stores, 1 to 3 compress from most to fastest, 4 is the fastest.
std::string arjMethodName(uint16_t method) { return method == 0 ? "Stored    " : "Method " + std::to_string(method) + "  "; }

constexpr uint8_t arcMark = 0x1A;
constexpr uint8_t pakMethod = 11;

const MemberFormat arcFormat = {
    startAtZero,
    64,
    [](Reader ctx) { return ctx.u8(0) == arcMark && ctx.u8(1) != 0; },
    [](AnalysisContext& ctx, uint64_t position) { return position + ctx.le32(15) + 29; },
    [](Reader) { return true; },
    [](Reader ctx) { return ctx.le32(25); },
    [](Reader ctx) { return ctx.le32(15); },
    [](Reader ctx) { return static_cast<uint16_t>(ctx.u8(1)); },
};

constexpr uint16_t zipLocalHeader = 0x0403;

const MemberFormat zipFormat = {
    startAtZero,
    64,
    [](Reader ctx) { return ctx.le16(2) == zipLocalHeader; },
    [](AnalysisContext& ctx, uint64_t position) {
        return position + ctx.le32(18) + ctx.le16(26) + ctx.le16(28) + 30;
    },
    [](Reader) { return true; },
    [](Reader ctx) { return ctx.le32(22); },
    [](Reader ctx) { return ctx.le32(18); },
    [](Reader ctx) { return ctx.le16(8); },
};

// LHA headers of levels 0 and 1 start with their size less 2 in a byte;
// level 2 (the level byte at 20) starts with its whole size in a word.
constexpr size_t lzhLevel = 20;
constexpr uint8_t lzhLevel2 = 2;

// The method id "-lh5-" at offset 2: its digit plus one, so that 0 stays "none"
// (folders are "-lhd-", other archivers' ids such as "-lzs-" are not named).
constexpr size_t lzhMethodId = 2;
uint16_t lzhMethod(Reader ctx) {
    const uint8_t digit = ctx.u8(lzhMethodId + 3);
    if (!ctx.matches(lzhMethodId, "-lh") || ctx.u8(lzhMethodId + 4) != '-' || digit < '0' || digit > '9') return 0;
    return static_cast<uint16_t>(digit - '0' + 1);
}

std::string lzhMethodName(uint16_t method) {
    if (method == 0) return "";
    std::string name = "-lh" + std::to_string(method - 1) + "-";
    name.resize(methodNameWidth, ' ');
    return name;
}

uint64_t lzhNext(AnalysisContext& ctx, uint64_t position) {
    if (ctx.u8(lzhLevel) == lzhLevel2) return position + ctx.le16(0) + ctx.le32(7);
    return position + ctx.u8(0) + ctx.le32(7) + 2;
}

const MemberFormat lzhFormat = {
    startAtZero,
    64,
    [](Reader ctx) { return ctx.u8(0) != 0; },
    lzhNext,
    [](Reader) { return true; },
    [](Reader ctx) { return ctx.le32(11); },
    [](Reader ctx) { return ctx.le32(7); },
    lzhMethod,
};

constexpr size_t zooStartField = 24;

const MemberFormat zooFormat = {
    // Only the low byte of the start field counts.
    [](Reader ctx) { return static_cast<uint64_t>(ctx.u8(zooStartField)); },
    64,
    [](Reader ctx) { return ctx.u8(5) != 0 || ctx.le32(20) != 0; },
    [](AnalysisContext& ctx, uint64_t) { return static_cast<uint64_t>(ctx.le32(6)); },
    [](Reader) { return true; },
    [](Reader ctx) { return ctx.le32(20); },
    [](Reader ctx) { return ctx.le32(24); },
    [](Reader ctx) { return static_cast<uint16_t>(ctx.u8(5)); },
};

constexpr uint8_t sqzMemberHeader = 18;  // smaller type bytes mark comments and other blocks
constexpr uint8_t sqzComment = 1;

uint64_t sqzNext(AnalysisContext& ctx, uint64_t position) {
    const uint8_t type = ctx.u8(0);
    if (type >= sqzMemberHeader) return position + ctx.le32(3) + type + 2;
    if (type == sqzComment) return position + ctx.le16(3) + 10;
    return position + ctx.le16(1) + 3;
}

const MemberFormat sqzFormat = {
    [](Reader) { return uint64_t{8}; },
    64,
    [](Reader ctx) { return ctx.u8(0) != 0; },
    sqzNext,
    [](Reader ctx) { return ctx.u8(0) >= sqzMemberHeader; },
    [](Reader ctx) { return ctx.le32(7); },
    [](Reader ctx) { return ctx.le32(3); },
    nullptr,
};

// The RAR walks go on while the position lies inside the file, which memberWalk tests for every format.
bool insideFile(Reader) { return true; }

constexpr uint8_t rarOldSkippedAttr = 0x18;  // directory and volume label members

const MemberFormat rarOldFormat = {
    [](Reader ctx) { return static_cast<uint64_t>(ctx.le16(4)); },
    64,
    insideFile,
    [](AnalysisContext& ctx, uint64_t position) { return position + ctx.le32(0) + ctx.le16(10); },
    [](Reader ctx) { return (ctx.u8(16) & rarOldSkippedAttr) == 0; },
    [](Reader ctx) { return ctx.le32(4); },
    [](Reader ctx) { return ctx.le32(0); },
    nullptr,
};

constexpr uint8_t rarFileBlock = 0x74;
constexpr uint16_t rarAddedSize = 0x8000;  // flag: a 32-bit data size follows the header

const MemberFormat rarNewFormat = {
    [](Reader ctx) { return static_cast<uint64_t>(ctx.le16(5)); },
    64,
    insideFile,
    [](AnalysisContext& ctx, uint64_t position) {
        uint64_t next = position + ctx.le16(5);
        if (ctx.le16(3) & rarAddedSize) next += ctx.le32(7);
        return next;
    },
    [](Reader ctx) { return ctx.u8(2) == rarFileBlock; },
    [](Reader ctx) { return ctx.le32(11); },
    [](Reader ctx) { return ctx.le32(7); },
    nullptr,
};

// The most member headers a walk reads: as many as a member count holds.
constexpr uint32_t maxMemberHeaders = 65535;

// Follows the member headers from the format's start to the end of the list,
// of the file, or of the headers a walk may read.
WalkTotals memberWalk(AnalysisContext& ctx, const MemberFormat& format) {
    WalkTotals totals;
    const uint64_t size = ctx.fileSize();
    uint64_t position = format.start(ctx);
    if (position >= size) return totals;
    if (position != 0) {
        ctx.seek(position);
        ctx.readIntoBuffer(0, format.block);
    }
    for (uint32_t headers = 0; headers < maxMemberHeaders && format.more(ctx); ++headers) {
        const uint64_t next = format.next(ctx, position);
        if (format.counted(ctx)) {
            totals.uncompressed += format.uncompressed(ctx);
            totals.compressed += format.compressed(ctx);
            ++totals.members;
            const uint16_t method = format.method ? format.method(ctx) : 0;
            if (method > totals.largestMethod) totals.largestMethod = method;
        }
        // A header that does not move forward (a ZOO link back included) would repeat: the walk ends.
        if (next <= position || next >= size) break;
        position = next;
        ctx.seek(position);
        ctx.readIntoBuffer(0, format.block);
    }
    return totals;
}

void setArchive(AnalysisContext& ctx, const char* tag, const WalkTotals& totals, const std::string& method) {
    FileEntry& e = ctx.entry;
    e.kind = kindArchive;
    setTypeTag(e, tag);
    e.fileCount = totals.members;
    e.ratio = percentSaved(totals.uncompressed, totals.compressed);
    setMethod(e, method);
}

}  // namespace

void analyseArj(AnalysisContext& ctx) {
    if (ctx.le16(0) != 0xEA60) return;
    const WalkTotals totals = memberWalk(ctx, arjFormat);
    setArchive(ctx, "ARJ ", totals, totals.members > 0 ? arjMethodName(totals.largestMethod) : "");
}

void analyseArc(AnalysisContext& ctx) {
    if (ctx.u8(0) != arcMark) return;
    const WalkTotals totals = memberWalk(ctx, arcFormat);
    // PAK's method 11 (Distilled) in the header that ended the walk makes it PAK's; the end marker 1Ah 00h never does.
    setArchive(ctx, ctx.u8(1) == pakMethod ? "PAK " : "ARC ", totals, methodName(arcMethods, totals.largestMethod));
}

void setZipArchive(AnalysisContext& ctx, const char* tag, const ZipTotals& directory) {
    WalkTotals totals;
    totals.members = memberCount(directory.members);
    totals.compressed = directory.packed;
    totals.uncompressed = directory.original;
    totals.largestMethod = directory.largestMethod;
    std::string method = methodName(zipMethods, totals.largestMethod);
    // Encryption follows the method: the traditional cipher, or AES by its key length.
    static const char* const aesKeys[] = {"AES", "AES-128", "AES-192", "AES-256"};
    if (directory.aesStrength > 0 || directory.zipCrypto) {
        method.erase(method.find_last_not_of(' ') + 1);
        method += directory.aesStrength > 0 ? std::string(" ") + aesKeys[directory.aesStrength < 4 ? directory.aesStrength : 0]
                                            : std::string(" ZipCrypto");
    }
    setArchive(ctx, tag, totals, method);
    // Sizes of a directory read only in part give no ratio.
    if (!directory.complete) markUnknown(ctx.entry, factRatio);
    // A directory read only in part may hide an encrypted member.
    if (directory.aesStrength > 0 || directory.zipCrypto) ctx.entry.encryption = encryptionPresent;
    else if (directory.complete) ctx.entry.encryption = encryptionNone;
}

void analyseZip(AnalysisContext& ctx) {
    const uint8_t localHeader[] = {0x50, 0x4B, 0x03, 0x04};
    if (!ctx.bytesEqual(0, localHeader, 3)) return;
    // The central directory holds the true sizes even where the local headers carry none (a data
    // descriptor follows the data) or ZIP64 values; without one the local headers are walked.
    ZipTotals directory;
    if (zipDirectoryTotals(ctx, directory)) {
        setZipArchive(ctx, "ZIP ", directory);
        return;
    }
    ctx.readAt(0, 0, zipFormat.block);
    const WalkTotals totals = memberWalk(ctx, zipFormat);
    setArchive(ctx, "ZIP ", totals, methodName(zipMethods, totals.largestMethod));
}

void analyseLzh(AnalysisContext& ctx) {
    if (ctx.u8(3) != 'l' || ctx.u8(4) != 'h') return;
    const WalkTotals totals = memberWalk(ctx, lzhFormat);
    setArchive(ctx, "LZH ", totals, lzhMethodName(totals.largestMethod));
}

void analyseZoo(AnalysisContext& ctx) {
    if (ctx.u8(0) != 'Z' || ctx.u8(1) != 'O') return;
    const WalkTotals totals = memberWalk(ctx, zooFormat);
    setArchive(ctx, "ZOO ", totals, methodName(zooMethods, totals.largestMethod));
}

void analyseSqz(AnalysisContext& ctx) {
    if (ctx.u8(0) != 'H' || ctx.u8(1) != 'L') return;
    setArchive(ctx, "SQZ ", memberWalk(ctx, sqzFormat), "");
}

void analyseRar(AnalysisContext& ctx) {
    // RAR 5 ("Rar!", 1Ah, 07h, 01h) passes the test of the older layout too; its own analyser reads it.
    const uint8_t rar5Mark[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01};
    if (ctx.u8(0) != 'R' || ctx.bytesEqual(0, rar5Mark, 6)) return;
    if (ctx.u8(1) == 'E') setArchive(ctx, "RAR ", memberWalk(ctx, rarOldFormat), "");
    else if (ctx.u8(1) == 'a') setArchive(ctx, "RARn", memberWalk(ctx, rarNewFormat), "");
}
