// Disk images: ISO 9660 CD images, FAT floppy and hard-disk images, and
// Amiga floppy images. The label goes into the method column; the member
// count is that of the root directory where the image keeps it at a known place.
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

// --- ISO 9660 ------------------------------------------------------------------

constexpr uint64_t isoSector = 2048;
constexpr uint64_t isoFirstDescriptor = 16;  // sectors 0-15 are the system area
constexpr size_t isoDescriptorsMax = 32;
constexpr size_t isoDescriptorsRead = 4;
constexpr uint8_t isoPrimary = 1;
constexpr uint8_t isoSupplementary = 2;
constexpr uint8_t isoTerminator = 255;
constexpr size_t isoVolumeId = 40;
constexpr size_t isoVolumeIdLength = 32;
constexpr size_t isoEscapes = 88;           // Joliet: "%/@", "%/C" or "%/E"
constexpr size_t isoBlockSize = 128;
constexpr size_t isoRootRecord = 156;
constexpr size_t isoRecordExtent = 2;
constexpr size_t isoRecordLength = 10;
constexpr size_t isoRecordNameLength = 32;
constexpr size_t isoRootEntriesMax = 65535;
constexpr uint64_t isoDirectoryBytesMax = 1024 * 1024;  // of the root directory read

// The entries of a directory extent: records never cross a sector, a zero
// length byte pads to the next; the first two are the directory itself and
// its parent. The extent is read a window at a time (whole sectors), up to
// isoDirectoryBytesMax; partial is set when the directory goes on past the
// bytes read or the records counted.
uint64_t isoDirectoryEntries(AnalysisContext& ctx, uint64_t extent, uint64_t blockSize, uint64_t length, bool& partial) {
    partial = false;
    if (blockSize == 0 || extent > ctx.fileSize() / blockSize) return 0;
    uint64_t records = 0, done = 0;
    bool broken = false;
    while (done < length && !broken) {
        if (done >= isoDirectoryBytesMax || records >= isoRootEntriesMax + 2) {
            partial = true;
            break;
        }
        const uint64_t left = length - done;
        const FileWindow dir = readWindow(ctx, extent * blockSize + done, left < windowMax ? static_cast<size_t>(left) : windowMax);
        if (dir.size() == 0) {
            partial = true;  // the file ends, or the reads do, before the directory
            break;
        }
        size_t at = 0;
        while (at < dir.size() && records < isoRootEntriesMax + 2) {
            const uint8_t recordLength = dir.u8(at);
            if (recordLength == 0) {
                at = static_cast<size_t>((at / isoSector + 1) * isoSector);
                continue;
            }
            if (recordLength <= isoRecordNameLength) {  // shorter than a record's fixed part: broken here
                broken = true;
                break;
            }
            ++records;
            at += recordLength;
        }
        done += dir.size();
    }
    return records >= 2 ? records - 2 : 0;
}

std::string trimmed(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// --- FAT -------------------------------------------------------------------------

constexpr size_t bootOem = 3;
constexpr size_t bootBytesPerSector = 11;
constexpr size_t bootSectorsPerCluster = 13;
constexpr size_t bootReserved = 14;
constexpr size_t bootFats = 16;
constexpr size_t bootRootEntries = 17;
constexpr size_t bootSectors16 = 19;
constexpr size_t bootMedia = 21;
constexpr size_t bootSectorsPerFat = 22;
constexpr size_t bootSectors32 = 32;
constexpr size_t bootSectorsPerFat32 = 36;
constexpr size_t bootRootCluster32 = 44;
constexpr size_t bootSignature = 510;
constexpr size_t ebpbSignature16 = 38, ebpbLabel16 = 43;
constexpr size_t ebpbSignature32 = 66, ebpbLabel32 = 71;
constexpr uint8_t ebpbMark = 0x29;
constexpr size_t labelLength = 11;
constexpr size_t directoryEntrySize = 32;
constexpr uint8_t entryDeleted = 0xE5;
constexpr uint8_t attrLongName = 0x0F;
constexpr uint8_t attrVolume = 0x08;

constexpr size_t mbrPartitions = 446;
constexpr size_t mbrPartitionSize = 16;
constexpr size_t partitionType = 4;
constexpr size_t partitionStart = 8;
constexpr uint8_t fatPartitionTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};

// Floppy formats by their size in bytes.
const struct {
    uint64_t bytes;
    const char* name;
} floppyFormats[] = {{163840, "160K"},  {184320, "180K"},  {327680, "320K"}, {368640, "360K"},
                     {737280, "720K"},  {1228800, "1.2M"}, {1474560, "1.44M"}, {1720320, "1.68M"},
                     {2949120, "2.88M"}};

bool powerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool isFatBootSector(const FileWindow& b) {
    const uint8_t jump = b.u8(0);
    const uint16_t bytesPerSector = b.le16(bootBytesPerSector);
    return (jump == 0xEB || jump == 0xE9) && b.u8(bootSignature) == 0x55 && b.u8(bootSignature + 1) == 0xAA &&
           bytesPerSector >= 512 && bytesPerSector <= 4096 && powerOfTwo(bytesPerSector) &&
           powerOfTwo(b.u8(bootSectorsPerCluster)) && b.le16(bootReserved) >= 1 && b.u8(bootFats) >= 1 &&
           b.u8(bootFats) <= 2 && (b.u8(bootMedia) == 0xF0 || b.u8(bootMedia) >= 0xF8);
}

struct FatFacts {
    uint64_t entries = 0;
    std::string label;  // of the root directory's volume entry, if any
};

// The root directory's entries: files and folders, without long-name pieces,
// deleted entries and the volume label.
FatFacts fatRootDirectory(AnalysisContext& ctx, uint64_t at, size_t entriesMax) {
    FatFacts f;
    const FileWindow dir = readWindow(ctx, at, entriesMax * directoryEntrySize);
    for (size_t k = 0; k < entriesMax && dir.holds(k * directoryEntrySize, directoryEntrySize); ++k) {
        const size_t e = k * directoryEntrySize;
        const uint8_t first = dir.u8(e), attr = dir.u8(e + 11);
        if (first == 0) break;
        if (first == entryDeleted || attr == attrLongName) continue;
        if (attr & attrVolume) {
            if (f.label.empty()) f.label = trimmed(dir.slice(e, labelLength));
            continue;
        }
        ++f.entries;
    }
    return f;
}

// Reads the FAT volume whose boot sector is at `start`; false when there is none.
bool fatVolume(AnalysisContext& ctx, uint64_t start, bool partitioned) {
    const FileWindow b = readWindow(ctx, start, 512);
    if (!isFatBootSector(b)) return false;
    const uint64_t bytesPerSector = b.le16(bootBytesPerSector);
    const uint64_t sectors = b.le16(bootSectors16) != 0 ? b.le16(bootSectors16) : b.le32(bootSectors32);
    const bool fat32 = b.le16(bootSectorsPerFat) == 0;
    const uint64_t sectorsPerFat = fat32 ? b.le32(bootSectorsPerFat32) : b.le16(bootSectorsPerFat);
    const uint64_t fatsEnd = start + (b.le16(bootReserved) + b.u8(bootFats) * sectorsPerFat) * bytesPerSector;
    FatFacts f;
    if (fat32) {
        // The root directory of FAT32 is a cluster chain: only its first cluster is read.
        const uint64_t cluster = b.le32(bootRootCluster32);
        const uint64_t clusterBytes = b.u8(bootSectorsPerCluster) * bytesPerSector;
        if (cluster >= 2) f = fatRootDirectory(ctx, fatsEnd + (cluster - 2) * clusterBytes, windowMax / directoryEntrySize);
    } else {
        f = fatRootDirectory(ctx, fatsEnd, b.le16(bootRootEntries) < windowMax / directoryEntrySize
                                          ? b.le16(bootRootEntries)
                                          : windowMax / directoryEntrySize);
    }
    std::string label = f.label;
    const size_t ebpb = fat32 ? ebpbSignature32 : ebpbSignature16;
    if (label.empty() && b.u8(ebpb) == ebpbMark) label = trimmed(b.slice(fat32 ? ebpbLabel32 : ebpbLabel16, labelLength));
    if (label == "NO NAME") label.clear();  // what formatting tools write for "no label"

    const uint64_t bytes = sectors * bytesPerSector;
    std::string format = shortSize(bytes);
    if (!partitioned)
        for (const auto& known : floppyFormats)
            if (known.bytes == bytes) format = known.name;
    std::string method = format + " " + trimmed(b.slice(bootOem, 8));
    if (!label.empty()) method += " " + label;
    setArchiveEntry(ctx.entry, partitioned ? "HDI " : "FAT ", f.entries, 0, 0, method);
    return true;
}

// --- Amiga -------------------------------------------------------------------------

constexpr uint64_t adfDoubleDensity = 901120;
constexpr uint64_t adfHighDensity = 1802240;
constexpr uint64_t adfBlock = 512;
constexpr size_t adfHashTable = 24;
constexpr size_t adfHashSlots = 72;
constexpr size_t adfNameLength = 432;     // BCPL string: length byte, then up to 30 characters
constexpr size_t adfNameMax = 30;
constexpr size_t adfHashChain = 496;
constexpr size_t adfSecondaryType = 508;
constexpr uint32_t adfHeaderBlock = 2;
constexpr uint32_t adfRootBlock = 1;
constexpr size_t adfEntriesMax = 1000;    // hash chains followed at most

}  // namespace

void analyseIso9660(AnalysisContext& ctx) {
    if (!entryUnclaimed(ctx)) return;
    std::string label, jolietLabel;
    uint64_t entries = 0;
    bool primary = false, partial = false;
    // The descriptors are read a few at a time: most images hold three (primary, Joliet, terminator).
    FileWindow group;
    for (size_t k = 0; k < isoDescriptorsMax; ++k) {
        if (k % isoDescriptorsRead == 0) group = readWindow(ctx, (isoFirstDescriptor + k) * isoSector, isoDescriptorsRead * isoSector);
        const FileWindow d = group.part(k % isoDescriptorsRead * isoSector, isoSector);
        if (!d.matches(1, "CD001")) break;
        const uint8_t type = d.u8(0);
        if (type == isoTerminator) break;
        if (type == isoPrimary && !primary) {
            primary = true;
            label = trimmed(d.slice(isoVolumeId, isoVolumeIdLength));
            entries = isoDirectoryEntries(ctx, d.le32(isoRootRecord + isoRecordExtent), d.le16(isoBlockSize),
                                          d.le32(isoRootRecord + isoRecordLength), partial);
        } else if (type == isoSupplementary && d.matches(isoEscapes, "%/")) {
            // Joliet keeps the label in UCS-2, big-endian, with the case the user gave.
            jolietLabel = trimmed(utf16ToDosText(d.slice(isoVolumeId, isoVolumeIdLength), true, methodMax));
        }
    }
    if (!primary) return;
    setArchiveEntry(ctx.entry, "ISO ", entries, 0, 0, jolietLabel.empty() ? label : jolietLabel);
    if (partial) markPartial(ctx.entry, factFileCount);
}

void analyseFatImage(AnalysisContext& ctx) {
    // GEM's test of an IMG file is a few header words that a boot sector's jump and
    // OEM name can pass; a valid boot sector is the stronger signature.
    if (!entryUnclaimed(ctx) && ctx.entry.typeTag != "GEM ") return;
    if (fatVolume(ctx, 0, false)) return;
    // A hard-disk image: the first FAT partition of the master boot record.
    const FileWindow sector = readWindow(ctx, 0, 512);
    if (sector.u8(bootSignature) != 0x55 || sector.u8(bootSignature + 1) != 0xAA) return;
    for (size_t p = 0; p < 4; ++p) {
        const size_t entry = mbrPartitions + p * mbrPartitionSize;
        const uint8_t type = sector.u8(entry + partitionType);
        for (uint8_t fat : fatPartitionTypes)
            if (type == fat) {
                const uint64_t start = uint64_t{sector.le32(entry + partitionStart)} * 512;
                if (start != 0 && start < ctx.fileSize()) {
                    fatVolume(ctx, start, true);
                    return;
                }
            }
    }
}

void analyseAdf(AnalysisContext& ctx) {
    const uint64_t size = ctx.fileSize();
    if (!entryUnclaimed(ctx) || (size != adfDoubleDensity && size != adfHighDensity)) return;
    const FileWindow boot = headerWindow(ctx);
    if (!boot.matches(0, "DOS") || boot.u8(3) > 7) return;
    const uint64_t rootAt = size / adfBlock / 2 * adfBlock;
    const FileWindow root = readWindow(ctx, rootAt, adfBlock);
    if (root.be32(0) != adfHeaderBlock || root.be32(adfSecondaryType) != adfRootBlock) return;
    const size_t nameLength = root.u8(adfNameLength) < adfNameMax ? root.u8(adfNameLength) : adfNameMax;
    // Each used hash slot starts a chain of the headers whose names hash there.
    uint64_t entries = 0;
    const uint64_t blocks = size / adfBlock;
    for (size_t slot = 0; slot < adfHashSlots && entries < adfEntriesMax; ++slot) {
        uint64_t block = root.be32(adfHashTable + 4 * slot);
        while (block != 0 && block < blocks && entries < adfEntriesMax) {
            ++entries;
            block = readWindow(ctx, block * adfBlock, adfBlock).be32(adfHashChain);
        }
    }
    const std::string fileSystem = boot.u8(3) & 1 ? "FFS " : "OFS ";
    setArchiveEntry(ctx.entry, "ADF ", entries, 0, 0,
                    fileSystem + latin1ToDosText(root.slice(adfNameLength + 1, nameLength), adfNameMax));
}
