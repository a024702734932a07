// Commodore 64 tape (T64) and disk (D64) images: the name and the files of
// the directory.
#include <bitset>
#include <string>

#include "analysis/frame/analysers.h"

namespace {

constexpr size_t methodNameWidth = 10;  // the method column, which shows the tape's or disk's name

constexpr size_t t64Used = 36;      // word: directory entries in use
constexpr size_t t64Maximum = 34;   // word: directory entries
constexpr size_t t64Name = 40;      // the tape's name
constexpr size_t t64NameLength = 40;

}  // namespace

void analyseT64(AnalysisContext& ctx) {
    if (!ctx.matches(0, "C64")) return;
    FileEntry& e = ctx.entry;
    e.kind = kindArchive;
    setTypeTag(e, "T64 ");
    e.ratio = 0;
    e.fileCount = ctx.le16(t64Used) != 0 ? ctx.le16(t64Used) : ctx.le16(t64Maximum);
    std::string name = ctx.cleanDescription(ctx.slice(t64Name, t64NameLength));
    name.resize(methodNameWidth, ' ');
    setMethod(e, name);
}

namespace {

struct D64Size {
    uint64_t size;
    char variant;  // fourth character of the tag
};
// 35 tracks, 35 with error bytes, 40 tracks, 40 with error bytes.
constexpr D64Size d64Sizes[] = {{174848, ' '}, {175531, 'E'}, {196608, '+'}, {197376, 'e'}};

constexpr uint64_t d64DirectoryTrack = 91392;  // track 18, sector 0: the block availability map
constexpr uint8_t d64TrackNumber = 18;
constexpr size_t d64DiskName = 144;
constexpr uint8_t d64NameEnd = 0xA0;           // shifted blank pads the disk name
constexpr size_t d64EntriesPerSector = 8;
constexpr size_t d64EntrySize = 32;
constexpr uint8_t d64FileClosed = 0x80;        // bit 7 of an entry's type byte

}  // namespace

void analyseD64(AnalysisContext& ctx) {
    const uint64_t size = ctx.fileSize();
    char variant = 0;
    for (const D64Size& known : d64Sizes)
        if (known.size == size) variant = known.variant;
    if (variant == 0) return;
    ctx.seek(d64DirectoryTrack);
    ctx.readIntoBuffer(0, headerReadSize);
    if (ctx.u8(0) != d64TrackNumber || ctx.u8(1) != 1 || ctx.u8(2) != 0x41) return;

    FileEntry& e = ctx.entry;
    e.kind = kindArchive;
    setTypeTag(e, std::string("D64") + variant);
    e.ratio = 0;
    std::string name(methodNameWidth, ' ');
    for (size_t k = 0; k < methodNameWidth && ctx.u8(d64DiskName + k) != d64NameEnd; ++k)
        name[k] = static_cast<char>(ctx.u8(d64DiskName + k));
    setMethod(e, name);

    // A chain that comes back to a sector already read (the map in sector 0 included) ends there.
    std::bitset<256> read;
    read.set(0);
    uint16_t count = 0;
    uint8_t track = d64TrackNumber, sector = 1;
    while (track == d64TrackNumber && !read.test(sector)) {
        read.set(sector);
        ctx.seek(d64DirectoryTrack + 256u * sector);
        ctx.readIntoBuffer(0, headerReadSize);
        track = ctx.u8(0);
        sector = ctx.u8(1);
        for (size_t j = 0; j < d64EntriesPerSector; ++j)
            if (ctx.u8(d64EntrySize * j + 2) & d64FileClosed) ++count;
    }
    e.fileCount = count;
}
