// Data-table analysers: dBASE tables and worksheets, on fixtures built in code.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/analysis_harness.h"

namespace {

// A dBASE table: version, record count, header length, `fields` character
// descriptors of 9 bytes and, unless endMark is false, the 0Dh after them;
// the record length in its header is recordLength, or that of the fields
// (a deletion mark and 9 bytes each) when 0. The records follow the
// header; the file is padded to `size` bytes when that is larger.
Bytes dbf(uint8_t version, uint32_t records, uint16_t headerLength, size_t fields, bool endMark = true,
          size_t size = 0, uint16_t recordLength = 0) {
    // The default adds one byte for the deletion mark to 9 for each field, so 5 fields give 46. A
    // recordLength other than 0 is used both in the header and for the space the records take, so
    // a table can contradict its descriptors and still hold all its records.
    const uint16_t length = recordLength != 0 ? recordLength : static_cast<uint16_t>(1 + 9 * fields);
    Bytes b;
    // These calls fill exactly 32 bytes, which fixes the offsets the tests patch: the month is at
    // 2, the record count at 4, the header length at 8 and the record length at 10.
    b.u8(version).raw({95, 3, 7}).u32(records).u16(headerLength).u16(length).zeros(20);
    // Each descriptor takes 32 bytes: the name fills 11, the type is at 11 and the field length 9
    // at 16. The modulo keeps every name at six characters, since "FIELD10" would shift the bytes
    // after it. Names therefore repeat from the eleventh field on.
    for (size_t i = 0; i < fields; ++i)
        b.text("FIELD" + std::to_string(i % 10)).zeros(5).text("C").zeros(4).raw({9, 0}).zeros(14);
    if (endMark) b.u8(0x0D);
    b.padTo(headerLength);
    // The count is widened before multiplying, so the product is computed as a size_t. Padding
    // starts from the current size, so records follow the descriptors even where headerLength is
    // smaller than the space those take.
    b.padTo(b.size() + size_t{records} * length);
    b.padTo(size);
    return b;
}

// Works on its own copy, so the caller's fixture stays whole. A size above the current one would
// append zeros instead of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// The columns after name, size, date and time.
std::string infoColumns(const FileEntry& e) { return normalLine(e).substr(39); }

}  // namespace

// The header length 193 is 32 bytes, five descriptors of 32 and the end mark. Two records of 46
// bytes bring the file to the 285 bytes in the listing.
TEST(Dbf, ListsFieldsAndRecords) {
    FileEntry e = analyseBytes("TABLE.DBF", dbf(0x03, 2, 193, 5));
    EXPECT_EQ(e.kind, kindTable);
    EXPECT_EQ(normalLine(e), "TABLE    DBF      285  03-07-95   1:45p DBF    5 Fields     2 Record");
}

// A format without a magic number names no file of random bytes.
TEST(Dbf, RandomBytesAreNoTable) {
    // The fixed seed makes the same 500 files on every run, so a failure can be repeated.
    std::mt19937 random(25);
    int named = 0;
    for (int k = 0; k < 500; ++k) {
        std::vector<uint8_t> bytes(4096);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        named += analyseBytes("RANDOM.DBF", bytes).kind != kindNone;
    }
    EXPECT_EQ(named, 0);
}

// Accepted rows vary the version, header length and counts. Most rejected rows spoil one property
// of a table that is otherwise accepted. For example, the table patched to 50 records is only 97
// bytes long, while those records would need 950 more. A count of 70000 must stop at 65535, where
// plain truncation to 16 bits would give 4464.
TEST(Dbf, HeaderAndCountCases) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool recognised;
        uint16_t columns;
        uint16_t rows;
    } cases[] = {
        {"1234 records, 7 fields", dbf(0x03, 1234, 257, 7), true, 7, 1234},
        {"memo table version 83h", dbf(0x83, 3, 129, 3), true, 3, 3},
        {"dBASE IV version 8Bh", dbf(0x8B, 0, 65, 1), true, 1, 0},
        {"header length 1000 stops at the end mark", dbf(0x03, 9, 1000, 5), true, 5, 9},
        {"fields beyond 256 bytes are read on", dbf(0x03, 1, 32 + 20 * 32 + 1, 20), true, 20, 1},
        {"100 fields, a header of 3233 bytes", dbf(0x03, 1, 32 + 100 * 32 + 1, 100), true, 100, 1},
        {"70000 records show as 65535", dbf(0x03, 70000, 97, 2), true, 2, 65535},
        {"exactly 65535 records", dbf(0x03, 65535, 97, 2), true, 2, 65535},
        {"Visual FoxPro version 30h", dbf(0x30, 2, 97, 2), true, 2, 2},
        {"Visual FoxPro with autoincrement 31h", dbf(0x31, 2, 97, 2), true, 2, 2},
        {"Visual FoxPro with varchar 32h", dbf(0x32, 2, 97, 2), true, 2, 2},
        {"dBASE IV with a memo 8Eh", dbf(0x8E, 4, 65, 1), true, 1, 4},
        {"HiPer-Six F5h", dbf(0xF5, 4, 65, 1), true, 1, 4},
        {"version 02h", dbf(0x02, 2, 97, 2), false, 0, 0},
        {"version 10h", dbf(0x10, 2, 97, 2), false, 0, 0},
        // Without a magic number every field must agree.
        {"no end mark before the header length", dbf(0x03, 1, 32 + 4 * 32, 6, false), false, 0, 0},
        {"header length 0", dbf(0x03, 5, 0, 3), false, 0, 0},
        {"header longer than the file", cut(dbf(0x03, 0, 193, 2), 150), false, 0, 0},
        {"records beyond the end of the file", Bytes(dbf(0x03, 0, 97, 2)).put32(4, 50), false, 0, 0},
        {"record length not the fields' sum", dbf(0x03, 2, 97, 2, true, 0, 30), false, 0, 0},
        {"month 13", Bytes(dbf(0x03, 2, 97, 2)).put8(2, 13), false, 0, 0},
        {"field type 'Z'", Bytes(dbf(0x03, 2, 97, 2)).put8(32 + 11, 'Z'), false, 0, 0},
        {"field name of control bytes", Bytes(dbf(0x03, 2, 97, 2)).put8(33, 1), false, 0, 0},
        {"empty file", {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("TABLE.DBF", c.bytes);
        // The columns and rows of a rejected case are placeholders, so only the kind is compared.
        if (!c.recognised) {
            EXPECT_EQ(e.kind, kindNone) << c.what;
            continue;
        }
        EXPECT_EQ(e.typeTag, "DBF ") << c.what;
        EXPECT_EQ(e.kind, kindTable) << c.what;
        EXPECT_EQ(e.columns, c.columns) << c.what;
        EXPECT_EQ(e.rows, c.rows) << c.what;
    }
    for (const char* name : {"TABLE.DBK", "TABLE.CAT"})
        EXPECT_EQ(infoColumns(analyseBytes(name, dbf(0x03, 12, 129, 3))), " DBF    3 Fields    12 Record") << name;
}

namespace {

// A worksheet: the version record, then `between` as further records, then
// a range record, then the end record.
Bytes worksheet(uint16_t version, uint16_t startColumn, uint16_t startRow, uint16_t endColumn, uint16_t endRow,
                const Bytes& between = Bytes(), uint16_t rangeOpcode = 6) {
    Bytes b;
    // Every record is an opcode, a payload length and the payload, all in 16-bit units here. The
    // version record thus takes 6 bytes, and whatever is in `between` starts at offset 6.
    b.u16(0).u16(2).u16(version);
    // The bytes go in unchanged, so `between` must already hold complete records with their own
    // opcode and length.
    b.data.insert(b.data.end(), between.data.begin(), between.data.end());
    b.u16(rangeOpcode).u16(8).u16(startColumn).u16(startRow).u16(endColumn).u16(endRow);
    return b.u16(1).u16(0);
}

}  // namespace

// Both ends of the range count: 7 - 0 + 1 gives 8 columns and 99 - 0 + 1 gives 100 rows. The 22
// bytes are 6 for the version record, 12 for the range and 4 for the end.
TEST(Worksheet, ListsTheRangeAsColumnsAndRows) {
    FileEntry e = analyseBytes("BUDGET.WK1", worksheet(0x0406, 0, 0, 7, 99));
    EXPECT_EQ(e.kind, kindWorksheet);
    EXPECT_EQ(normalLine(e), "BUDGET   WK1       22  03-07-95   1:45p WKS2   8 Colum.   100 Rows  ");
}

TEST(Worksheet, VersionRangeAndWalkCases) {
    // The length 6 covers the five letters and the closing zero, so the next record starts right
    // after it.
    const Bytes label = Bytes().u16(0x0F).u16(6).text("Total").u8(0);
    // The walk reaches offset 250, so the range's fields run past byte 256.
    const Bytes filler = Bytes().u16(0x0F).u16(250 - 6 - 4).zeros(250 - 6 - 4);
    // Counts are end - start + 1 in 16 bits, so columns 5 to 0 give -4, shown as 65532. A range of
    // all FFFFh means an empty sheet and gives 0, not the 1 of that formula. With length FFFCh the
    // next record would be at 6 + 4 + 65532 = 65542, which in 16 bits is 6 again, the same record;
    // the walk must end there and never reach the range behind it. An unknown version is still a
    // worksheet, with a blank fourth character in its tag.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool recognised;
        std::string tag;
        uint16_t columns;
        uint16_t rows;
    } cases[] = {
        {"Lotus 1A", worksheet(0x0404, 0, 0, 7, 99), true, "WKS1", 8, 100},
        {"Symphony", worksheet(0x0405, 0, 0, 0, 0), true, "WKSS", 1, 1},
        {"Quattro", worksheet(0x5120, 2, 3, 10, 40), true, "WKSQ", 9, 38},
        {"Quattro Pro", worksheet(0x0021, 0, 0, 3, 3), true, "WKSq", 4, 4},
        {"unknown version", worksheet(0x0007, 1, 1, 1, 1), true, "WKS ", 1, 1},
        {"empty sheet", worksheet(0x0406, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), true, "WKS2", 0, 0},
        {"end before start wraps", worksheet(0x0406, 5, 0, 0, 0), true, "WKS2", 65532, 1},
        {"range after other records", worksheet(0x0406, 0, 0, 2, 9, label), true, "WKS2", 3, 10},
        {"only the opcode's low byte counts", worksheet(0x0406, 0, 0, 2, 9, {}, 0x0106), true, "WKS2", 3, 10},
        {"range fields past byte 256 are read on", worksheet(0x0406, 1, 1, 4, 20, filler), true, "WKS2", 4, 20},
        {"no range record", Bytes().u16(0).u16(2).u16(0x0406).u16(1).u16(0), true, "WKS2", 0, 0},
        {"length FFFCh ends the walk",
         Bytes().u16(0).u16(2).u16(0x0406).u16(0x0F).u16(0xFFFC).u16(6).u16(8).u16(0).u16(0).u16(5).u16(5), true,
         "WKS2", 0, 0},
        {"range cut by the end of the file", Bytes().u16(0).u16(2).u16(0x0406).u16(6).u16(8).u16(0).u16(0), true,
         "WKS2", 1, 1},
        {"first opcode not 0", worksheet(0x0406, 0, 0, 7, 99).put16(0, 1), false, "", 0, 0},
        {"one byte", Bytes().u8(0), false, "", 0, 0},
    };
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("SHEET.WKS", c.bytes);
        // A rejected file has no tag or range to compare, so its remaining expectations are
        // skipped.
        if (!c.recognised) {
            EXPECT_EQ(e.kind, kindNone) << c.what;
            continue;
        }
        EXPECT_EQ(e.kind, kindWorksheet) << c.what;
        EXPECT_EQ(e.typeTag, c.tag) << c.what;
        EXPECT_EQ(e.columns, c.columns) << c.what;
        EXPECT_EQ(e.rows, c.rows) << c.what;
    }
    for (const char* name : {"SHEET.WQ1", "SHEET.WQ2"})
        EXPECT_EQ(infoColumns(analyseBytes(name, worksheet(0x5120, 0, 0, 1, 1))), " WKSQ   2 Colum.     2 Rows  ")
            << name;
}

TEST(DataTables, ShortFileAfterAFullOneShowsNothingOfIt) {
    // Nothing of the previous file may show in the short one.
    analyseBytes("FULL.WKS", worksheet(0x0406, 0, 0, 7, 99, Bytes().u16(0x0F).u16(12).zeros(12)));
    // The version record alone is enough to be recognised, but no range follows. Counts of 8 and
    // 100 here would have come from the file before.
    FileEntry e = analyseBytes("CUT.WKS", Bytes().u16(0).u16(2).u16(0x0406));
    EXPECT_EQ(e.typeTag, "WKS2");
    EXPECT_EQ(e.columns, 0);
    EXPECT_EQ(e.rows, 0);

    // This table is 193 + 4 * 46 = 377 bytes long. The 40 bytes kept below are its header and the
    // first 8 bytes of a descriptor, so old bytes left behind them would complete a valid table of
    // 5 fields and 4 records.
    const std::vector<uint8_t> full = dbf(0x03, 4, 193, 5);
    // The result is dropped because the call matters only for what it might leave behind; it must
    // come right before the short file.
    analyseBytes("FULL.DBF", full);
    e = analyseBytes("CUT.DBF", std::vector<uint8_t>(full.begin(), full.begin() + 40));
    EXPECT_EQ(e.kind, kindNone);  // a header cut by the end of the file is no table
    EXPECT_EQ(e.columns, 0);
    EXPECT_EQ(e.rows, 0);
}
