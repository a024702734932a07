// Document, help and mail analysers on fixtures built in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "console/national.h"
#include "core/messages.h"
#include "support/analysis_harness.h"

namespace {

// Feeds small document, help and mail files built in memory to analyseBytes and compares the kind,
// type tag and description of the returned FileEntry, and for HTML the whole title too. The file
// name takes part in the choice of analyser: a PostScript text named README is recognised only
// with extraTests set. Expected descriptions go through padded, since a recognised title fills a
// column of 20, or 32 with wideOutput, while some formats without a title leave the string empty.
// Binary headers come from winWord and windowsHelp or are written in place at fixed offsets.
class Documents : public ::testing::Test {};

// Windows text as the analysis shows it with its default table, that of code page 437.
std::string mapHighChars(const std::string& text) { return ::mapHighChars(text, AnalysisOptions().highChars); }

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text, size_t width = 20) { return text + std::string(width - text.size(), ' '); }

}  // namespace

TEST_F(Documents, PlainTextTestLooksAtTheFirst251Bytes) {
    // The window covers offsets 0 to 250, so the same 05h fails at 250 and passes at 251. Inside
    // it the values 00h, 05h and 06h make a file binary, while 07h, 1Ah and FFh are accepted. The
    // size of 300 keeps bytes on both sides of the border.
    const struct {
        size_t size;
        size_t at;  // where a byte of the given value goes
        uint8_t value;
        bool text;
    } cases[] = {
        {300, 250, 0x05, false}, {300, 251, 0x05, true}, {300, 0, 0x00, false}, {300, 7, 0x06, false},
        {300, 7, 0x07, true},    {300, 7, 0x1A, true},   {300, 100, 0xFF, true},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.fill('a', c.size).put8(c.at, c.value);
        FileEntry e = analyseBytes("NOTE.ASM", b);
        EXPECT_EQ(e.kind == kindText, c.text) << c.at << " " << int(c.value);
        if (c.text) {
            EXPECT_EQ(e.typeTag, "PTXT");
            EXPECT_EQ(e.description, padded(""));
        }
    }
    EXPECT_EQ(analyseBytes("EMPTY.BAT", {}).typeTag, "PTXT");  // nothing to look at passes
    // Only the bytes the file holds count: the zeros behind a short file do not.
    EXPECT_EQ(analyseBytes("SHORT.C", Bytes().text("int x;\n")).typeTag, "PTXT");
}

TEST_F(Documents, UnicodeTextIsText) {
    auto utf16 = [](bool little, const std::string& text) {
        Bytes b;
        b.raw(little ? std::initializer_list<uint8_t>{0xFF, 0xFE} : std::initializer_list<uint8_t>{0xFE, 0xFF});
        // Each byte becomes one code unit. The cast stops a signed char from extending: E9h must
        // become 00E9h, not FFE9h.
        for (char c : text) little ? b.u16(static_cast<uint8_t>(c)) : b.be16(static_cast<uint8_t>(c));
        return b;
    };
    const std::string line = "[Settings]\r\nName=Caf\xE9\r\n";
    EXPECT_EQ(analyseBytes("SETUP.INI", utf16(true, line)).typeTag, "PTXT");
    EXPECT_EQ(analyseBytes("SETUP.INI", utf16(false, line)).typeTag, "PTXT");
    EXPECT_EQ(analyseBytes("NOTES.INI", Bytes().text("Gr\xC3\xBC\xC3\x9F Gott, \xE2\x82\xAC 5\n")).typeTag, "PTXT");
    // A code unit of 0 to 6 is binary in UTF-16 as in bytes.
    EXPECT_EQ(analyseBytes("SETUP.INI", utf16(true, line).u16(3)).kind, kindNone);
}

TEST_F(Documents, PostScriptVersionAndTitle) {
    // The search for the title accepts a start at offset 100 but not at 101: the first line takes
    // 24 bytes, so 76 filler characters put the key at 100 and 77 put it at 101. A title may end
    // at a line end or at the end of the file. Without "-Adobe-" in the first line the file is
    // plain text and its title is ignored.
    const struct {
        std::string file;
        const char* tag;
        std::string description;
    } cases[] = {
        {"%!PS-Adobe-3.0\n%%Title: Report\n%%EndComments\n", "PS-3", "Report"},
        {"%!PS-Adobe-2.0\r\n%%Title: Old style\r\n", "PS-2", "Old style"},
        {"%!PS-Adobe-3.0 EPSF-3.0\n" + std::string(76, '%') + "%%Title: At 100\n", "PS-3", "At 100"},
        {"%!PS-Adobe-3.0 EPSF-3.0\n" + std::string(77, '%') + "%%Title: At 101\n", "PS-3", ""},
        {"%!PS-Adobe-3.0\n%%Title: A title that is longer than thirty-two characters\n", "PS-3",
         "A title that is long"},
        {"%!PS-Adobe-3.0\n%%Title: No line end", "PS-3", "No line end"},
        {"%!PS\n%%Title: Not Adobe conforming\n", "PTXT", ""},
    };
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("PAGE.PS", Bytes().text(c.file));
        EXPECT_EQ(e.kind, kindText) << c.file;
        EXPECT_EQ(e.typeTag, c.tag) << c.file;
        EXPECT_EQ(e.description, padded(c.description)) << c.file;
    }
    // Picks the long title by its place in the table, so a row inserted before it changes what is
    // tested. The wide form keeps 32 characters where the normal one keeps 20.
    FileEntry wide = analyseBytes("PAGE.PS", Bytes().text(cases[4].file), {.wideOutput = true});
    EXPECT_EQ(wide.description, "A title that is longer than thir");
    EXPECT_EQ(normalLine(analyseBytes("PAGE.PS", Bytes().text(cases[0].file))),
              "PAGE     PS        45  03-07-95   1:45p PS-3  Report              ");
}

// The description in the code page, cut to its column; the title whole in
// UTF-8, a byte that starts no UTF-8 sequence taken as a Windows character.
TEST_F(Documents, HtmlTitleIsJoinedAndMappedOnce) {
    const std::string e1252 = "\xE9";  // e acute in the Windows character set
    // A line break inside the title vanishes without leaving a blank, and of two titles the first
    // wins. The euro sign has no place in the code page and becomes a question mark in the
    // description, while the title keeps it. A title behind 3000 blanks is found, one behind 5000
    // is not, but the file is still HTML. XML counts as HTML only when an html element follows,
    // and "<htmlx>" is not that element.
    const struct {
        std::string file;
        const char* tag;
        std::string description;
        std::string title;  // whole, in UTF-8, for the catalog
    } cases[] = {
        {"<HTML><HEAD><TITLE>Home page</TITLE></HEAD>", "HTML", "Home page", "Home page"},
        {"<HTML>\r\n<TITLE>Two\r\nlines</TITLE>", "HTML", "Twolines", "Twolines"},
        {"<HTML><TITLE>caf" + e1252 + "</TITLE>", "HTML", "caf" + mapHighChars(e1252), "caf\xC3\xA9"},
        {"<HTML><TITLE>A" + e1252 + "</TITLE><TITLE>B</TITLE>", "HTML", "A" + mapHighChars(e1252), "A\xC3\xA9"},
        {"<html><title>lower case</title>", "HTML", "lower case", "lower case"},
        {"<html><title>A page title well past the thirty-two columns</title>", "HTML", "A page title well pa",
         "A page title well past the thirty-two columns"},
        {"\xEF\xBB\xBF<!DOCTYPE html>\n<!-- made by hand -->\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
             std::string(3000, ' ') + "<title>Caf\xC3\xA9 \xE2\x82\xAC</title>",
         "HTML", "Caf" + mapHighChars(e1252) + " ?", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title id=\"t\">Strict</title>",
         "HTML", "Strict", "Strict"},
        {"<html>" + std::string(5000, ' ') + "<title>Beyond the window</title>", "HTML", "", ""},
        {"<?xml version=\"1.0\"?><feed><title>A feed</title></feed>", "PTXT", "", ""},
        {"<htmlx><title>No</title>", "PTXT", "", ""},
    };
    ASSERT_NE(mapHighChars(mapHighChars(e1252)), mapHighChars(e1252));  // so that a second mapping shows
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("INDEX.HTM", Bytes().text(c.file));
        EXPECT_EQ(e.typeTag, c.tag) << c.file;
        EXPECT_EQ(e.description, padded(c.description)) << c.file;
        EXPECT_EQ(e.title, c.title) << c.file;
    }
}

TEST_F(Documents, RtfTitleUpToItsClosingBrace) {
    // "{\rtf1" takes 6 bytes, so 89 blanks put the title group at 95 and 65526 blanks put it at
    // 65532, where its control word straddles the 64 KiB mark. Font tables are passed over, but a
    // title after body text or behind 300 KiB of blanks is not reported. Line breaks inside the
    // title stay, unlike in HTML. The tag remains RTF even when no title is found.
    const struct {
        std::string file;
        std::string description;
    } cases[] = {
        {"{\\rtf1\\ansi{\\info{\\title Quarterly Report}}}", "Quarterly Report"},
        {"{\\rtf1" + std::string(89, ' ') + "{\\title Starts at 95, ends after 100}", "Starts at 95, ends a"},
        {"{\\rtf1" + std::string(96, ' ') + "{\\title Past 100}", "Past 100"},
        {"{\\rtf1{\\fonttbl" + std::string(3000, ' ') + "}{\\info{\\title Behind the fonts}}", "Behind the fonts"},
        {"{\\rtf1" + std::string(5000, ' ') + "{\\title Past 4 KiB}", "Past 4 KiB"},
        {"{\\rtf1" + std::string(65536 - 10, ' ') + "{\\title Split by 64 KiB}", "Split by 64 KiB"},
        {"{\\rtf1" + std::string(300 * 1024, ' ') + "{\\title Past the bound}", ""},
        {"{\\rtf1{\\pard Body text" + std::string(70000, ' ') + "{\\title After the body}", ""},
        {"{\\rtf1{\\title Two\r\nlines}", "Two\r\nlines"},
    };
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("LETTER.RTF", Bytes().text(c.file));
        EXPECT_EQ(e.typeTag, "RTF ") << c.file;
        EXPECT_EQ(e.description, padded(c.description)) << c.file;
    }
    FileEntry wide = analyseBytes("LETTER.RTF", Bytes().text(cases[1].file), {.wideOutput = true});
    EXPECT_EQ(wide.description, "Starts at 95, ends after 100    ");
}

TEST_F(Documents, BatchToMemoryFiles) {
    FileEntry packed = analyseBytes("RUN.BTM", Bytes().raw({0xEB, 0xBE, 0x01, 0x02}).text("packed"));
    EXPECT_EQ(packed.typeTag, "BTM ");
    EXPECT_EQ(packed.kind, kindText);
    // A packed batch file has no title column at all: the description is empty, not 20 blanks.
    EXPECT_EQ(packed.description, "");
    EXPECT_EQ(analyseBytes("RUN.BTM", Bytes().text("@echo off\r\n")).typeTag, "PTXT");
    // EBh BFh is not the packed mark, and the 01h behind it then fails the text test.
    EXPECT_EQ(analyseBytes("RUN.BTM", Bytes().raw({0xEB, 0xBF, 0x01})).kind, kindNone);
}

TEST_F(Documents, MessageSubject) {
    Bytes b;
    // The fields are sender at 0, receiver at 36, subject at 72 and date at 144, each zero-filled
    // to its width. The subject becomes the description.
    b.text("Sysop").padTo(36).text("All").padTo(72).text("Re: new files").padTo(144).text("07 Mar 95  13:45:00");
    b.padTo(190);
    FileEntry e = analyseBytes("0001.MSG", b);
    EXPECT_EQ(e.typeTag, "MSG ");
    EXPECT_EQ(e.description, padded("Re: new files"));
    // Without a date, or with a field that is no text, the header is no message header.
    EXPECT_EQ(analyseBytes("0002.MSG", Bytes(b).putText(144, std::string(20, '\0'))).kind, kindNone);
    // Offset 5 is the zero that ends "Sysop", so the name now runs into a control byte.
    EXPECT_EQ(analyseBytes("0003.MSG", Bytes(b).put8(5, 0x01)).kind, kindNone);
    // 72 characters fill the subject up to the date and leave no zero to end it.
    EXPECT_EQ(analyseBytes("0004.MSG", Bytes(b).putText(72, std::string(72, 'x'))).kind, kindNone);
}

TEST_F(Documents, PacketAddressForms) {
    // The tag is PKT+ when the word at 40 is the capability word at 44 with its bytes swapped:
    // 0100h against 0001h. The zone then comes from 46 and the point from 50, and the zone at 34
    // is ignored, as the row with 9 shows. Otherwise the zone at 34 is used, no point is shown,
    // and a zone of 0 is left out, giving "240/5".
    const struct {
        uint16_t capability, copy, zone, plusZone, point;
        const char* tag;
        const char* address;
    } cases[] = {
        {0x0001, 0x0100, 0, 2, 0, "PKT+", "2:240/5.0"},
        {0x0001, 0x0100, 9, 2, 7, "PKT+", "2:240/5.7"},
        {0x0001, 0x0001, 2, 3, 0, "PKT2", "2:240/5"},
        {0x0001, 0x0001, 0, 3, 0, "PKT2", "240/5"},
        {0x0000, 0x0000, 0, 0, 0, "PKT2", "240/5"},
        {0x0000, 0x0000, 2, 0, 0, "PKT2", "2:240/5"},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.zeros(58).put16(0, 5).put16(18, 2).put16(20, 240).put16(34, c.zone);
        b.put16(40, c.copy).put16(44, c.capability).put16(46, c.plusZone).put16(50, c.point);
        FileEntry e = analyseBytes("MAIL.PKT", b);
        EXPECT_EQ(e.typeTag, c.tag) << c.address;
        EXPECT_EQ(e.description, padded(c.address));
    }
    Bytes big;
    // Net and node are unsigned words: read as signed, both would turn negative.
    big.zeros(58).put16(0, 65535).put16(18, 2).put16(20, 40000);
    EXPECT_EQ(analyseBytes("MAIL.PKT", big).description, padded("40000/65535"));
    Bytes notTwo;
    notTwo.zeros(58).put16(18, 3);
    EXPECT_EQ(analyseBytes("MAIL.PKT", notTwo).kind, kindNone);
}

namespace {

// Word for Windows 1 or 2: the dword at 268 or 280 points 2 bytes before three length-prefixed strings.
Bytes winWord(uint16_t magic, size_t field, const std::string& title, char filler = '\0') {
    Bytes b;
    // The pointer 398 plus 2 leads to the first string at 400. Its length byte and 10 characters
    // end at 410, the second string takes 411 to 419, and the title's length byte stands at 420
    // with its text from 421. The filler sets the header bytes that are otherwise zero.
    b.putBe16(0, magic).padTo(320, static_cast<uint8_t>(filler)).put32(field, 398).padTo(400);
    b.u8(10).text("abcdefghij").u8(8).text("klmnopqr").u8(static_cast<uint8_t>(title.size())).text(title);
    b.fill(' ', 40);
    return b;
}

}  // namespace

TEST_F(Documents, WordProcessorFiles) {
    Bytes write;
    // The byte at 98 separates two formats that share this magic: 0 gives Write, 1 gives Word for
    // DOS.
    write.putBe16(0, 0x31BE).put8(96, 1).put8(98, 0).padTo(256);
    FileEntry wri = analyseBytes("LETTER.WRI", write);
    EXPECT_EQ(wri.typeTag, "WWRI");
    EXPECT_EQ(wri.kind, kindText);
    EXPECT_EQ(wri.description, "");  // empty, not padded
    EXPECT_EQ(normalLine(wri), "LETTER   WRI      256  03-07-95   1:45p WWRI" + std::string(22, ' '));
    Bytes write3;
    write3.putBe16(0, 0x32BE).padTo(256);
    EXPECT_EQ(analyseBytes("LETTER.WRI", write3).typeTag, "WWRI");

    Bytes dosWord;  // the summary block at W(28) x 128 holds the title between two offsets
    dosWord.putBe16(0, 0x31BE).put8(96, 1).put8(98, 1).put16(28, 2).padTo(256);
    // The block starts at 2 x 128 = 256. Its offsets 6 and 17 count from there, so the title
    // starts at 262, behind "xx", and has 11 characters: "Word title " with its blank, and not the
    // text that follows.
    dosWord.u16(6).u16(6 + 11).text("xx").text("Word title and more").padTo(512);
    FileEntry word = analyseBytes("REPORT.DOC", dosWord);
    EXPECT_EQ(word.typeTag, "WORD");
    EXPECT_EQ(word.description, padded("Word title "));

    FileEntry wfw1 = analyseBytes("REPORT.DOC", winWord(0x9BA5, 268, "Budget 1995"));
    EXPECT_EQ(wfw1.typeTag, "WfW1");
    EXPECT_EQ(wfw1.description, padded("Budget 1995"));
    FileEntry wfw2 = analyseBytes("REPORT.DOC", winWord(0xDBA5, 280, "Minutes"));
    EXPECT_EQ(wfw2.typeTag, "WfW2");
    EXPECT_EQ(wfw2.description, padded("Minutes"));
}

TEST_F(Documents, DocRunsTheTextTestAfterTheWordAnalyser) {
    // The title block that the Word analyser leaves in the header passes the text test:
    // the document keeps its Word type.
    Bytes b = winWord(0x9BA5, 268, "Budget 1995");
    // Stops short of 268, where the pointer to the strings must survive. The first 251 bytes now
    // hold nothing below 07h, so the text test would accept this file.
    for (size_t k = 2; k < 268; ++k) b.put8(k, 'w');
    EXPECT_EQ(analyseBytes("REPORT.DOC", b).typeTag, "WfW1");
    EXPECT_EQ(analyseBytes("README.DOC", Bytes().text("Read me first.\r\n")).typeTag, "PTXT");
    EXPECT_EQ(analyseBytes("README.TXT", Bytes().text("Read me first.\r\n")).typeTag, "PTXT");
    EXPECT_EQ(analyseBytes("DATA.DOC", Bytes().raw({0x01, 0x02, 0x03})).kind, kindNone);
}

TEST_F(Documents, WordTitleOffsetsBeyondTheBlockGiveNoCharacters) {
    Bytes dosWord;
    dosWord.putBe16(0, 0x31BE).put8(96, 1).put8(98, 1).put16(28, 2).padTo(256);
    // Only 44 bytes of the block exist, so both offsets, 250 and 60000, lie past its end. The type
    // is still reported, with a blank description.
    dosWord.u16(250).u16(60000).text("xx").padTo(300);  // the block is cut short by the end of the file
    FileEntry word = analyseBytes("CUT.DOC", dosWord);
    EXPECT_EQ(word.typeTag, "WORD");
    EXPECT_EQ(word.description, padded(""));
    // A title string cut short by the end of the file keeps only the bytes that were read.
    Bytes winCut = winWord(0x9BA5, 268, "Budget 1995", 'w');
    // 21 bytes are the two leading strings with their length bytes (11 + 9) and the title's own
    // length byte. The two left over are "Bu", though the length byte still says 11.
    winCut.data.resize(400 + 21 + 2);
    FileEntry cut = analyseBytes("CUT.DOC", winCut);
    EXPECT_EQ(cut.typeTag, "WfW1");
    EXPECT_EQ(cut.description, padded("Bu"));
}

namespace {

// A Windows help file whose internal directory (at D(4) + 55) names the given files.
Bytes windowsHelp(const std::vector<std::string>& names, uint32_t systemAt, const std::string& title) {
    Bytes b;
    // The dword at 4 holds 16, and 16 + 55 = 71 is where the names start. An entry is a bar, the
    // name, a zero and a dword offset.
    b.raw({0x3F, 0x5F, 0x03, 0x00}).u32(16).padTo(16 + 55);
    for (const std::string& name : names) {
        b.text("|" + name).u8(0);
        if (name == "SYSTEM") b.u32(systemAt);
        else b.u32(0);
    }
    // The system data must lie behind the directory, or the title would overwrite the names. The
    // four bytes "abcd" before the title show from which offset it was read: 25 skips them, 21
    // includes them.
    b.padTo(systemAt + 21 + 4 + 40);
    b.putText(systemAt + 21, "abcd" + title);
    return b;
}

}  // namespace

TEST_F(Documents, WindowsHelpVersionAndTitle) {
    // CONTEXT marks version 3.1, whose title is read from 25 bytes into the system data; TOMAP
    // marks 3.0 and SYSTEM alone leaves the version open, both read from 21. The offset 10200h
    // does not fit in 16 bits, so the whole dword has to be used.
    const struct {
        std::vector<std::string> names;
        const char* tag;
        std::string description;
    } cases[] = {
        {{"CONTEXT", "SYSTEM", "TOPIC"}, "WH31", "Help Title"},
        {{"TOMAP", "SYSTEM"}, "WH30", "abcdHelp Title"},
        {{"SYSTEM"}, "WHLP", "abcdHelp Title"},
    };
    for (const auto& c : cases) {
        FileEntry e = analyseBytes("APP.HLP", windowsHelp(c.names, 0x10200, std::string("Help Title\0", 11)));
        EXPECT_EQ(e.kind, kindHelp);
        EXPECT_EQ(e.typeTag, c.tag);
        EXPECT_EQ(e.description, padded(c.description));
    }
    // The version needs only the names, but without a SYSTEM entry there is no title and the
    // description stays empty.
    FileEntry noSystem = analyseBytes("APP.HLP", windowsHelp({"CONTEXT", "TOPIC"}, 300, "Title"));
    EXPECT_EQ(noSystem.typeTag, "WH31");
    EXPECT_EQ(noSystem.description, "");
}

TEST_F(Documents, OtherHelpFormats) {
    // The last two differ only in the fourth byte, 10h for help and 01h for INF, and share the
    // title offset.
    const struct {
        std::vector<uint8_t> magic;
        size_t titleAt;
        const char* tag;
    } cases[] = {
        {{0x4C, 0x4E, 0x02}, 16, "AHLP"},
        {{0x48, 0x53, 0x50, 0x10, 0x9B}, 107, "OHLP"},
        {{0x48, 0x53, 0x50, 0x01, 0x9B}, 107, "OINF"},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.data = c.magic;
        b.padTo(c.titleAt).text("Reference").padTo(256);
        FileEntry e = analyseBytes("BOOK.INF", b);
        EXPECT_EQ(e.kind, kindHelp);
        EXPECT_EQ(e.typeTag, c.tag);
        EXPECT_EQ(e.description, padded("Reference"));
    }
    EXPECT_EQ(analyseBytes("BOOK.INF", Bytes().text("[Setup]\r\nkey=1\r\n")).typeTag, "PTXT");
}

TEST_F(Documents, UnrecognisedFilesGetTheTextTestUnderXX) {
    // Without an extension the text test is reached only through this option, and it also picks up
    // the PostScript header and title. The option does not force a type: bytes that fail the test
    // remain unrecognised.
    AnalysisOptions xx;
    xx.extraTests = true;
    FileEntry e = analyseBytes("README", Bytes().text("%!PS-Adobe-3.0\n%%Title: Loose\n"), xx);
    EXPECT_EQ(e.typeTag, "PS-3");
    EXPECT_EQ(e.description, padded("Loose"));
    EXPECT_EQ(analyseBytes("README", Bytes().text("%!PS-Adobe-3.0\n")).kind, kindNone);
    EXPECT_EQ(analyseBytes("DATA.BIN", Bytes().raw({0, 1, 2, 3}), xx).kind, kindNone);
}

// Cross-reference sections that a damaged or crafted PDF chains to each
// other, and streams whose sizes disagree with their data: the walk ends and
// the version is listed.
TEST_F(Documents, PdfCrossReferenceWalksEnd) {
    const std::string selfPrev = "%PDF-1.5\n9 0 obj <</Type /XRef /W [1 2 1] /Size 3 /Prev 9 /Length 4>>stream\n"
                                 "\x01\x00\x09\x00\nendstream endobj\nstartxref\n9\n%%EOF\n";
    // The first line takes 9 bytes, so the object stands at the offset that startxref names. A row
    // is 8 + 8 + 8 = 24 bytes, but the stream holds 2, while the index claims 99999999999 rows:
    // the walk must be bounded by the data, not by the claim.
    const std::string wideRows = "%PDF-1.5\n9 0 obj <</Type /XRef /W [8 8 8] /Index [0 99999999999] /Root 1 0 R /Length 2>>"
                                 "stream\n\x01\x02\nendstream endobj\nstartxref\n9\n%%EOF\n";
    const std::string objectStream = "%PDF-1.5\n1 0 obj <</Type /ObjStm /N 999999 /First 4 /Length 8>>stream\n3 0 4 x"
                                     "\nendstream endobj\n9 0 obj <</Type /XRef /W [1 1 1] /Size 4 /Root 3 0 R /Length 12>>"
                                     "stream\n\x00\x00\x00\x01\x09\x00\x00\x00\x00\x02\x01\x00\nendstream endobj\n"
                                     "startxref\n115\n%%EOF\n";
    for (const std::string& text : {selfPrev, wideRows, objectStream}) {
        FileEntry e = analyseBytes("BROKEN.PDF", Bytes().text(text));
        EXPECT_EQ(e.typeTag, "PDF ");
        EXPECT_EQ(e.description, "1.5                 ") << text;
    }
}

// The whole window is tested for control characters, eight bytes at a time
// and the rest one by one: a stray byte anywhere makes the file no XML.
TEST_F(Documents, XmlWithAControlByteAnywhereIsNoXml) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<catalog>\n  <item>one</item>\n</catalog>\n";  // 61 bytes
    // Counted from the start, 30 and 31 lie in the word of bytes 24 to 31, and 56 and 60 lie
    // behind the seventh word, which ends at 55. Tab, form feed, escape and 1Ah are allowed among
    // the control bytes. Byte 30 is the bracket that closes the catalog tag, so the rows that pass
    // also show that broken markup does not matter.
    const struct {
        size_t at;
        uint8_t value;
        bool xml;
    } cases[] = {
        {30, 0x05, false}, {31, 0x1F, false}, {56, 0x00, false}, {60, 0x01, false},  // words, then the last byte
        {30, 0x09, true},  {31, 0x0C, true},  {56, 0x1B, true},  {60, 0x1A, true},   // tab, form feed, escape, end of file
        {30, 0x7F, true},  {31, 0x80, true},
    };
    for (const auto& c : cases) {
        Bytes b;
        b.text(xml).put8(c.at, c.value);
        const FileEntry e = analyseBytes("DATA.XML", b);
        EXPECT_EQ(e.typeTag == "XML ", c.xml) << c.at << " " << int(c.value);
    }
}
