// Executables that begin with the DOS "MZ" header: plain DOS programs, DOS
// device drivers in EXE form, and the NE, LE, LX and PE modules of Windows and OS/2.
#include "analysis/executable.h"

#include <cstring>
#include <string_view>

#include "analysis/analysers.h"
#include "analysis/frame.h"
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
constexpr size_t sectionRawData = 20;
constexpr size_t resourceReadSize = 1536;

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
bool tooLong(const std::string& text) { return text.size() > descriptionWidth(); }

void abbreviate(std::string& text, std::string_view what, std::string_view with) {
    if (!tooLong(text)) return;
    const size_t p = text.find(what);
    if (p != std::string::npos) text.replace(p, what.size(), with);
}

// "FONTRES 100,96,96 : Courier" becomes "FNT: Courier".
void abbreviateFontResource(std::string& text) {
    if (!tooLong(text) || text.find("FONTRES") == std::string::npos) return;
    const size_t colon = text.find(':');
    text = "FNT:" + (colon == std::string::npos ? text : text.substr(colon + 1));
}

// Drops a build-level stamp "@#vendor:version#@" together with the character after it.
void dropBuildLevel(std::string& text) {
    if (!tooLong(text)) return;
    const size_t open = text.find("@#");
    const size_t close = text.find("#@");
    if (open == std::string::npos || close == std::string::npos) return;
    const std::string rest = close + 3 < text.size() ? text.substr(close + 3) : std::string();
    text = text.substr(0, open) + rest;
}

// The first name of a non-resident name table: the module description.
std::string nameTableText(uint64_t offset) {
    // A table beyond the end of the file reads as zero: an empty description.
    readZeroFilled(offset, 0, headerReadSize);
    return lengthPrefixedAt(0);
}

std::string analyseNe(FileEntry& entry) {
    switch (byteAt(neTargetSystem)) {
    case targetWindows:
        setTypeTag(entry, "WIN ");
        entry.versionMinor = byteAt(neWindowsVersion);
        entry.versionMajor = byteAt(neWindowsVersion + 1);
        break;
    case targetOs2: {
        const uint16_t flags = wordAt(neModuleFlags);
        if (flags & neFamilyApi) setTypeTag(entry, "FAPI");
        else if ((flags & nePmApplication) == nePmApplication) setTypeTag(entry, "PM/2");
        else setTypeTag(entry, "OS/2");
        break;
    }
    case targetBorlandOs: setTypeTag(entry, "BOSS"); break;
    default: setTypeTag(entry, "DOS?"); break;
    }
    entry.programFlags = byteAt(neOtherFlags);

    const uint32_t table = dwordAt(neNonResidentTable);
    // Only an offset beyond the end of the file falls back to its low 16 bits.
    std::string text = nameTableText(fileSize() < table ? (table & 0xFFFF) : table);
    abbreviate(text, "Microsoft", "MS");
    abbreviateFontResource(text);
    dropBuildLevel(text);
    return text.substr(0, descriptionMax);
}

std::string analyseLe(FileEntry& entry) {
    setTypeTag(entry, "W386");
    entry.versionMinor = byteAt(leWindowsVersion);
    entry.versionMajor = byteAt(leWindowsVersion + 1);
    std::string text = nameTableText(dwordAt(le_lxNonResidentTable));
    abbreviate(text, "Microsoft", "MS");
    return text.substr(0, descriptionMax);
}

std::string analyseLx(FileEntry& entry) {
    const bool pm = (dwordAt(lxModuleFlags) & lxPmApplication) == lxPmApplication;
    setTypeTag(entry, pm ? "PM2L" : "OS2L");
    const uint32_t table = dwordAt(le_lxNonResidentTable);
    if (table == 0) return {};
    std::string text = nameTableText(table);
    abbreviate(text, "Presentation Manager", "PM");
    abbreviate(text, "Application", "App.");
    dropBuildLevel(text);
    return text.substr(0, descriptionMax);
}

std::string analysePe(FileEntry& entry, uint32_t newHeaderOffset) {
    setTypeTag(entry, "COFF");
    const size_t sectionCount = byteAt(peSectionCount);
    const uint64_t sectionTable = uint64_t{newHeaderOffset} + wordAt(peOptionalHeaderSize) + peFileHeaderSize;
    // Section headers beyond the end of the file read as zero and never match.
    readZeroFilled(sectionTable, sectionTableStart, sectionTableReadSize);
    // Only the 12 whole section headers that the 512 bytes hold are searched.
    const size_t searched = sectionTableReadSize / sectionHeaderSize;
    for (size_t k = 0; k < sectionCount && k < searched; ++k) {
        const size_t section = sectionTableStart + k * sectionHeaderSize;
        if (!matchesText(section, ".rsrc")) continue;
        // Resource data beyond the end of the file reads as zero: no description.
        readZeroFilled(dwordAt(section + sectionRawData), 0, resourceReadSize);
        return mapHighChars(findFileDescription());
    }
    return {};
}

std::string analyseNewHeader(FileEntry& entry) {
    // The re-read below replaces the MZ header, so its pointer is kept first.
    const uint32_t newHeaderOffset = dwordAt(mzNewHeaderOffset);
    seekFile(newHeaderOffset);
    readIntoBuffer(0, headerReadSize);
    switch (wordAt(0)) {
    case neSignature: return analyseNe(entry);
    case leSignature: return analyseLe(entry);
    case lxSignature: return analyseLx(entry);
    case peSignature: return analysePe(entry, newHeaderOffset);
    default: return {};
    }
}

// A DOS program whose load image starts with device headers is a driver;
// its description lists the devices, cut to the listing's width.
std::string analyseDriverImage(FileEntry& entry) {
    const uint32_t loadImage = static_cast<uint16_t>(wordAt(mzHeaderParagraphs) * 16);
    std::string text = readDriverChain(loadImage).substr(0, descriptionWidth());
    if (text.empty()) return text;
    setTypeTag(entry, "DDEV");
    if (text.size() == descriptionWidth()) text.replace(text.size() - 2, 2, "..");  // the list was cut
    else text.back() = ' ';                                                           // the last device's bar
    return text;
}

std::string deviceEntry() {
    if (wordAt(deviceAttribute) & characterDevice) return bytesAt(deviceName, 8) + "|";
    return padDecimal(byteAt(deviceName), 2) + unitTexts[0];
}

}  // namespace

void readZeroFilled(uint64_t offset, size_t bufOffset, size_t count) {
    size_t delivered = 0;
    if (offset < fileSize()) {
        seekFile(offset);
        delivered = readIntoBuffer(bufOffset, count);
    }
    if (bufOffset >= headerBufSize) return;
    if (count > headerBufSize - bufOffset) count = headerBufSize - bufOffset;
    if (delivered < count) std::memset(headerBuf + bufOffset + delivered, 0, count - delivered);
}

std::string lengthPrefixedAt(size_t offset) { return bytesAt(offset + 1, byteAt(offset)); }

std::string readDriverChain(uint32_t base) {
    readZeroFilled(base, 0, deviceHeaderSize);
    std::string text;
    uint32_t previousNext = 0;
    uint64_t next = uint64_t{base} + wordAt(deviceNext);
    for (;;) {
        const uint16_t offset = wordAt(deviceNext);
        const uint16_t segment = wordAt(deviceNextSegment);
        if (offset == chainEnd) break;
        if (fileSize() <= next) break;
        if (segment != 0 && segment < offset) break;
        // Compared without wrapping at 64 KiB, so the offsets rise strictly and the walk ends.
        if (previousNext + chainMinStep >= offset) break;
        previousNext = offset;
        text = (text + deviceEntry()).substr(0, driverListMax);
        readZeroFilled(next, 0, deviceHeaderSize);
        next = uint64_t{base} + wordAt(deviceNext);
    }
    if (wordAt(deviceNext) != chainEnd || wordAt(deviceNextSegment) != chainEnd) return {};
    return (text + deviceEntry()).substr(0, driverListMax);
}

std::string findFileDescription() {
    for (size_t i = 0; i <= versionSearchLast; ++i) {
        if (!bytesEqual(i, versionRoot, sizeof versionRoot - 1)) continue;
        for (size_t j = i; j <= keySearchLast; ++j) {
            if (!bytesEqual(j, fileDescriptionKey, sizeof fileDescriptionKey - 1)) continue;
            std::string value;
            for (size_t k = 0; k < descriptionChars; ++k) value.push_back(static_cast<char>(byteAt(j + valueAfterKey + 2 * k)));
            return value;
        }
        return {};
    }
    return {};
}

void analyseExecutable() {
    if (wordAt(0) != mzSignature) return;
    FileEntry& entry = currentEntry();
    entry.kind = kindProgram;
    setTypeTag(entry, "DOS ");
    entry.versionMinor = 0;
    entry.versionMajor = 0;
    entry.programFlags = 0;
    std::string text = wordAt(mzRelocationTable) == newStyleRelocationTable ? analyseNewHeader(entry)
                                                                            : analyseDriverImage(entry);
    // Windows texts are in the Windows character set.
    if (entry.typeTag[0] == 'W') text = mapHighChars(text);
    setDescription(entry, cleanDescription(text));
}
