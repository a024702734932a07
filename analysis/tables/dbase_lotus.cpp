// Data tables: dBASE tables (fields and records) and worksheets (the used
// cell range as columns and rows).
#include <algorithm>

#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

// dBASE: version byte, date of the last update (year, month, day), record
// count, header length, record length, then 32-byte field descriptors ended
// by 0Dh. The format has no magic number, so every field must agree before a
// file is named a table.
constexpr uint8_t dbfVersionBits = 0x03;
// Versions without both low bits: Visual FoxPro (30h, with autoincrement 31h,
// with varchar 32h), dBASE IV with a memo file (8Eh) and HiPer-Six (F5h).
constexpr uint8_t dbfOtherVersions[] = {0x30, 0x31, 0x32, 0x8E, 0xF5};
constexpr size_t dbfMonthAt = 2, dbfDayAt = 3;
constexpr size_t dbfRecordCountAt = 4;
constexpr size_t dbfHeaderLengthAt = 8;
constexpr size_t dbfRecordLengthAt = 10;
constexpr size_t dbfFieldsAt = 32;
constexpr size_t dbfFieldSize = 32;
constexpr size_t dbfFieldNameSize = 11, dbfFieldTypeAt = 11, dbfFieldLengthAt = 16;
constexpr uint8_t dbfFieldsEnd = 0x0D;
constexpr size_t dbfFieldsMax = 1024;  // dBASE allows 255, Visual FoxPro 255 plus its null flags
// The field types of dBASE III to 7, FoxPro and Visual FoxPro.
constexpr std::string_view dbfFieldTypes = "CNLDMFBGPYTIV@O+0WQ";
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

namespace {

// The fields of a plausible dBASE header, counted; 0 when any of them disagrees.
size_t dbfFieldCount(const FileWindow& header, size_t headerLength, uint32_t recordLength) {
    uint64_t fieldBytes = 1;  // each record starts with its deletion mark
    for (size_t k = 0; k < dbfFieldsMax; ++k) {
        const size_t at = dbfFieldsAt + k * dbfFieldSize;
        if (!header.holds(at, 1) || at >= headerLength) return 0;
        if (header.u8(at) == dbfFieldsEnd) return k > 0 && fieldBytes == recordLength ? k : 0;
        if (!header.holds(at, dbfFieldSize)) return 0;
        // A name of printable characters padded with zeros, a known type, a length.
        bool ended = false;
        for (size_t c = 0; c < dbfFieldNameSize; ++c) {
            const uint8_t ch = header.u8(at + c);
            if (ch == 0) ended = true;
            else if (ended || ch < 0x20 || ch >= 0x7F) return 0;
        }
        const uint8_t type = header.u8(at + dbfFieldTypeAt);
        if (header.u8(at) == 0 || type == 0 || dbfFieldTypes.find(static_cast<char>(type)) == std::string_view::npos)
            return 0;
        // Character fields longer than 255 (Clipper, FoxPro) keep the high byte in the decimal count.
        fieldBytes += type == 'C' ? header.le16(at + dbfFieldLengthAt) : header.u8(at + dbfFieldLengthAt);
        if (fieldBytes > recordLength) return 0;
    }
    return 0;
}

}  // namespace

void analyseDbf(AnalysisContext& ctx) {
    const uint64_t size = ctx.fileSize();
    const uint8_t version = ctx.u8(0);
    bool known = (version & dbfVersionBits) == dbfVersionBits;
    for (uint8_t v : dbfOtherVersions) known = known || version == v;
    const uint8_t month = ctx.u8(dbfMonthAt), day = ctx.u8(dbfDayAt);
    const size_t headerLength = ctx.le16(dbfHeaderLengthAt);
    const uint32_t recordLength = ctx.le16(dbfRecordLengthAt);
    const uint64_t records = ctx.le32(dbfRecordCountAt);
    if (!known || month > 12 || day > 31 || headerLength < dbfFieldsAt + 1 || headerLength > size || recordLength < 2 ||
        records > (size - headerLength) / recordLength)
        return;
    const FileWindow header = readWindow(ctx, 0, headerLength);
    const size_t columns = dbfFieldCount(header, headerLength, recordLength);
    if (columns == 0) return;
    FileEntry& e = ctx.entry;
    e.kind = kindTable;
    setTypeTag(e, "DBF ");
    e.columns = static_cast<uint16_t>(columns);
    // A record count above 65,535 does not fit the field: it shows as 65,535.
    e.rows = static_cast<uint16_t>(std::min<uint64_t>(records, rowsMax));
}

void analyseWorksheet(AnalysisContext& ctx) {
    const size_t filled = headerBytesInFile(ctx);
    // The first record is the beginning-of-file record: opcode 0, two bytes of version.
    if (filled < wksBofSize || ctx.le16(0) != 0 || ctx.le16(wksRecordLengthAt) != wksBofLength) return;
    FileEntry& e = ctx.entry;
    e.kind = kindWorksheet;
    setTypeTag(e, "WKS ");
    for (const WorksheetVariant& v : worksheetVariants)
        if (ctx.u8(wksVersionAt) == v.version) setTypeTag(e, v.tag);

    // Steps are at least 4 and not cut to 16 bits, so a length of 0xFFFC moves the walk past byte 256 and ends it.
    size_t pos = 0;
    while (pos < headerReadSize && ctx.u8(pos) != wksRangeOpcode)
        pos += wksRecordHeaderSize + ctx.le16(pos + wksRecordLengthAt);
    if (pos >= headerReadSize) return;

    if (headerReadSize - pos < wksRangeRecordSize && filled == headerReadSize) {
        // A range record running past the first 256 bytes has the rest of its fields read from the file.
        ctx.seek(headerReadSize);
        ctx.readIntoBuffer(headerReadSize, wksRangeRecordSize);
    }
    auto startAt = [&ctx](size_t at) {
        const uint16_t v = ctx.le16(at);
        return v == wksNoStart ? uint16_t{0} : v;
    };
    e.columns = static_cast<uint16_t>(ctx.le16(pos + wksRangeEndColumnAt) - startAt(pos + wksRangeStartColumnAt) + 1);
    e.rows = static_cast<uint16_t>(ctx.le16(pos + wksRangeEndRowAt) - startAt(pos + wksRangeStartRowAt) + 1);
}
