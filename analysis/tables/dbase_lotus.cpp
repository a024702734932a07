// Data tables: dBASE tables (fields and records) and worksheets (the used
// cell range as columns and rows).
#include <algorithm>

#include "analysis/frame/analysers.h"

namespace {

// dBASE: version byte, record count, header length, then 32-byte field
// descriptors ended by 0Dh.
constexpr uint8_t dbfVersionBits = 0x03;
// Versions without both low bits: Visual FoxPro (30h, with autoincrement 31h,
// with varchar 32h), dBASE IV with a memo file (8Eh) and HiPer-Six (F5h).
constexpr uint8_t dbfOtherVersions[] = {0x30, 0x31, 0x32, 0x8E, 0xF5};
constexpr size_t dbfRecordCountAt = 4;
constexpr size_t dbfHeaderLengthAt = 8;
constexpr size_t dbfFieldsAt = 32;
constexpr size_t dbfFieldSize = 32;
constexpr uint8_t dbfFieldsEnd = 0x0D;
constexpr size_t dbfHeaderMax = 2048;
constexpr uint32_t rowsMax = 0xFFFF;

// Worksheet records: opcode, data length, data.
constexpr size_t wksVersionAt = 4;
constexpr uint16_t wksBofLength = 2;
constexpr size_t wksBofSize = 6;
constexpr size_t wksRecordLengthAt = 2;
constexpr size_t wksRecordHeaderSize = 4;
constexpr uint8_t wksRangeOpcode = 6;
constexpr size_t wksRangeStartColumnAt = 4;
constexpr size_t wksRangeStartRowAt = 6;
constexpr size_t wksRangeEndColumnAt = 8;
constexpr size_t wksRangeEndRowAt = 10;
constexpr size_t wksRangeRecordSize = 12;
constexpr uint16_t wksNoStart = 0xFFFF;

struct WorksheetVariant {
    uint8_t version;
    const char* tag;
};
const WorksheetVariant worksheetVariants[] = {
    {0x04, "WKS1"}, {0x05, "WKSS"}, {0x06, "WKS2"}, {0x20, "WKSQ"}, {0x21, "WKSq"},
};

size_t headerBytesInFile(const AnalysisContext& ctx) {
    return static_cast<size_t>(std::min<uint64_t>(ctx.fileSize(), headerReadSize));
}

}  // namespace

void analyseDbf(AnalysisContext& ctx) {
    size_t filled = headerBytesInFile(ctx);
    const uint8_t version = ctx.byteAt(0);
    bool known = (version & dbfVersionBits) == dbfVersionBits;
    for (uint8_t v : dbfOtherVersions) known = known || version == v;
    if (filled == 0 || !known) return;
    FileEntry& e = ctx.entry;
    e.kind = kindTable;
    setTypeTag(e, "DBF ");

    const size_t headerLength = ctx.wordAt(dbfHeaderLengthAt);
    if (headerLength > headerReadSize) {
        ctx.seek(headerReadSize);
        filled += ctx.readIntoBuffer(headerReadSize, std::min(headerLength, dbfHeaderMax) - headerReadSize);
    }
    // A header cut by the end of the file counts only the descriptors that begin in it.
    uint16_t columns = 0;
    for (size_t at = dbfFieldsAt;
         at < headerLength && at < dbfHeaderMax && at < filled && ctx.byteAt(at) != dbfFieldsEnd; at += dbfFieldSize)
        ++columns;
    e.columns = columns;
    // A record count above 65,535 does not fit the field: it shows as 65,535.
    e.rows = static_cast<uint16_t>(std::min(ctx.dwordAt(dbfRecordCountAt), rowsMax));
}

void analyseWorksheet(AnalysisContext& ctx) {
    const size_t filled = headerBytesInFile(ctx);
    // The first record is the beginning-of-file record: opcode 0, two bytes of version.
    if (filled < wksBofSize || ctx.wordAt(0) != 0 || ctx.wordAt(wksRecordLengthAt) != wksBofLength) return;
    FileEntry& e = ctx.entry;
    e.kind = kindWorksheet;
    setTypeTag(e, "WKS ");
    for (const WorksheetVariant& v : worksheetVariants)
        if (ctx.byteAt(wksVersionAt) == v.version) setTypeTag(e, v.tag);

    // Steps are at least 4 and not cut to 16 bits, so a length of 0xFFFC moves the walk past byte 256 and ends it.
    size_t pos = 0;
    while (pos < headerReadSize && ctx.byteAt(pos) != wksRangeOpcode)
        pos += wksRecordHeaderSize + ctx.wordAt(pos + wksRecordLengthAt);
    if (pos >= headerReadSize) return;

    if (headerReadSize - pos < wksRangeRecordSize && filled == headerReadSize) {
        // A range record running past the first 256 bytes has the rest of its fields read from the file.
        ctx.seek(headerReadSize);
        ctx.readIntoBuffer(headerReadSize, wksRangeRecordSize);
    }
    auto startAt = [&ctx](size_t at) {
        const uint16_t v = ctx.wordAt(at);
        return v == wksNoStart ? uint16_t{0} : v;
    };
    e.columns = static_cast<uint16_t>(ctx.wordAt(pos + wksRangeEndColumnAt) - startAt(pos + wksRangeStartColumnAt) + 1);
    e.rows = static_cast<uint16_t>(ctx.wordAt(pos + wksRangeEndRowAt) - startAt(pos + wksRangeStartRowAt) + 1);
}
