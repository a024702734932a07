// Executables that begin with the DOS "MZ" header: plain DOS programs, DOS
// device drivers in EXE form, and the NE, LE, LX and PE modules of Windows and OS/2.
#include "analysis/programs/exe.h"

#include <algorithm>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "console/national.h"
#include "core/messages.h"

namespace {

constexpr uint16_t mzSignature = 0x5A4D;  // "MZ"
constexpr size_t mzHeaderParagraphs = 0x08;
constexpr size_t mzRelocationTable = 0x18;
constexpr uint16_t newStyleRelocationTable = 0x40;  // the mark of a new-style executable
constexpr size_t mzNewHeaderOffset = 0x3C;

constexpr uint16_t neSignature = 0x454E;  // "NE"
constexpr uint16_t leSignature = 0x454C;  // "LE"
constexpr uint16_t lxSignature = 0x584C;  // "LX"
constexpr uint16_t peSignature = 0x4550;  // "PE"

constexpr size_t neModuleFlags = 0x0C;
constexpr size_t neNonResidentTable = 0x2C;
constexpr size_t neTargetSystem = 0x36;
constexpr size_t neOtherFlags = 0x37;
constexpr size_t neWindowsVersion = 0x3E;  // minor, then major
constexpr uint16_t neFamilyApi = 0x0800;
constexpr uint16_t nePmApplication = 0x0300;
constexpr uint8_t targetOs2 = 1;
constexpr uint8_t targetWindows = 2;
constexpr uint8_t targetWindows386 = 4;
constexpr uint8_t targetBorlandOs = 5;

constexpr size_t leWindowsVersion = 0xC2;
constexpr size_t le_lxNonResidentTable = 0x88;
constexpr size_t lxModuleFlags = 0x10;
constexpr uint32_t lxPmApplication = 0x0300;

constexpr size_t peSectionCount = 6;
constexpr size_t peOptionalHeaderSize = 0x14;
constexpr size_t peFileHeaderSize = 0x18;  // signature and COFF file header before the optional header
constexpr size_t sectionTableStart = 256;
constexpr size_t sectionTableReadSize = 512;
constexpr size_t sectionHeaderSize = 40;
constexpr size_t sectionVirtualAddress = 12;
constexpr size_t sectionRawData = 20;
constexpr size_t resourceReadSize = 1536;

// The resource directory: a tree of three levels (type, name, language) of
// 16-byte directory headers followed by 8-byte entries, named entries first;
// an entry's offset has its high bit set when it leads to a directory.
constexpr size_t resourceNamedCount = 12, resourceIdCount = 14;
constexpr size_t resourceDirectoryHeader = 16, resourceEntrySize = 8;
constexpr size_t resourceEntriesRead = 64;   // entries looked at on each level
constexpr uint32_t resourceSubdirectory = 0x80000000;
constexpr uint32_t resourceTypeVersion = 16;  // RT_VERSION
constexpr int resourceLevels = 3;

constexpr size_t deviceHeaderSize = 32;
constexpr size_t deviceNext = 0;
constexpr size_t deviceNextSegment = 2;
constexpr size_t deviceAttribute = 4;
constexpr size_t deviceName = 10;  // 8 name bytes, or the unit count of a block device
constexpr uint16_t characterDevice = 0x8000;
constexpr uint16_t chainEnd = 0xFFFF;
constexpr uint32_t chainMinStep = 16;
constexpr size_t driverListMax = 255;

constexpr size_t versionSearchLast = 1000;
constexpr size_t keySearchLast = 1400;
constexpr size_t valueAfterKey = 34;  // from the key "FileDescription" to its value
constexpr size_t descriptionChars = 32;

const uint8_t versionRoot[] = {0x34, 0x00, 0x00, 0x00, 0x56};  // value length 34h, type 0, "V"
const uint8_t fileDescriptionKey[] = {0x46, 0x00, 0x69, 0x00, 0x6C, 0x00, 0x65, 0x00, 0x44, 0x00, 0x65, 0x00};

// The abbreviations only shorten descriptions too long for the listing.
bool tooLong(const AnalysisContext& ctx, const std::string& text) { return text.size() > ctx.descriptionWidth(); }

void abbreviate(const AnalysisContext& ctx, std::string& text, std::string_view what, std::string_view with) {
    if (!tooLong(ctx, text)) return;
    const size_t p = text.find(what);
    if (p != std::string::npos) text.replace(p, what.size(), with);
}

// "FONTRES 100,96,96 : Courier" becomes "FNT: Courier".
void abbreviateFontResource(const AnalysisContext& ctx, std::string& text) {
    if (!tooLong(ctx, text) || text.find("FONTRES") == std::string::npos) return;
    const size_t colon = text.find(':');
    text = "FNT:" + (colon == std::string::npos ? text : text.substr(colon + 1));
}

// Drops a build-level stamp "@#vendor:version#@" together with the character after it.
void dropBuildLevel(const AnalysisContext& ctx, std::string& text) {
    if (!tooLong(ctx, text)) return;
    const size_t open = text.find("@#");
    const size_t close = text.find("#@");
    if (open == std::string::npos || close == std::string::npos) return;
    const std::string rest = close + 3 < text.size() ? text.substr(close + 3) : std::string();
    text = text.substr(0, open) + rest;
}

// The first name of a non-resident name table: the module description.
std::string nameTableText(AnalysisContext& ctx, uint64_t offset) {
    // A table beyond the end of the file reads as zero: an empty description.
    ctx.readAt(offset, 0, headerReadSize);
    return lengthPrefixedAt(ctx, 0);
}

std::string analyseNe(AnalysisContext& ctx, FileEntry& entry) {
    switch (ctx.u8(neTargetSystem)) {
    case targetWindows:
    case targetWindows386:
        setTypeTag(entry, "WIN ");
        entry.versionMinor = ctx.u8(neWindowsVersion);
        entry.versionMajor = ctx.u8(neWindowsVersion + 1);
        break;
    case targetOs2: {
        const uint16_t flags = ctx.le16(neModuleFlags);
        if (flags & neFamilyApi) setTypeTag(entry, "FAPI");
        else if ((flags & nePmApplication) == nePmApplication) setTypeTag(entry, "PM/2");
        else setTypeTag(entry, "OS/2");
        break;
    }
    case targetBorlandOs: setTypeTag(entry, "BOSS"); break;
    default: setTypeTag(entry, "DOS?"); break;
    }
    entry.programFlags = ctx.u8(neOtherFlags);

    const uint32_t table = ctx.le32(neNonResidentTable);
    // Only an offset beyond the end of the file falls back to its low 16 bits.
    std::string text = nameTableText(ctx, ctx.fileSize() < table ? (table & 0xFFFF) : table);
    abbreviate(ctx, text, "Microsoft", "MS");
    abbreviateFontResource(ctx, text);
    dropBuildLevel(ctx, text);
    return text.substr(0, descriptionMax);
}

std::string analyseLe(AnalysisContext& ctx, FileEntry& entry) {
    setTypeTag(entry, "W386");
    entry.versionMinor = ctx.u8(leWindowsVersion);
    entry.versionMajor = ctx.u8(leWindowsVersion + 1);
    std::string text = nameTableText(ctx, ctx.le32(le_lxNonResidentTable));
    abbreviate(ctx, text, "Microsoft", "MS");
    return text.substr(0, descriptionMax);
}

std::string analyseLx(AnalysisContext& ctx, FileEntry& entry) {
    const bool pm = (ctx.le32(lxModuleFlags) & lxPmApplication) == lxPmApplication;
    setTypeTag(entry, pm ? "PM2L" : "OS2L");
    const uint32_t table = ctx.le32(le_lxNonResidentTable);
    if (table == 0) return {};
    std::string text = nameTableText(ctx, table);
    abbreviate(ctx, text, "Presentation Manager", "PM");
    abbreviate(ctx, text, "Application", "App.");
    dropBuildLevel(ctx, text);
    return text.substr(0, descriptionMax);
}

// The file offset of the version resource's data, from the resource
// directory at `root` (the section's raw data) of the section at
// `virtualAddress`: the walk takes the RT_VERSION entry on the type level and
// the first entry on the name and language levels; 0 when the tree does not
// lead there.
uint64_t findVersionResource(AnalysisContext& ctx, uint64_t root, uint32_t virtualAddress) {
    const size_t readSize = resourceDirectoryHeader + resourceEntriesRead * resourceEntrySize;
    uint64_t at = root;
    for (int level = 0; level < resourceLevels; ++level) {
        ctx.readAt(at, 0, readSize);
        const size_t entries = std::min<size_t>(size_t{ctx.le16(resourceNamedCount)} + ctx.le16(resourceIdCount),
                                                resourceEntriesRead);
        size_t chosen = 0;
        for (size_t k = 0; k < entries && chosen == 0; ++k) {
            const size_t entry = resourceDirectoryHeader + k * resourceEntrySize;
            if (level > 0 || ctx.le32(entry) == resourceTypeVersion) chosen = entry;
        }
        if (chosen == 0) return 0;
        const uint32_t offset = ctx.le32(chosen + 4);
        // Directories above the language level, a data entry on it.
        const bool directory = (offset & resourceSubdirectory) != 0;
        if (directory != (level < resourceLevels - 1)) return 0;
        at = root + (offset & ~resourceSubdirectory);
    }
    ctx.readAt(at, 0, resourceEntrySize);  // the data entry: the data's address, then its size
    const uint32_t address = ctx.le32(0);
    return address >= virtualAddress ? root + (address - virtualAddress) : 0;
}

// The PE kind from the COFF and optional headers: PE32 or PE64 (PE32+),
// then a DLL, or the subsystem the program runs in.
std::string peKind(const AnalysisContext& ctx) {
    constexpr size_t peCharacteristics = 22, peMagic = 24, peSubsystem = 24 + 68;
    constexpr uint16_t imageDll = 0x2000, pe32Magic = 0x10B, pe32PlusMagic = 0x20B;
    const uint16_t magic = ctx.le16(peMagic);
    if (magic != pe32Magic && magic != pe32PlusMagic) return {};  // no optional header to tell
    const std::string kind = magic == pe32PlusMagic ? "PE64" : "PE32";
    if (ctx.le16(peCharacteristics) & imageDll) return kind + " DLL";
    switch (ctx.le16(peSubsystem)) {
    case 1: return kind + " native";
    case 2: return kind + " GUI";
    case 3: return kind + " console";
    case 9: return kind + " CE GUI";
    case 10: case 11: case 12: case 13: return kind + " EFI";
    default: return kind;
    }
}

// The description, then the PE kind where the column has room for it.
std::string withPeKind(const AnalysisContext& ctx, std::string description, const std::string& kind) {
    description = description.substr(0, description.find('\0'));
    while (!description.empty() && description.back() == ' ') description.pop_back();
    if (description.empty()) return kind;
    if (!kind.empty() && description.size() + 1 + kind.size() <= ctx.descriptionWidth()) description += " " + kind;
    return description;
}

std::string analysePe(AnalysisContext& ctx, FileEntry& entry, uint32_t newHeaderOffset) {
    setTypeTag(entry, "COFF");
    const std::string kind = peKind(ctx);
    const size_t sectionCount = ctx.u8(peSectionCount);
    const uint64_t sectionTable = uint64_t{newHeaderOffset} + ctx.le16(peOptionalHeaderSize) + peFileHeaderSize;
    // Section headers beyond the end of the file read as zero and never match.
    ctx.readAt(sectionTable, sectionTableStart, sectionTableReadSize);
    // Only the 12 whole section headers that the 512 bytes hold are searched.
    const size_t searched = sectionTableReadSize / sectionHeaderSize;
    for (size_t k = 0; k < sectionCount && k < searched; ++k) {
        const size_t section = sectionTableStart + k * sectionHeaderSize;
        if (!ctx.matches(section, ".rsrc")) continue;
        const uint32_t rawData = ctx.le32(section + sectionRawData);
        const uint64_t version = findVersionResource(ctx, rawData, ctx.le32(section + sectionVirtualAddress));
        // Without a version resource the section's start is searched. Resource data beyond the end of
        // the file reads as zero: no description.
        ctx.readAt(version != 0 ? version : rawData, 0, resourceReadSize);
        return withPeKind(ctx, ctx.mapHighChars(findFileDescription(ctx)), kind);
    }
    return kind;
}

std::string analyseNewHeader(AnalysisContext& ctx, FileEntry& entry) {
    // The re-read below replaces the MZ header, so its pointer is kept first.
    const uint32_t newHeaderOffset = ctx.le32(mzNewHeaderOffset);
    ctx.seek(newHeaderOffset);
    ctx.readIntoBuffer(0, headerReadSize);
    switch (ctx.le16(0)) {
    case neSignature: return analyseNe(ctx, entry);
    case leSignature: return analyseLe(ctx, entry);
    case lxSignature: return analyseLx(ctx, entry);
    case peSignature: return analysePe(ctx, entry, newHeaderOffset);
    default: return {};
    }
}

// A DOS program whose load image starts with device headers is a driver;
// its description lists the devices, cut to the listing's width.
std::string analyseDriverImage(AnalysisContext& ctx, FileEntry& entry) {
    const uint32_t loadImage = static_cast<uint16_t>(ctx.le16(mzHeaderParagraphs) * 16);
    std::string text = readDriverChain(ctx, loadImage).substr(0, ctx.descriptionWidth());
    if (text.empty()) return text;
    setTypeTag(entry, "DDEV");
    if (text.size() == ctx.descriptionWidth()) text.replace(text.size() - 2, 2, "..");  // the list was cut
    else text.back() = ' ';                                                           // the last device's bar
    return text;
}

std::string deviceEntry(AnalysisContext& ctx) {
    if (ctx.le16(deviceAttribute) & characterDevice) return ctx.slice(deviceName, 8) + "|";
    return padDecimal(ctx.u8(deviceName), 2) + unitTexts[0];
}

}  // namespace

// A PE, NE, LE or LX program: the new header that the DOS header points to
// starts with its own signature (the stub alone is any DOS program).
bool newExecutableHeader(const FileWindow& h) {
    constexpr size_t newHeaderPointer = 0x3C;
    const uint32_t at = h.le32(newHeaderPointer);
    return h.matches(at, std::string_view("PE\0\0", 4)) || h.matches(at, "NE") || h.matches(at, "LE") || h.matches(at, "LX");
}

std::string lengthPrefixedAt(const AnalysisContext& ctx, size_t offset) {
    return ctx.slice(offset + 1, ctx.u8(offset));
}

std::string readDriverChain(AnalysisContext& ctx, uint32_t base) {
    ctx.readAt(base, 0, deviceHeaderSize);
    std::string text;
    uint32_t previousNext = 0;
    uint64_t next = uint64_t{base} + ctx.le16(deviceNext);
    for (;;) {
        const uint16_t offset = ctx.le16(deviceNext);
        const uint16_t segment = ctx.le16(deviceNextSegment);
        if (offset == chainEnd) break;
        if (ctx.fileSize() <= next) break;
        if (segment != 0 && segment < offset) break;
        // Compared without wrapping at 64 KiB, so the offsets rise strictly and the walk ends.
        if (previousNext + chainMinStep >= offset) break;
        previousNext = offset;
        text = (text + deviceEntry(ctx)).substr(0, driverListMax);
        ctx.readAt(next, 0, deviceHeaderSize);
        next = uint64_t{base} + ctx.le16(deviceNext);
    }
    if (ctx.le16(deviceNext) != chainEnd || ctx.le16(deviceNextSegment) != chainEnd) return {};
    return (text + deviceEntry(ctx)).substr(0, driverListMax);
}

std::string findFileDescription(AnalysisContext& ctx) {
    for (size_t i = 0; i <= versionSearchLast; ++i) {
        if (!ctx.bytesEqual(i, versionRoot, sizeof versionRoot - 1)) continue;
        for (size_t j = i; j <= keySearchLast; ++j) {
            if (!ctx.bytesEqual(j, fileDescriptionKey, sizeof fileDescriptionKey - 1)) continue;
            std::string value;
            for (size_t k = 0; k < descriptionChars; ++k)
                value.push_back(static_cast<char>(ctx.u8(j + valueAfterKey + 2 * k)));
            return value;
        }
        return {};
    }
    return {};
}

void analyseExecutable(AnalysisContext& ctx) {
    if (ctx.le16(0) != mzSignature) return;
    FileEntry& entry = ctx.entry;
    entry.kind = kindProgram;
    setTypeTag(entry, "DOS ");
    entry.versionMinor = 0;
    entry.versionMajor = 0;
    entry.programFlags = 0;
    std::string text = ctx.le16(mzRelocationTable) == newStyleRelocationTable ? analyseNewHeader(ctx, entry)
                                                                            : analyseDriverImage(ctx, entry);
    // Windows texts are in the Windows character set.
    if (entry.typeTag[0] == 'W') text = ctx.mapHighChars(text);
    setDescription(entry, ctx.cleanDescription(text));
}
