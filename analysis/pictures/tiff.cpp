// TIFF: the first image file directory, in either byte order.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

constexpr size_t directoryReadSize = 1024;
constexpr size_t entrySize = 12;
constexpr size_t firstEntry = 2;  // after the entry count
// Entries that lie whole in the bytes read; later ones are not looked at.
constexpr int maxEntries = static_cast<int>((directoryReadSize - firstEntry) / entrySize);
constexpr size_t entryTag = 0, entryType = 2, entryValueCount = 4, entryValue = 8, entryValueSize = 4;

constexpr size_t valueAreaSize = 100;  // the values of a field read where it points

enum TiffTag : uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
};

// Field types as stored: the plain value in an Intel file, times 256 in a Motorola file.
enum TiffType : uint16_t {
    typeByte = 1,
    typeAscii = 2,
    typeShort = 3,
    typeLong = 4,
    typeRational = 5,
    typeByteBE = 0x100,
    typeAsciiBE = 0x200,
    typeShortBE = 0x300,
    typeLongBE = 0x400,
    typeRationalBE = 0x500,
};

// The byte order of the file being walked and the value area of the entry
// last prepared: its own four bytes, or the first bytes where it points.
struct TiffState {
    bool bigEndian = false;
    FileWindow values;
    uint16_t type = 0;  // field type of the entry last prepared
};

size_t entryOffset(int i) { return firstEntry + entrySize * static_cast<size_t>(i - 1); }

// Writes a little-endian number into the buffer; offsets come from a bounded entry index.
void putLittleEndian(AnalysisContext& ctx, size_t offset, uint32_t value, size_t width) {
    for (size_t k = 0; k < width; ++k) ctx.putByte(offset + k, (value >> (8 * k)) & 0xFF);
}


// Numerator over denominator rounded half up; both unsigned, so the quotient
// always fits 32 bits. A zero denominator gives 0.
uint32_t rational(uint32_t numerator, uint32_t denominator) {
    if (denominator == 0) return 0;
    return static_cast<uint32_t>((2 * uint64_t{numerator} + denominator) / (2 * uint64_t{denominator}));
}

// Fills the value area for entry i; in a Motorola file it also rewrites the
// entry's tag and count in the buffer as little-endian numbers.
void prepareTiffEntry(AnalysisContext& ctx, TiffState& tiff, int i) {
    const size_t at = entryOffset(i);
    if (tiff.bigEndian) {
        putLittleEndian(ctx, at + entryValueCount, swapLong(ctx.le32(at + entryValueCount)), 4);
        putLittleEndian(ctx, at + entryTag, ctx.be16(at + entryTag), 2);
    }
    tiff.type = ctx.le16(at + entryType);
    const int32_t count = static_cast<int32_t>(ctx.le32(at + entryValueCount));
    bool outside;
    switch (tiff.type) {
        case typeByte: case typeByteBE: case typeAscii: case typeAsciiBE: outside = count > 4; break;
        case typeShort: case typeShortBE: outside = count > 2; break;
        case typeLong: case typeLongBE: outside = count > 1; break;
        case typeRational: case typeRationalBE: outside = true; break;
        default: outside = false; break;
    }
    if (!outside) {
        const std::string_view inside = ctx.heldBytes(at + entryValue, entryValueSize);
        tiff.values = FileWindow::copyOf(0, std::span(reinterpret_cast<const uint8_t*>(inside.data()), inside.size()));
        return;
    }
    const uint32_t stored = ctx.le32(at + entryValue);
    tiff.values = readWindow(ctx, tiff.bigEndian ? swapLong(stored) : stored, valueAreaSize);
}

// Value j (from 0) of the entry last prepared, by its field type.
uint32_t tiffValue(const TiffState& tiff, size_t j) {
    const FileWindow& v = tiff.values;  // bytes past what it holds read as zero
    switch (tiff.type) {
        case typeShort: return v.le16(2 * j);
        case typeLong: return v.le32(4 * j);
        case typeRational: return rational(v.le32(8 * j), v.le32(8 * j + 4));
        case typeShortBE: return v.be16(2 * j);
        case typeLongBE: return v.be32(4 * j);
        case typeRationalBE: return rational(v.be32(8 * j), v.be32(8 * j + 4));
        default: return v.u8(j);
    }
}

// Each scheme shows the name the listing gives its coding method in every
// format: Deflate is PNG's LZ7, PackBits is ILBM's byte run (BRL).
const char* compressionName(uint32_t scheme) {
    switch (scheme) {
        case 1: return "   ";  // no compression: blank, as for every other format
        case 2: return "Huf";
        case 3: return "Fx3";
        case 4: return "Fx4";
        case 5: return "LZW";
        case 6: return "DCT";      // the first, old-style JPEG
        case 7: return "DCT";      // JPEG as TIFF 6.0 revised it
        case 8: return "LZ7";      // Deflate, as Adobe registered it
        case 32946: return "LZ7";  // Deflate, the older number
        case 32773: return "BRL";  // PackBits
        default: return nullptr;
    }
}

// BigTIFF: the same tags in 64-bit fields. After "II" or "MM" stand 43, the
// offset size 8, a reserved 0 and the 64-bit offset of the first directory,
// whose entries hold a tag, a type, a 64-bit count and 8 bytes of value.
constexpr uint16_t bigTiffVersion = 43;
constexpr size_t bigFirstDirectoryAt = 8;
constexpr size_t bigEntrySize = 20, bigFirstEntry = 8;
constexpr size_t bigEntryType = 2, bigEntryCount = 4, bigEntryValue = 12;
constexpr uint16_t bigTypeShort = 3, bigTypeLong = 4, bigTypeLong8 = 16;
constexpr uint64_t bigEntriesMax = 512;
constexpr uint64_t bigSamplesMax = 16;

struct BigTiff {
    AnalysisContext& ctx;
    bool bigEndian;
    uint16_t u16(const FileWindow& w, size_t at) const { return bigEndian ? w.be16(at) : w.le16(at); }
    uint64_t u64(const FileWindow& w, size_t at) const { return bigEndian ? w.be64(at) : w.le64(at); }
    uint64_t unsignedOf(const FileWindow& w, size_t at, uint16_t type) const {
        if (type == bigTypeShort) return u16(w, at);
        if (type == bigTypeLong) return bigEndian ? w.be32(at) : w.le32(at);
        return type == bigTypeLong8 ? u64(w, at) : 0;
    }
    // The sum of an entry's values (the bits of all samples), read from the
    // file when they do not fit the entry.
    uint64_t sum(const FileWindow& dir, size_t at) const {
        const uint16_t type = u16(dir, at + bigEntryType);
        const uint64_t count = std::min(u64(dir, at + bigEntryCount), bigSamplesMax);
        const size_t width = type == bigTypeShort ? 2 : type == bigTypeLong ? 4 : 8;
        FileWindow values = dir.part(at + bigEntryValue, 8);
        if (count * width > 8) values = readWindow(ctx, u64(dir, at + bigEntryValue), static_cast<size_t>(count * width));
        uint64_t total = 0;
        for (uint64_t k = 0; k < count; ++k) total += unsignedOf(values, static_cast<size_t>(k * width), type);
        return total;
    }
};

void analyseBigTiff(AnalysisContext& ctx, bool bigEndian) {
    FileEntry& e = ctx.entry;
    setTypeTag(e, bigEndian ? "BTIM" : "BTIF");
    const BigTiff tiff{ctx, bigEndian};
    const FileWindow head = headerWindow(ctx);
    const uint64_t directory = tiff.u64(head, bigFirstDirectoryAt);
    const FileWindow count = readWindow(ctx, directory, bigFirstEntry);
    const uint64_t entries = std::min(tiff.u64(count, 0), bigEntriesMax);
    const FileWindow dir = readWindow(ctx, directory + bigFirstEntry, static_cast<size_t>(entries * bigEntrySize));
    markUnknown(e, factWidth | factHeight);
    // Without the tag a sample has one bit.
    ctx.setColoursFromBits(1);
    for (size_t at = 0; dir.holds(at, bigEntrySize); at += bigEntrySize) {
        const uint16_t type = tiff.u16(dir, at + bigEntryType);
        const uint64_t value = tiff.unsignedOf(dir, at + bigEntryValue, type);
        switch (tiff.u16(dir, at)) {
            case tagImageWidth:
                e.width = static_cast<uint16_t>(std::min<uint64_t>(value, UINT16_MAX));
                e.unknownFacts &= static_cast<uint16_t>(~factWidth);
                break;
            case tagImageLength:
                e.height = static_cast<uint16_t>(std::min<uint64_t>(value, UINT16_MAX));
                e.unknownFacts &= static_cast<uint16_t>(~factHeight);
                break;
            case tagBitsPerSample: ctx.setColoursFromBits(static_cast<uint32_t>(tiff.sum(dir, at))); break;
            case tagCompression:
                if (const char* name = compressionName(static_cast<uint32_t>(value))) setCompression(e, name);
                break;
            default: break;
        }
    }
}

}  // namespace

void analyseTiff(AnalysisContext& ctx) {
    // The byte order twice, then the number 42 in that order.
    const uint8_t intelSignature[] = {'I', 'I', 42, 0};
    const uint8_t motorolaSignature[] = {'M', 'M', 0, 42};
    const uint8_t intelBig[] = {'I', 'I', 43, 0, 8, 0, 0, 0};
    const uint8_t motorolaBig[] = {'M', 'M', 0, 43, 0, 8, 0, 0};
    if (!ctx.bytesEqual(0, intelSignature, 3) && !ctx.bytesEqual(0, motorolaSignature, 3) &&
        !ctx.bytesEqual(0, intelBig, 7) && !ctx.bytesEqual(0, motorolaBig, 7))
        return;
    const uint8_t order = ctx.u8(0);
    ctx.initImageEntry();
    if ((order == 'M' ? ctx.be16(2) : ctx.le16(2)) == bigTiffVersion) {
        analyseBigTiff(ctx, order == 'M');
        return;
    }
    FileEntry& e = ctx.entry;
    setTypeTag(e, "TIFF");
    e.width = e.height = e.colours = 0;
    TiffState tiff;
    tiff.bigEndian = order == 'M';
    // Only the low 24 bits of the directory offset are taken.
    uint32_t directory;
    if (tiff.bigEndian) {
        setTypeTag(e, "TIFM");
        directory = uint32_t{ctx.u8(5)} << 16 | ctx.be16(6);
    } else {
        directory = ctx.le16(4) | uint32_t{ctx.u8(6)} << 16;
    }
    ctx.seek(directory);
    ctx.readIntoBuffer(0, directoryReadSize);
    e.colourCount = 0;

    // Width and height until their tags are found; without the tag a sample has one bit.
    markUnknown(e, factWidth | factHeight);
    ctx.setColoursFromBits(1);
    const int count = static_cast<int16_t>(tiff.bigEndian ? ctx.be16(0) : ctx.le16(0));
    if (count < 1) return;
    for (int i = 1; i <= count && i <= maxEntries; ++i) {
        prepareTiffEntry(ctx, tiff, i);
        const size_t at = entryOffset(i);
        switch (ctx.le16(at + entryTag)) {
            case tagImageWidth:
                e.width = static_cast<uint16_t>(tiffValue(tiff, 0));
                e.unknownFacts &= static_cast<uint16_t>(~factWidth);
                break;
            case tagImageLength:
                e.height = static_cast<uint16_t>(tiffValue(tiff, 0));
                e.unknownFacts &= static_cast<uint16_t>(~factHeight);
                break;
            case tagBitsPerSample: {
                const int samples = static_cast<int16_t>(ctx.le16(at + entryValueCount));
                uint16_t bits = 0;
                for (int j = 0; j < samples; ++j) bits = static_cast<uint16_t>(bits + tiffValue(tiff, j));
                ctx.setColoursFromBits(bits);
                break;
            }
            case tagCompression:
                if (const char* name = compressionName(tiffValue(tiff, 0))) setCompression(e, name);
                break;
            default: break;
        }
    }
}
