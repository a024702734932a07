// Data-table analysers: dBASE tables and worksheets, on fixtures built in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "support/analysis_harness.h"

namespace {

// A dBASE table header: version, record count, header length, `fields`
// descriptors and, unless endMark is false, the 0Dh after them; padded to
// `size` bytes when that is larger.
Bytes dbf(uint8_t version, uint32_t records, uint16_t headerLength, size_t fields, bool endMark = true,
          size_t size = 0) {
    Bytes b;
    b.u8(version).raw({95, 3, 7}).u32(records).u16(headerLength).u16(10).zeros(20);
    for (size_t i = 0; i < fields; ++i)
        b.text("FIELD" + std::to_string(i % 10)).zeros(5).text("C").zeros(4).raw({9, 0}).zeros(14);
    if (endMark) b.u8(0x0D);
    b.padTo(size);
    return b;
}

// The columns after name, size, date and time.
std::string infoColumns(const FileEntry& e) { return normalLine(e).substr(39); }

}  // namespace

TEST(Dbf, ListsFieldsAndRecords) {
    initMessages();  // the unit texts of the info columns
    FileEntry e = analyseBytes("TABLE.DBF", dbf(0x03, 2, 193, 5));
    EXPECT_EQ(e.kind, kindTable);
    EXPECT_EQ(normalLine(e), "TABLE    DBF      193  03-07-95   1:45p DBF    5 Fields     2 Record");
}

TEST(Dbf, HeaderAndCountCases) {
    initMessages();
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
        {"header length 1000 stops at the end mark", dbf(0x03, 9, 1000, 5, true, 1000), true, 5, 9},
        {"fields beyond 256 bytes are read on", dbf(0x03, 1, 32 + 20 * 32 + 1, 20), true, 20, 1},
        {"header length 4000 counts at most 63 fields", dbf(0x03, 1, 4000, 100, false), true, 63, 1},
        {"header length 2048 counts at most 63 fields", dbf(0x03, 1, 2048, 70), true, 63, 1},
        {"header length ends the count without an end mark", dbf(0x03, 1, 32 + 4 * 32, 6, false), true, 4, 1},
        {"header length 0", dbf(0x03, 5, 0, 3), true, 0, 5},
        {"70000 records show as 65535", dbf(0x03, 70000, 97, 2), true, 2, 65535},
        {"exactly 65535 records", dbf(0x03, 65535, 97, 2), true, 2, 65535},
        {"header cut by the end of the file", dbf(0x03, 4, 193, 2, false), true, 2, 4},
        {"version 02h", dbf(0x02, 2, 97, 2), false, 0, 0},
        {"Visual FoxPro version 30h", dbf(0x30, 2, 97, 2), true, 2, 2},
        {"Visual FoxPro with autoincrement 31h", dbf(0x31, 2, 97, 2), true, 2, 2},
        {"Visual FoxPro with varchar 32h", dbf(0x32, 2, 97, 2), true, 2, 2},
        {"dBASE IV with a memo 8Eh", dbf(0x8E, 4, 65, 1), true, 1, 4},
        {"HiPer-Six F5h", dbf(0xF5, 4, 65, 1), true, 1, 4},
        {"version 10h", dbf(0x10, 2, 97, 2), false, 0, 0},
        {"empty file", {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("TABLE.DBF", c.bytes);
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
    b.u16(0).u16(2).u16(version);
    b.data.insert(b.data.end(), between.data.begin(), between.data.end());
    b.u16(rangeOpcode).u16(8).u16(startColumn).u16(startRow).u16(endColumn).u16(endRow);
    return b.u16(1).u16(0);
}

}  // namespace

TEST(Worksheet, ListsTheRangeAsColumnsAndRows) {
    initMessages();
    FileEntry e = analyseBytes("BUDGET.WK1", worksheet(0x0406, 0, 0, 7, 99));
    EXPECT_EQ(e.kind, kindWorksheet);
    EXPECT_EQ(normalLine(e), "BUDGET   WK1       22  03-07-95   1:45p WKS2   8 Colum.   100 Rows  ");
}

TEST(Worksheet, VersionRangeAndWalkCases) {
    initMessages();
    const Bytes label = Bytes().u16(0x0F).u16(6).text("Total").u8(0);
    // The walk reaches offset 250, so the range's fields run past byte 256.
    const Bytes filler = Bytes().u16(0x0F).u16(250 - 6 - 4).zeros(250 - 6 - 4);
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
    FileEntry e = analyseBytes("CUT.WKS", Bytes().u16(0).u16(2).u16(0x0406));
    EXPECT_EQ(e.typeTag, "WKS2");
    EXPECT_EQ(e.columns, 0);
    EXPECT_EQ(e.rows, 0);

    const std::vector<uint8_t> full = dbf(0x03, 4, 193, 5);
    analyseBytes("FULL.DBF", full);
    e = analyseBytes("CUT.DBF", std::vector<uint8_t>(full.begin(), full.begin() + 40));
    EXPECT_EQ(e.columns, 1);
    EXPECT_EQ(e.rows, 4);
}
