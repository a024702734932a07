// The coloured listing: lines on a terminal, the colour file, the pause,
// and the cases that must stay plain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/colour_listing.h"
#include "platform/dos.h"
#include "support/analysis_harness.h"
#include "support/pty_run.h"
#include "support/run_program.h"

namespace {

// The default cells: names white, extensions yellow, sizes red, dates
// magenta, times green, tags cyan, on the terminal's own background.
const std::string white = "\x1b[1;37m";
const std::string yellow = "\x1b[1;33m";
const std::string red = "\x1b[1;31m";
const std::string magenta = "\x1b[1;35m";
const std::string green = "\x1b[1;32m";
const std::string cyan = "\x1b[1;36m";
// The erase to the end of the line comes before the line feed, so cells left from earlier output
// to the right of the text are cleared while the listing's own colour is still set.
const std::string lineClose = "\x1b[K\n";
const std::string restore = "\x1b[0m";  // the start colour on this host

// A cell of the marker table below: "<row.cell>".
std::string mark(int row, int cell) { return "<" + std::to_string(row) + "." + std::to_string(cell) + ">"; }

// A colour file whose every cell holds its own marker, so that the output
// shows which cell each column was given.
std::string markerColourFile() {
    std::string bytes;
    for (int r = 0; r < colourRows; ++r)
        for (int c = 0; c < colourCells; ++c) {
            // A cell takes 1 + colourCellMax bytes: the length, the text, then zeros up to the
            // full width. The marker "<0.0>" gives the length 5 and its five characters. A marker
            // longer than colourCellMax would make the unsigned subtraction below wrap, so rows
            // and cells have to stay at one digit or close to it.
            const std::string m = mark(r, c);
            bytes += static_cast<char>(m.size());
            bytes += m + std::string(colourCellMax - m.size(), '\0');
        }
    return bytes;
}

// The host file system's label and serial and the free space vary by machine.
std::string masked(const std::string& out) {
    // The match stops at a carriage return, a line feed or an escape, so the colour codes that
    // close the line survive the masking and are still compared.
    static const std::regex label(" Volume in drive ([A-Z]) is [^\r\n\x1b]*");
    // The label is put into one fixed form here, with the drive letter kept; maskVolatile then
    // takes care of the serial number and the free space, which the expected texts write as
    // XXXX-XXXX and N.
    return maskVolatile(std::regex_replace(out, label, " Volume in drive $1 has no label"));
}

// The header of a first pass in row 0's cells of the default table.
std::string colourHeader(const std::string& directory, const std::string& headerCell = white) {
    // The cell is given at the volume line and again at the directory line, but not at the serial
    // number between them, which goes on in the colour already set.
    return headerCell + " Volume in drive T has no label" + lineClose + " Volume serial number is XXXX-XXXX" + lineClose +
           headerCell + " Directory of " + directory + lineClose;
}

// 7 March 1995, 13:45, as the tree's files are dated.
constexpr uint32_t fixedTime = (uint32_t{(1995 - 1980) << 9 | 3 << 5 | 7} << 16) | (13 << 11 | 45 << 5);

}  // namespace

// ---- The line of one entry, with every cell of the table told apart ----

namespace {

// The lines are built with a table of markers, each cell telling its row and column.
class ColourLine : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string markers = markerColourFile();
        // The copy reads as many bytes as the table's cells take, so the marker string must be at
        // least that long: both are laid out by row, then by cell, with the length byte first.
        std::memcpy(static_cast<void*>(colours.cells), markers.data(), sizeof colours.cells);
        format.country.dateSeparator = '-';
        format.country.timeSeparator = ':';
        format.country.decimalSeparator = '.';
    }
    // One test sets DIRCOLOR in this process itself. Clearing it here, and not at the end of that
    // test, keeps it from later tests even when an assertion ends the test early.
    void TearDown() override { unsetenv("DIRCOLOR"); }
    // The format of a case's line: wide or not.
    const LineFormat& formatOf(bool wide) {
        // The fixture's one format is changed and handed out by reference, so a result holds only
        // until the next call. The callers use it within the same expression.
        format.wide = wide;
        return format;
    }

    // SetUp overwrites these defaults with the markers; a test that needs the default cells has to
    // assign them again.
    ColourTable colours = defaultColourTable;
    LineFormat format;
};

// Fields not set here keep the defaults of FileEntry, and a case sets those its kind shows. The
// fixed time is what firstColumns expects as 03-07-95 and 1:45p.
FileEntry entryOf(const std::string& name, uint64_t size, uint8_t kind = kindNone, const std::string& tag = "") {
    FileEntry e;
    e.attr = attrArchive;
    e.name = name;
    e.size = size;
    e.time = fixedTime;
    e.kind = kind;
    e.typeTag = tag;
    return e;
}

// The five cells that start a line in any row: name, extension, size, date and time. The caller
// passes the first three already padded, to 9, 4 and 8 characters, so that a wrong width shows up
// in the comparison.
std::string firstColumns(int row, const std::string& base, const std::string& ext, const std::string& size) {
    return mark(row, 0) + base + mark(row, 1) + ext + mark(row, 2) + size + mark(row, 3) + "  03-07-95" + mark(row, 4) +
           "   1:45p";
}

struct ColourCase {
    const char* what;
    FileEntry entry;
    bool wide;
    std::string expected;
};

// One entry is changed from case to case and copied into the list at each step. What a case does
// not set again stays from the case before, until entryOf starts a new entry; moving a case can
// therefore change what it tests.
std::vector<ColourCase> lineCases() {
    std::vector<ColourCase> cases;
    FileEntry e = entryOf("DATA.XYZ", 5);
    cases.push_back({"unrecognised: five cells of row 0", e, false, firstColumns(0, "DATA     ", "XYZ ", "       5")});
    // The name is split into two literals because a hexadecimal escape takes in the hexadecimal
    // digits that follow it: written as one, \x01B would be a single escape. Both control
    // characters are expected as question marks.
    e = entryOf(
        "A\x01"
        "B.X\x7F",
        9);
    cases.push_back({"control characters of a name", e, false, firstColumns(0, "A?B      ", "X?  ", "       9")});
    e = entryOf("PICS.GIF", 0);
    e.attr = attrDirectory;
    cases.push_back(
        {"a directory is row 0 whatever its name", e, false, firstColumns(0, "PICS     ", "GIF ", "<DIR>   ")});

    e = entryOf("SUNSET.GIF", 12345, kindPicture, "GIF ");
    e.width = 640;
    e.height = 480;
    e.colours = 256;
    // Three bytes are copied without a closing zero, and the two of the image mark likewise: they
    // are fields of fixed width, not C strings.
    std::memcpy(e.compression, "LZW", 3);
    std::memcpy(e.imageMark, "  ", 2);
    const std::string pictureStart = firstColumns(1, "SUNSET   ", "GIF ", "   12345") + mark(1, 5) + " GIF ";
    cases.push_back(
        {"picture: nine cells of row 1", e, false,
         pictureStart + mark(1, 6) + "   640 x 480 x 256" + mark(1, 7) + "          " + mark(1, 8) + "  LZW  "});
    // With colours at 0 the third figure of the size shows 0, and colourCount fills the cell that
    // was ten blanks in the case before. The escape in the image mark must come out as a question
    // mark.
    e.colours = 0;
    e.colourCount = 16777216;
    std::memcpy(e.imageMark, "i\x1b", 2);
    cases.push_back(
        {"picture, wide fields, a second colour figure", e, true,
         pictureStart + mark(1, 6) + "   640 x  480 x    0" + mark(1, 7) + "    16777216" + mark(1, 8) + "    LZWi?"});

    e = entryOf("SONG.WAV", 800, kindSound, "WAVE");
    // The description is padded to 20 characters, 7 of text and 13 blanks, which is the width the
    // expected column has after its two leading blanks.
    e.description = "My song" + std::string(13, ' ');
    e.soundInfo = 2;
    e.duration = 75;
    const std::string soundStart = firstColumns(3, "SONG     ", "WAV ", "     800") + mark(3, 5) + " WAVE" +
                                   mark(3, 6) + "  My song             " + mark(3, 7) + "   2" + mark(3, 8);
    cases.push_back({"sound with a playing time", e, false, soundStart + "   1:15"});
    // 75 seconds were shown as 1:15. With 0 there is no text after the cell, yet the cell itself
    // is still written, which is why soundStart already ends with it.
    e.duration = 0;
    cases.push_back({"sound without a playing time keeps its third cell", e, false, soundStart});

    e = entryOf("READ.ME", 20, kindText, "TEXT");
    e.description = "\x1b[31mEVIL" + std::string(11, ' ');
    cases.push_back({"text: a description cannot steer the terminal", e, false,
                     firstColumns(5, "READ     ", "ME  ", "      20") + mark(5, 5) + " TEXT" + mark(5, 6) +
                         "  ?[31mEVIL           "});

    e = entryOf("DB.DBF", 700, kindTable, "DBF ");
    e.columns = 5;
    e.rows = 300;
    cases.push_back({"dBASE table", e, false,
                     firstColumns(4, "DB       ", "DBF ", "     700") + mark(4, 5) + " DBF " + mark(4, 6) +
                         "   5 Fields" + mark(4, 7) + "   300 Record"});
    // The same 5 and 300 now read as columns and rows in place of fields and records: the words
    // depend on the entry's kind, while the row of the colour table stays 4.
    e.kind = kindWorksheet;
    e.typeTag = "WK1 ";
    cases.push_back({"worksheet", e, false,
                     firstColumns(4, "DB       ", "DBF ", "     700") + mark(4, 5) + " WK1 " + mark(4, 6) +
                         "   5 Colum." + mark(4, 7) + "   300 Rows  "});
    // The columns and rows still hold 5 and 300, so the line ending after the tag is not due to
    // empty fields.
    e.kind = 18;
    e.typeTag = "DATA";
    cases.push_back({"a table kind without info", e, false,
                     firstColumns(4, "DB       ", "DBF ", "     700") + mark(4, 5) + " DATA"});

    const std::string desc = "Calculator" + std::string(10, ' ');
    e = entryOf("CALC.EXE", 4000, kindProgram, "WIN ");
    e.description = desc;
    e.versionMajor = 3;
    e.versionMinor = 10;
    // The two flags together give the "3 F" after the version 3.10.
    e.programFlags = 2 | 8;
    const std::string programStart = firstColumns(2, "CALC     ", "EXE ", "    4000") + mark(2, 5);
    cases.push_back({"Windows program: version in the second cell", e, false,
                     programStart + " WIN " + mark(2, 6) + "  " + desc + mark(2, 7) + "  3.10  3 F"});
    // The flags stay set from the case before, but only the version is expected for this tag, with
    // blanks after it.
    e.typeTag = "W386";
    e.versionMajor = 4;
    e.versionMinor = 0;
    cases.push_back(
        {"386 driver", e, false, programStart + " W386" + mark(2, 6) + "  " + desc + mark(2, 7) + "  4.00  "});
    // The version is still 4.0 here and must not show: eight blanks stand where "  4.00  " was, so
    // the L falls in the column where the flags began.
    e.typeTag = "OS/2";
    e.programFlags = 1;
    cases.push_back(
        {"OS/2 program", e, false, programStart + " OS/2" + mark(2, 6) + "  " + desc + mark(2, 7) + "        L"});
    // Neither the version nor the flag left from the case before may show, and no cell 7 is
    // written. The wide form puts 14 blanks before the description where the other programs have
    // two.
    e.typeTag = "EXE ";
    cases.push_back(
        {"DOS program: no second cell", e, true, programStart + " EXE " + mark(2, 6) + std::string(14, ' ') + desc});

    e = entryOf("PACK.ZIP", 9000, kindArchive, "ZIP ");
    e.fileCount = 12;
    e.ratio = 57;
    e.method = "Deflated";
    cases.push_back({"archive: one blank more after the percent sign", e, false,
                     firstColumns(6, "PACK     ", "ZIP ", "    9000") + mark(6, 5) + " ZIP " + mark(6, 6) +
                         "  12 Files" + mark(6, 7) + "  57 %  " + mark(6, 8) + "Deflated"});
    // The length is given because a string built from the bare literal would end at the zero byte.
    // The byte is expected as a question mark, with "red" still following it.
    e.method = std::string("Sto\0red", 7);
    cases.push_back({"a method holds a zero byte and the text after it", e, false,
                     firstColumns(6, "PACK     ", "ZIP ", "    9000") + mark(6, 5) + " ZIP " + mark(6, 6) +
                         "  12 Files" + mark(6, 7) + "  57 %  " + mark(6, 8) + "Sto?red"});
    return cases;
}

}  // namespace

TEST_F(ColourLine, EveryColumnGetsItsCellOfTheEntrysRow) {
    for (const ColourCase& c : lineCases()) {
        EXPECT_EQ(colourEntryLine(c.entry, formatOf(c.wide), colours), c.expected) << c.what;
    }
}

TEST_F(ColourLine, ALineBuiltWhereAnotherWasHoldsItsOwnPiecesOnly) {
    // A listing builds every entry's line in one Line: each case follows one
    // with more pieces and one with fewer, the archive's extra blank among them.
    const std::vector<ColourCase> cases = lineCases();
    // The pointers lead into the vector above, which must not grow while they are in use. Going
    // through the cases forwards and then backwards puts each pair of neighbours in both orders,
    // so a piece left over from a longer line would show.
    std::vector<const ColourCase*> order;
    for (const ColourCase& c : cases) order.push_back(&c);
    for (auto c = cases.rbegin(); c != cases.rend(); ++c) order.push_back(&*c);
    Line line;
    for (const ColourCase* c : order) {
        // The line is deliberately not emptied between entries: entryPieces has to replace
        // whatever the previous entry left in it.
        entryPieces(c->entry, formatOf(c->wide), line);
        EXPECT_EQ(ColourWriter(colours, {}).textOf(line), c->expected) << c->what;
    }
}

TEST_F(ColourLine, WithoutItsCellsTheLineIsThePlainLine) {
    // The ranges span the table's rows 0 to 6 and cells 0 to 8. No case holds such a text of its
    // own, so only markers are removed.
    static const std::regex markers("<[0-6]\\.[0-8]>");
    for (const ColourCase& c : lineCases()) {
        std::string plain = normalLine(c.entry, c.wide);
        // The coloured line of an archive has two blanks after the percent sign and the plain one
        // has a single blank, so the plain line is widened before the two are compared.
        if (kindGroup(c.entry.kind) == groupArchive) plain.replace(plain.find(" % "), 3, " %  ");
        EXPECT_EQ(std::regex_replace(colourEntryLine(c.entry, formatOf(c.wide), colours), markers, ""), plain)
            << c.what;
    }
}

TEST_F(ColourLine, ShortColourFileLeavesTheLaterRowsAsTheyWere) {
    // Rows 0 to 3 and the length byte and first three characters of (4, 0).
    std::string bytes = markerColourFile().substr(0, 396);
    // A cell takes 11 bytes, so four rows of nine cells are the 396 bytes above. These four bytes
    // go on into cell (4, 0) and stop there, in the middle of its text.
    bytes += std::string("\x0A\x1b[0", 4);
    TempTree tree;
    tree.file("colours", bytes);
    // SetUp has filled the table with markers. The defaults are put back so that what the file
    // does not reach can be recognised by its default colours.
    colours = defaultColourTable;
    setenv("DIRCOLOR", tree.at("colours").c_str(), 1);
    loadColourFile(colours);
    FileEntry table = entryOf("DB.DBF", 700, kindTable, "DBF ");
    table.columns = 5;
    table.rows = 300;
    // The length byte read says 10: the cell's last bytes are those it held before.
    EXPECT_EQ(colourEntryLine(table, format, colours), std::string("\x1b[0;37m\0\0\0", 10) + "DB       " + yellow + "DBF " + red + "     700" + magenta +
                                          "  03-07-95" + green + "   1:45p" + cyan + " DBF " + yellow + "   5 Fields" +
                                          yellow + "   300 Record");
    // Row 3 is the last one the file holds whole, so its markers must all be in place. The empty
    // description still takes its 22 blanks, and the missing playing time leaves cell 8 without
    // text.
    FileEntry sound = entryOf("SONG.WAV", 800, kindSound, "WAVE");
    EXPECT_EQ(colourEntryLine(sound, format, colours), mark(3, 0) + "SONG     " + mark(3, 1) + "WAV " + mark(3, 2) + "     800" +
                                          mark(3, 3) + "  03-07-95" + mark(3, 4) + "   1:45p" + mark(3, 5) + " WAVE" +
                                          mark(3, 6) + std::string(22, ' ') + mark(3, 7) + "   0" + mark(3, 8));
}

// ---- The built program on a terminal ----

TEST(ColourProgram, FileAndDirectoryLinesInRowZero) {
    TempTree tree;
    tree.file("DATA.XYZ", "hello");
    tree.folder("PICS.GIF");
    // The tree's root is dated last, since adding entries to a folder changes its time.
    tree.touch("");
    PtyResult r = runInPty({}, tree.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(masked(r.out), colourHeader("T:\\*.*") + white + "DATA     " + yellow + "XYZ " + red + "       5" +
                                 magenta + "  03-07-95" + green + "   1:45p" + lineClose + white + "PICS     " + yellow +
                                 "GIF " + red + "<DIR>   " + magenta + "  03-07-95" + green + "   1:45p" + lineClose +
                                 white + "    2 file(s), 5 bytes, N bytes free" + lineClose + restore);
}

TEST(ColourProgram, ColourFileCellsForHeaderWideListSummaryAndNextFolder) {
    TempTree tree;
    tree.file("colours", markerColourFile());
    tree.file("A.XYZ", "abc");
    tree.file("B.QQQ", "defg");
    tree.file("SUB/C.XYZ", "hi");
    tree.touch("SUB");
    tree.touch("");
    // The colour file lies in the listed tree itself; the pattern keeps it and B.QQQ out of the
    // names and counts, leaving one file of 3 bytes and one of 2.
    PtyResult r = runInPty({"/S", "/W", "T:\\*.XYZ"}, tree.path(), {{"DIRCOLOR", tree.at("colours")}});
    EXPECT_EQ(r.code, 0);
    const std::string name = mark(0, 0);
    // A wide name fills 16 columns, here 5 characters and 11 blanks. Cell 8 and then cell 0 follow
    // the last name before its line is closed, and the summary has no cell of its own. The start
    // colour returns after each folder, and the second folder repeats the directory line but not
    // the volume lines.
    EXPECT_EQ(masked(r.out),
              mark(0, 6) + " Volume in drive T has no label" + lineClose + " Volume serial number is XXXX-XXXX" +
                  lineClose + mark(0, 6) + " Directory of T:\\*.XYZ" + lineClose + name + "A.XYZ" + std::string(11, ' ') +
                  mark(0, 8) + name + lineClose + "    1 file(s), 3 bytes, N bytes free" + lineClose + lineClose + restore +
                  mark(0, 6) + " Directory of T:\\SUB\\*.XYZ" + lineClose + name + "C.XYZ" + std::string(11, ' ') +
                  mark(0, 8) + name + lineClose + "    1 file(s), 2 bytes, N bytes free" + lineClose + restore);
}

// "File not found" is a diagnostic: after the listing's colours are
// restored, on the terminal as standard error reaches it, in no cell.
TEST(ColourProgram, NothingFoundIsADiagnosticAfterTheColoursAreRestored) {
    TempTree tree;
    tree.file("colours", markerColourFile());
    tree.file("A.XYZ", "abc");
    tree.touch("");
    const std::map<std::string, std::string> env = {{"DIRCOLOR", tree.at("colours")}};
    const std::string header = mark(0, 6) + " Volume in drive T has no label" + lineClose +
                               " Volume serial number is XXXX-XXXX" + lineClose + mark(0, 6) + " Directory of T:\\*.NO" +
                               lineClose;
    const std::string notFound = restore + "File not found\n";
    // The plain search leaves an empty line between header and message, /S does not, and /B shows
    // no header at all.
    struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"T:\\*.NO"}, header + lineClose + notFound},
        {{"/S", "T:\\*.NO"}, header + notFound},
        {{"/B", "T:\\*.NO"}, notFound},
        {{"/B", "/S", "T:\\*.NO"}, notFound},
    };
    for (const auto& c : cases) {
        PtyResult r = runInPty(c.args, tree.path(), env);
        EXPECT_EQ(r.code, 6) << c.args[0];
        // The number of arguments is shown too, because two of the cases begin with /B.
        EXPECT_EQ(masked(r.out), c.expected) << c.args[0] << " " << c.args.size();
    }
}

TEST(ColourProgram, ShortColourFileReplacesTheRowsItHolds) {
    TempTree tree;
    // 400 bytes are rows 0 to 3 and four bytes of the next cell. The listing below needs row 0
    // only, so the cut must not make the program reject the file as a whole.
    tree.file("colours", markerColourFile().substr(0, 400));
    tree.file("DATA.XYZ", "hello");
    tree.touch("");
    PtyResult r = runInPty({"DATA.XYZ"}, tree.path(), {{"DIRCOLOR", tree.at("colours")}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(masked(r.out), colourHeader("T:\\DATA.XYZ", mark(0, 6)) +
                                 firstColumns(0, "DATA     ", "XYZ ", "       5") + lineClose + mark(0, 8) +
                                 "    1 file(s), 5 bytes, N bytes free" + lineClose + restore);
}

TEST(ColourProgram, BareNamesInColourWithoutHeaderOrSummary) {
    TempTree tree;
    tree.file("DATA.XYZ", "hello");
    tree.folder("SUB");
    tree.touch("");
    PtyResult r = runInPty({"/B"}, tree.path());
    EXPECT_EQ(r.code, 0);
    // Nothing is masked, as bare output has neither volume lines nor free space. The white cell
    // before the restore has no text: it is the one written after the last name.
    EXPECT_EQ(r.out, white + "DATA.XYZ" + lineClose + white + "SUB" + lineClose + white + restore);
}

namespace {

const std::string prompt = "Press any key...";

// Returns the tree it was given, so that a test can fill it and take its path in one expression.
// Filling the same tree twice only writes the same files again.
TempTree& fiveFiles(TempTree& tree) {
    for (const char* n : {"F1.XYZ", "F2.XYZ", "F3.XYZ", "F4.XYZ", "F5.XYZ"}) tree.file(n, "x");
    tree.touch("");
    return tree;
}

std::string bareLine(const std::string& name) { return white + name + lineClose; }

}  // namespace

TEST(ColourPause, CtrlCEndsWithTheStartColourAndCodeOne) {
    TempTree tree;
    // The window has 3 rows of 80 columns: two names and the prompt fill it, so the key is sent
    // after F2.XYZ.
    PtyResult r = runInPty({"/B", "/P"}, fiveFiles(tree).path(), {}, {{prompt, "\x03"}}, 3, 80);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.code, 1);
    // The prompt's line is ended after the start colour.
    EXPECT_EQ(r.out, bareLine("F1.XYZ") + bareLine("F2.XYZ") + prompt + restore + "\n");
}

TEST(ColourPause, QEndsTheListingAsInAPager) {
    TempTree tree;
    // Both cases of the letter end the listing with code 0, where Ctrl-C gives 1; the output is
    // the same for all three.
    for (const char* key : {"q", "Q"}) {
        PtyResult r = runInPty({"/B", "/P"}, fiveFiles(tree).path(), {}, {{prompt, key}}, 3, 80);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.code, 0) << key;
        EXPECT_EQ(r.out, bareLine("F1.XYZ") + bareLine("F2.XYZ") + prompt + restore + "\n") << key;
    }
}

TEST(ColourPause, OtherKeysGoOn) {
    TempTree tree;
    // Five names at two to a screen make two prompts. The second is answered with the escape key,
    // which must go on like the blank and not end the listing.
    PtyResult r = runInPty({"/B", "/P"}, fiveFiles(tree).path(), {}, {{prompt, " "}, {prompt, "\x1b"}}, 3, 80);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.stepsDone, 2u);
    EXPECT_EQ(r.code, 0);
    // After a key that goes on, only a line feed follows the prompt, without the start colour;
    // that is restored once, at the end.
    EXPECT_EQ(r.out, bareLine("F1.XYZ") + bareLine("F2.XYZ") + prompt + "\n" + bareLine("F3.XYZ") +
                         bareLine("F4.XYZ") + prompt + "\n" + bareLine("F5.XYZ") + white + restore);
}

TEST(ColourPlain, NoColourWhereTheTerminalOrTheOptionsSayNo) {
    TempTree tree;
    tree.file("DATA.XYZ", "hello");
    tree.folder("SUB");
    tree.touch("");
    struct {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"NO_COLOR", {}, {{"NO_COLOR", "1"}}},
        {"TERM=dumb", {}, {{"TERM", "dumb"}}},
        {"no TERM", {}, {{"TERM", ""}}},
        {"/D", {"/D"}, {}},
        {"/XD", {"/XD"}, {}},
        {"/XF", {"/XF"}, {}},
        {"/W /D", {"/W", "/D"}, {}},
    };
    for (const auto& c : cases) {
        PtyResult onTerminal = runInPty(c.args, tree.path(), c.env);
        std::map<std::string, std::string> env = c.env;
        // emplace leaves a TERM that the case sets as it is and fills in xterm for the others, so
        // the redirected run is plain because it has no terminal and not for want of a capable
        // TERM.
        env.emplace("TERM", "xterm");
        RunResult redirected = runVxdir(c.args, tree.path(), env);
        EXPECT_EQ(onTerminal.code, 0) << c.what;
        EXPECT_EQ(onTerminal.out.find('\x1b'), std::string::npos) << c.what;
        EXPECT_EQ(redirected.out.find('\x1b'), std::string::npos) << c.what;
        // Being free of escapes is not enough: the listing on the terminal must also have the same
        // text as the redirected one, apart from the masked values.
        EXPECT_EQ(masked(onTerminal.out), masked(redirected.out)) << c.what;
    }
    // No option and no variable asks for plain output here, so the redirection alone has to turn
    // the colours off.
    RunResult redirected = runVxdir({}, tree.path(), {{"TERM", "xterm"}});
    EXPECT_EQ(masked(redirected.out),
              " Volume in drive T has no label\n"
              " Volume serial number is XXXX-XXXX\n"
              " Directory of T:\\*.*\n"
              "DATA     XYZ        5  03-07-95   1:45p\n"
              "SUB          <DIR>     03-07-95   1:45p\n"
              "    2 file(s), 5 bytes, N bytes free\n");
}
