// Fonts: TrueType, Type 1 outlines (PFB) and their Windows metrics (PFM).
// Each gives a font entry whose description is the font's name.
#include <algorithm>

#include "analysis/frame/analysers.h"

namespace {

constexpr size_t fontNameMax = 32;

// TrueType: big-endian; a table directory of 16-byte entries follows a
// 12-byte offset table whose version 1.0 is the signature.
constexpr uint8_t trueTypeVersion[] = {0x00, 0x01, 0x00, 0x00};
constexpr uint8_t cffOpenType[] = {'O', 'T', 'T', 'O'};  // OpenType with CFF outlines
constexpr size_t ttTableCountAt = 4;
constexpr size_t ttDirectoryAt = 12;
constexpr size_t ttEntrySize = 16;
constexpr size_t ttEntryOffsetAt = 8;
constexpr size_t ttEntryLengthAt = 12;
constexpr size_t ttTablesInHeader = 15;     // directory entries that fit in the first 256 bytes
constexpr size_t ttFirstDirectoryEnd = 384;  // the first 256 bytes and 128 more
constexpr size_t ttDirectoryEndMax = 4000;
constexpr size_t nameTableMax = 4000;
// The naming table: a record count, the offset of the string storage, then
// 12-byte records.
constexpr size_t nameRecordCountAt = 2;
constexpr size_t nameStorageAt = 4;
constexpr size_t nameRecordsAt = 6;
constexpr size_t nameRecordSize = 12;
constexpr size_t nameRecordPlatformAt = 0;
constexpr size_t nameRecordLanguageAt = 4;
constexpr size_t nameRecordNameIdAt = 6;
constexpr size_t nameRecordLengthAt = 8;
constexpr size_t nameRecordOffsetAt = 10;
constexpr size_t nameRecordsMax = 256;
constexpr uint16_t platformUnicode = 0;
constexpr uint16_t platformMacintosh = 1;
constexpr uint16_t platformWindows = 3;
constexpr uint16_t windowsEnglishUs = 0x0409;
constexpr uint16_t nameIdFullName = 4;

// PFB: a 6-byte segment header, then the first line of the font program.
constexpr size_t pfbTextAt = 6;
constexpr size_t pfbColonFirst = 15;
constexpr size_t pfbColonLast = 25;

// PFM: the header's dfDevice and dfFace fields hold the file offsets of the
// device name ("PostScript" for a Type 1 font) and of the face name.
constexpr size_t pfmDeviceOffsetAt = 101;
constexpr size_t pfmFaceOffsetAt = 105;
constexpr size_t pfmNameRead = 64;  // each name is read into the buffer behind the header
constexpr size_t pfmDeviceArea = headerReadSize, pfmFaceArea = headerReadSize + pfmNameRead;

// How many of the first 256 bytes the file holds.
size_t headerBytesInFile(const AnalysisContext& ctx) {
    return static_cast<size_t>(std::min<uint64_t>(ctx.fileSize(), headerReadSize));
}

void startFontEntry(AnalysisContext& ctx, const char* tag) {
    FileEntry& e = ctx.entry;
    e.kind = kindFont;
    setTypeTag(e, tag);
    e.description.clear();
    e.versionMinor = 0;
    e.versionMajor = 0;
    e.programFlags = 0;
}

// The full name of the naming table now at the start of the buffer: the
// first Macintosh record's bytes, else a Windows record's (US English
// first) or a Unicode one's UTF-16BE text, characters beyond Latin-1 shown
// as "?". Bytes past the table's end read as zero.
std::string fullName(AnalysisContext& ctx) {
    const size_t records = std::min<size_t>(ctx.be16(nameRecordCountAt), nameRecordsMax);
    const uint16_t storage = ctx.be16(nameStorageAt);
    size_t chosen = 0;
    int rank = 0;  // 3 Macintosh, 2 Windows US English, 1 other Windows or Unicode
    for (size_t r = 0; r < records && rank < 3; ++r) {
        const size_t at = nameRecordsAt + r * nameRecordSize;
        if (ctx.be16(at + nameRecordNameIdAt) != nameIdFullName) continue;
        const uint16_t platform = ctx.be16(at + nameRecordPlatformAt);
        int recordRank = 0;
        if (platform == platformMacintosh) recordRank = 3;
        else if (platform == platformWindows) recordRank = ctx.be16(at + nameRecordLanguageAt) == windowsEnglishUs ? 2 : 1;
        else if (platform == platformUnicode) recordRank = 1;
        if (recordRank > rank) {
            rank = recordRank;
            chosen = at;
        }
    }
    std::string name;
    if (rank == 0) return name;
    const size_t length = ctx.be16(chosen + nameRecordLengthAt);
    const auto text = static_cast<uint16_t>(storage + ctx.be16(chosen + nameRecordOffsetAt));
    if (rank == 3) {
        for (size_t k = 0; k < fontNameMax && k < length; ++k)
            name.push_back(static_cast<char>(ctx.u8(static_cast<uint16_t>(text + k))));
        return name;
    }
    for (size_t k = 0; name.size() < fontNameMax && k + 1 < length; k += 2) {
        const uint16_t unit = ctx.be16(static_cast<uint16_t>(text + k));
        name.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
    }
    return name;
}

}  // namespace

void analyseTrueType(AnalysisContext& ctx) {
    const bool cff = ctx.bytesEqual(0, cffOpenType, sizeof cffOpenType - 1);
    if (!cff && !ctx.bytesEqual(0, trueTypeVersion, sizeof trueTypeVersion - 1)) return;
    const size_t count = ctx.be16(ttTableCountAt);
    if (count > ttTablesInHeader) {
        // A directory of more than 23 entries is read on up to byte 4000 (249 entries); later ones are not searched.
        const size_t directoryEnd = std::min(ttDirectoryAt + count * ttEntrySize, ttDirectoryEndMax);
        ctx.seek(headerReadSize);
        ctx.readIntoBuffer(headerReadSize, std::max(directoryEnd, ttFirstDirectoryEnd) - headerReadSize);
    }

    const size_t searched = std::min(count, (ttDirectoryEndMax - ttDirectoryAt) / ttEntrySize);
    bool found = false;
    uint32_t nameOffset = 0;
    size_t nameLength = 0;
    for (size_t i = 0; i < searched; ++i) {
        const size_t at = ttDirectoryAt + i * ttEntrySize;
        if (!ctx.matches(at, "name")) continue;
        found = true;  // the last "name" entry counts
        nameOffset = ctx.be32(at + ttEntryOffsetAt);
        nameLength = std::min<size_t>(ctx.be32(at + ttEntryLengthAt), nameTableMax);
    }
    if (!found || static_cast<int32_t>(nameOffset) <= 0) return;

    startFontEntry(ctx, cff ? "OTF " : "TTF ");
    ctx.seek(nameOffset);
    // Records and text past the bytes this read delivered read as zero and give no name, as does a record count of 0.
    ctx.clearFrom(ctx.readIntoBuffer(0, nameLength));
    setDescription(ctx.entry, ctx.cleanDescription(ctx.mapHighChars(fullName(ctx))));
}

void analysePfb(AnalysisContext& ctx) {
    const size_t filled = headerBytesInFile(ctx);
    if (!ctx.matches(pfbTextAt, "%!PS-AdobeFont") && !ctx.matches(pfbTextAt, "%!FontType1")) return;
    startFontEntry(ctx, "PFB ");
    std::string name;
    for (size_t i = pfbColonFirst; i <= pfbColonLast; ++i) {
        if (ctx.u8(i) != ':') continue;
        // The name also ends at the end of the line, so that a first line
        // without a version does not bring the next line into the listing.
        for (size_t j = i + 2; j < filled && name.size() < fontNameMax; ++j) {
            const uint8_t c = ctx.u8(j);
            if (c == ' ' || c == '\r' || c == '\n') break;
            name.push_back(static_cast<char>(c));
        }
    }
    setDescription(ctx.entry, ctx.cleanDescription(name));
}

void analysePfm(AnalysisContext& ctx) {
    const uint32_t face = ctx.le32(pfmFaceOffsetAt);
    ctx.readAt(ctx.le32(pfmDeviceOffsetAt), pfmDeviceArea, pfmNameRead);
    if (!ctx.matches(pfmDeviceArea, "PostScript")) return;
    ctx.readAt(face, pfmFaceArea, pfmNameRead);
    startFontEntry(ctx, "PFM ");
    setDescription(ctx.entry, ctx.cleanDescription(ctx.text(pfmFaceArea, fontNameMax)));
}
