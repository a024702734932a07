// Fonts from Debian's font packages and dBASE tables made by shapelib's
// tools, listed by the built program and checked against what the producing
// tools report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;


// Standard output of a shell command.
std::string capture(const std::string& command) { return commandOutput(command); }

// The single quotes keep the shell from touching blanks, $ and *, so s itself must hold no single
// quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Binary mode keeps the bytes as they stand. A file that cannot be opened gives an empty string
// and no error, so callers check what they got: its size, its signature or a name found in it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A text already as wide as the column comes back whole, never cut: "40" in 4 columns gives two
// blanks and "40".
std::string rightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// s cut or padded with blanks to width, as the description column shows it.
std::string padded(const std::string& s, size_t width) {
    // The min keeps the unsigned subtraction from wrapping when s is longer than width. With width
    // 20, a name of 14 characters gets 6 blanks and one of 28 is cut to 20 and gets none.
    return s.substr(0, width) + std::string(width - std::min(width, s.size()), ' ');
}

// The columns after name, size, date and time of the line listing `dosName`
// (an 8.3 name such as "SANS.TTF"); empty when no line lists it.
std::string infoColumnsOf(const RunResult& r, const std::string& dosName) {
    // Builds the 13 columns that start a line: "SANS.TTF" becomes "SANS", 5 blanks, "TTF" and 1
    // blank. dosName needs a dot, at most 9 characters before it and at most 4 after, or the
    // unsigned blank counts wrap. The padding also makes the match exact, so that ROMAN does not
    // find a longer name that begins the same way.
    const size_t dot = dosName.find('.');
    const std::string base = dosName.substr(0, dot), ext = dosName.substr(dot + 1);
    const std::string prefix = base + std::string(9 - base.size(), ' ') + ext + std::string(4 - ext.size(), ' ');
    for (const std::string& line : outputLines(r.out))
        if (line.compare(0, prefix.size(), prefix) == 0) return line.size() > 39 ? line.substr(39) : std::string();
    // The marker differs from the empty string returned for a file that is listed without a type,
    // so a test that expects empty columns still fails when the file is absent from the listing.
    return "<" + dosName + " not listed>";
}

// Reads a little-endian dword from its highest byte down: 78 56 34 12 gives 12345678h. The cast to
// uint8_t stops a char of 80h or more from spreading its sign over the upper bits. Fewer than 4
// bytes at that place give 0.
uint32_t dwordIn(const std::string& bytes, size_t at) {
    if (bytes.size() < at + 4) return 0;
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(bytes[at + k]);
    return v;
}

}  // namespace

// The expected names come from fc-scan, not from constants, so the test holds for whatever release
// of the fonts is installed. The fonts are copied under 8.3 names because infoColumnsOf looks
// lines up by such names.
TEST(FontTableRealFiles, DejaVuTrueTypeFontsShowTheirFullName) {
    const std::string dir = "/usr/share/fonts/truetype/dejavu/";
    REQUIRE_TOOLS("fc-scan", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const struct {
        const char* file;
        const char* dosName;
    } fonts[] = {
        {"DejaVuSans.ttf", "SANS.TTF"},           {"DejaVuSans-Bold.ttf", "SANSB.TTF"},
        {"DejaVuSansMono.ttf", "MONO.TTF"},       {"DejaVuSansMono-Bold.ttf", "MONOB.TTF"},
        {"DejaVuSerif.ttf", "SERIF.TTF"},         {"DejaVuSerif-Bold.ttf", "SERIFB.TTF"},
    };
    TempTree tree;
    std::vector<std::string> fullNames;
    for (const auto& f : fonts) {
        tree.file(f.dosName, readFile(dir + f.file));
        // A font may carry its full name in several languages; [0] takes the first. The format
        // ends in no newline, so the output can serve as the name directly.
        std::string name = capture("fc-scan --format '%{fullname[0]}' " + quoted(dir + f.file));
        fullNames.push_back(name);
        // An empty name would turn the expected column into plain blanks, which a listing that
        // found no name would also show.
        ASSERT_FALSE(name.empty()) << f.file;
    }
    // The same folder is listed twice, as /XW widens the description from 20 to 32 columns and the
    // cut differs: a name of 25 characters is whole in the first listing and loses 5 in the
    // second.
    const RunResult wide = runVxdir({"/XW"}, tree.path());
    const RunResult narrow = runVxdir({}, tree.path());
    ASSERT_EQ(wide.code, 0);
    for (size_t i = 0; i < std::size(fonts); ++i) {
        EXPECT_EQ(infoColumnsOf(wide, fonts[i].dosName), " TTF   " + padded(fullNames[i], 32)) << fonts[i].file;
        EXPECT_EQ(infoColumnsOf(narrow, fonts[i].dosName), " TTF   " + padded(fullNames[i], 20)) << fonts[i].file;
    }
}

// Covers two kinds of font the DejaVu files do not: one without Macintosh name records, where the
// Windows full name has to serve, and one that starts with "OTTO" and is tagged OTF. Both are
// generated here, and each precondition is checked before the listing.
TEST(FontTableRealFiles, WindowsNamedTrueTypeAndCffOpenTypeShowTheirFullName) {
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const std::string pfb = "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb";
    REQUIRE_TOOLS("fc-scan", "fontforge", "pyftsubset", "ttx", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                  "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb");
    TempTree tree;
    // fontTools' subsetter drops the Macintosh name records; fontforge writes CFF outlines behind "OTTO".
    std::system(("pyftsubset " + quoted(dejaVu) + " --unicodes='*' --name-IDs='*' --output-file=" +
                 quoted(tree.at("WINDOWS.TTF")) + " >/dev/null 2>&1")
                    .c_str());
    // ttx prints the name table as XML. The two checks on it prove that Windows records are there
    // and Macintosh ones are not; otherwise the listing could pass by way of the Macintosh name.
    const std::string names = capture("ttx -q -t name -o - " + quoted(tree.at("WINDOWS.TTF")));
    ASSERT_NE(names.find("platformID=\"3\""), std::string::npos) << names;
    ASSERT_EQ(names.find("platformID=\"1\""), std::string::npos) << names;
    // $1 and $2 are fontforge's own script arguments, so the single quotes must keep the shell
    // from expanding them. The .otf suffix of the target selects the output format.
    std::system(("fontforge -quiet -lang=ff -c 'Open($1); Generate($2)' " + quoted(pfb) + " " +
                 quoted(tree.at("ROMAN.OTF")) + " >/dev/null 2>&1")
                    .c_str());
    ASSERT_EQ(readFile(tree.at("ROMAN.OTF")).substr(0, 4), "OTTO");
    const RunResult r = runVxdir({"/XW"}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& [dosName, tag] : {std::pair<std::string, std::string>{"WINDOWS.TTF", "TTF "}, {"ROMAN.OTF", "OTF "}}) {
        // The name is taken from the generated file, not from its source, so a name changed in the
        // conversion does not matter.
        const std::string name = capture("fc-scan --format '%{fullname[0]}' " + quoted(tree.at(dosName)));
        ASSERT_FALSE(name.empty()) << dosName;
        EXPECT_EQ(infoColumnsOf(r, dosName), " " + tag + "  " + padded(name, 32)) << dosName;
    }
}

// The name shown comes from the PFB's first line, while the expected one comes from the separate
// AFM file, so the two are read from independent sources.
TEST(FontTableRealFiles, UrwType1FontsShowTheirFontName) {
    const std::string pfbDir = "/usr/share/fonts/X11/Type1/";
    const std::string afmDir = "/usr/share/fonts/type1/urw-base35/";
    REQUIRE_TOOLS("/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb");
    const struct {
        const char* font;
        const char* dosName;
    } fonts[] = {
        {"NimbusRoman-Regular", "ROMAN.PFB"},
        {"NimbusSansNarrow-BoldOblique", "NARROW.PFB"},  // 28 characters: cut to 20 without /XW
        {"C059-Roman", "C059.PFB"},
        {"URWGothic-Book", "GOTHIC.PFB"},
        {"StandardSymbolsPS", "SYMBOL.PFB"},
    };
    TempTree tree;
    std::vector<std::string> fontNames;
    for (const auto& f : fonts) {
        tree.file(f.dosName, readFile(pfbDir + f.font + ".pfb"));
        // The metrics file shipped beside each font names it.
        std::istringstream afm(readFile(afmDir + f.font + ".afm"));
        std::string line, name;
        // Searching backwards from position 0 can match only at the start of the line. "FontName "
        // is 9 characters long, so the name is the rest from index 9. A missing AFM file yields no
        // lines and leaves name empty, which the check below reports.
        while (std::getline(afm, line))
            if (line.rfind("FontName ", 0) == 0) name = line.substr(9);
        ASSERT_FALSE(name.empty()) << f.font;
        fontNames.push_back(name);
    }
    const RunResult wide = runVxdir({"/XW"}, tree.path());
    const RunResult narrow = runVxdir({}, tree.path());
    ASSERT_EQ(wide.code, 0);
    for (size_t i = 0; i < std::size(fonts); ++i) {
        EXPECT_EQ(infoColumnsOf(wide, fonts[i].dosName), " PFB   " + padded(fontNames[i], 32)) << fonts[i].font;
        EXPECT_EQ(infoColumnsOf(narrow, fonts[i].dosName), " PFB   " + padded(fontNames[i], 20)) << fonts[i].font;
    }
}

// Complements the built fixtures, whose names sit at fixed places: here another tool lays out the
// PFM, and the test follows the two offsets in its header to learn what the listing must show.
TEST(FontTableRealFiles, FontForgeMetricsAreReadWhereTheyStand) {
    const std::string pfb = "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb";
    REQUIRE_TOOLS("fontforge", "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb");
    TempTree tree;
    // fontforge writes the metrics as roman.pfm beside this font. The font is only a by-product
    // and is removed before the listing.
    const std::string out = tree.at("roman.pfb");
    std::system(("fontforge -quiet -lang=ff -c 'Open($1); Generate($2, \"\", 0x02)' " + quoted(pfb) + " " +
                 quoted(out) + " >/dev/null 2>&1")
                    .c_str());
    const std::string pfm = readFile(tree.at("roman.pfm"));
    // This size also ensures that the dwords at 101 and 105, which end at byte 109, are really in
    // the file, so that dwordIn does not fall back to 0.
    ASSERT_GT(pfm.size(), 0xD2u) << "fontforge made no PFM";
    fs::remove(out);

    // dfDevice and dfFace point at the device and face names, wherever fontforge put them.
    const uint32_t device = dwordIn(pfm, 101), face = dwordIn(pfm, 105);
    // Both offsets must lie inside the file before they are used: compare throws for a position
    // past the end, and the pointer made from face would read outside the string.
    ASSERT_LT(device, pfm.size());
    ASSERT_LT(face, pfm.size());
    // The length 11 takes in the closing zero, so a longer device name that merely begins with
    // PostScript does not match.
    EXPECT_EQ(pfm.compare(device, 11, std::string("PostScript\0", 11)), 0) << "device name at " << device;
    const RunResult r = runVxdir({"/XW"}, tree.path());
    ASSERT_EQ(r.code, 0);
    // The face name runs to its first zero byte; if the file ends before one, the string's own
    // terminator stops it.
    EXPECT_EQ(infoColumnsOf(r, "ROMAN.PFM"), " PFM   " + padded(std::string(pfm.c_str() + face), 32));
}

// Tables are made first, then counted by dbfinfo, then renamed and listed. The listing is compared
// with dbfinfo's counts, which in turn must match the row's fields and records, so a table that
// came out wrong is not blamed on the program.
TEST(FontTableRealFiles, ShapelibTablesShowFieldAndRecordCounts) {
    REQUIRE_TOOLS("dbfcreate", "dbfadd", "dbfinfo", "python3");
    TempTree tree;
    const struct {
        const char* file;
        const char* dosName;
        int fields;
        int records;
        bool foxPro = false;
    } tables[] = {
        {"people.dbf", "PEOPLE.DBF", 3, 5},
        {"wide.dbf", "WIDE.DBF", 40, 3},  // a 1313-byte header: read on past the first 256 bytes
        {"many.dbf", "MANY.DBK", 2, 300},
        {"fox.dbf", "FOX.DBF", 3, 7, true},
    };
    // shapelib writes dBASE III tables; a Visual FoxPro table (version 30h, a 263-byte backlink after
    // the fields) is written by Python's struct.
    const char* foxPro = "import struct, sys\n"
                         "fields = [(b'NAME', b'C', 20), (b'AGE', b'N', 3), (b'NOTE', b'C', 10)]\n"
                         "header = 32 + 32 * len(fields) + 1 + 263\n"
                         "out = bytearray(struct.pack('<BBBBIHH', 0x30, 124, 12, 24, 7, header, 34) + bytes(20))\n"
                         "at = 1\n"
                         "for name, kind, size in fields:\n"
                         "    out += name.ljust(11, b'\\0') + kind + struct.pack('<I', at) + bytes([size, 0]) + bytes(14)\n"
                         "    at += size\n"
                         "out += b'\\r' + bytes(263)\n"
                         "for i in range(7): out += b' ' + b'Person'.ljust(20) + b'%3d' % (20 + i) + b'note'.ljust(10)\n"
                         "open(sys.argv[1], 'wb').write(out + b'\\x1a')\n";
    // The script's header length is 32 + 3 * 32 + 1 + 263 = 392 bytes. A record is one flag byte
    // plus 20 + 3 + 10, the 34 in the header. With 7 records and the end mark the file has 392 +
    // 238 + 1 = 631 bytes.
    tree.file("fox.py", std::string(foxPro));
    for (const auto& t : tables) {
        if (t.foxPro) {
            const std::string make = "python3 " + quoted(tree.at("fox.py")) + " " + quoted(tree.at(t.file));
            ASSERT_EQ(std::system(make.c_str()), 0) << make;
            // The script goes as soon as it has run, so it does not stand among the files listed
            // later.
            fs::remove(tree.at("fox.py"));
            continue;
        }
        const std::string path = quoted(tree.at(t.file));
        std::string create = "dbfcreate " + path, values;
        // Even fields are strings and odd ones numbers, with a value to match each. For 3 fields
        // the command ends in "-s S0 8 -n N1 5 0 -s S2 8" and the values are "v0 1 v2", in the
        // same order, as dbfadd takes them by position.
        for (int f = 0; f < t.fields; ++f) {
            create += f % 2 ? " -n N" + std::to_string(f) + " 5 0" : " -s S" + std::to_string(f) + " 8";
            values += f % 2 ? " " + std::to_string(f) : " v" + std::to_string(f);
        }
        ASSERT_EQ(std::system(create.c_str()), 0) << create;
        std::string adds;
        // All records of a table are added in one shell call. The && chain stops at the first
        // failure and passes its code on; the final "true" completes the chain after the last &&.
        for (int r = 0; r < t.records; ++r) adds += "dbfadd " + path + values + " && ";
        ASSERT_EQ(std::system((adds + "true").c_str()), 0) << t.file;
    }
    std::vector<std::pair<int, int>> reported;  // dbfinfo: "<n> Columns,  <m> Records in file"
    for (const auto& t : tables) {
        const std::string info = capture("dbfinfo " + quoted(tree.at(t.file)));
        const size_t at = info.find(" Columns,");
        ASSERT_NE(at, std::string::npos) << info;
        int columns = -1, records = -1;
        // Steps back from " Columns," to the start of its line; with no newline before it, npos +
        // 1 is 0, the start of the text. A blank in the format matches any run of blanks. Counts
        // that cannot be parsed stay -1 and fail the comparison.
        std::sscanf(info.c_str() + info.rfind('\n', at) + 1, "%d Columns, %d Records", &columns, &records);
        EXPECT_EQ(columns, t.fields) << info;
        EXPECT_EQ(records, t.records) << info;
        reported.emplace_back(columns, records);
        fs::rename(tree.at(t.file), tree.at(t.dosName));  // shapelib's tools open only .dbf names
    }
    tree.touch("");
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (size_t i = 0; i < std::size(tables); ++i) {
        const auto& t = tables[i];
        const auto [columns, records] = reported[i];
        // Counts stand in fixed columns, 4 wide for fields and 6 for records: 3 and 5 give " DBF
        // 3 Fields     5 Record". The tag is DBF for MANY.DBK as well.
        EXPECT_EQ(infoColumnsOf(r, t.dosName), " DBF " + rightAligned(std::to_string(columns), 4) + " Fields" +
                                                   rightAligned(std::to_string(records), 6) + " Record")
            << t.dosName;
    }
}

// A Windows security catalog (.CAT) is DER: its first byte 30h is also the
// version byte of a Visual FoxPro table, but no other field of a table agrees.
TEST(FontTableRealFiles, DerCatalogIsNoTable) {
    REQUIRE_TOOLS("openssl");
    TempTree tree;
    const std::string dir = quoted(tree.path());
    // The catalog is a PKCS#7 container holding just a throwaway certificate. The key and the
    // certificate are deleted at the end, so only SIGNED.CAT is left to list.
    const std::string make = "cd " + dir + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
                             "-subj /CN=vxdir -days 1 2>/dev/null && openssl crl2pkcs7 -nocrl -certfile cert.pem "
                             "-outform DER -out SIGNED.CAT && rm key.pem cert.pem";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // openssl reads it back as DER PKCS#7 signed data.
    ASSERT_NE(capture("openssl pkcs7 -inform DER -in " + quoted(tree.at("SIGNED.CAT")) + " -print").find("pkcs7-signedData"),
              std::string::npos);
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(infoColumnsOf(r, "SIGNED.CAT"), "");
}

// SQLite: the page size and the tables of the schema, as sqlite3 itself reports them.
TEST(FontTableRealFiles, SqliteDatabasesFromSqlite3) {
    REQUIRE_TOOLS("sqlite3");
    TempTree tree;
    const std::string dir = quoted(tree.path());
    // Three databases for three cases. The index and the view in shop must not count as tables. A
    // page size of 65536 does not fit the header's two-byte field, where SQLite stores it as 1.
    // The many database gets a schema too large for one page.
    const std::string make = "cd " + dir + " && sqlite3 shop.db 'create table a(x); create table b(y, z); "
                             "create index ia on a(x); create view v as select * from a; insert into a values(1);' && "
                             "sqlite3 big.db 'pragma page_size=65536; create table only(x);' && sqlite3 many.db \"" +
                             [] {
                                 std::string tables;
                                 for (int k = 0; k < 300; ++k) tables += "create table t" + std::to_string(k) + "(c);";
                                 return tables;
                             }() + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const RunResult r = runVxdir({"/XW"}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const char* base : {"shop", "big", "many"}) {
        SCOPED_TRACE(base);
        const std::string db = quoted(tree.at(std::string(base) + ".db"));
        const std::string pageSize = capture("sqlite3 " + db + " 'pragma page_size;'");
        const std::string tables = capture("sqlite3 " + db + " \"select count(*) from sqlite_master where type='table';\"");
        // The schema of 300 tables spans pages beyond the first: its count is not read there.
        const bool onFirstPage = std::string(base) != "many";
        // Cuts the answer at its newline; without one, find gives npos and substr keeps the whole
        // text.
        const std::string count = onFirstPage ? tables.substr(0, tables.find('\n')) : "?";
        // One table takes the singular: big gives "1 table, page 65536", while many gives "?
        // tables, page " and its size.
        std::string text = count + (count == "1" ? " table, page " : " tables, page ") + pageSize.substr(0, pageSize.find('\n'));
        std::string dosBase = base;
        // toupper is undefined for negative values, hence the cast through unsigned char.
        for (char& c : dosBase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The text must not exceed 32 characters, or the blank count wraps; "1 table, page 65536"
        // has 19 and gets 13 blanks.
        EXPECT_EQ(infoColumnsOf(r, dosBase + ".DB"), " SQL3  " + text + std::string(32 - text.size(), ' '));
    }
}
