// Font analysers: TrueType, PFB and PFM, on fixtures built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "console/national.h"
#include "support/analysis_harness.h"

namespace {

struct NameRecord {
    uint16_t platform;
    uint16_t nameId;
    std::string text;
};

// The text of a record as stored: bytes on the Macintosh platform, UTF-16BE
// (US English on Windows) on the others.
std::string storedText(const NameRecord& r) {
    if (r.platform == 1) return r.text;
    std::string wide;
    for (char c : r.text) wide += std::string(1, '\0') + c;
    return wide;
}

// A TrueType font with `tables` directory entries; entry nameIndex (when not
// negative) is the "name" table, which follows the directory (plus `gap`
// bytes) and holds the records, each text in the string storage in order.
Bytes trueType(size_t tables, int nameIndex, const std::vector<NameRecord>& records, size_t gap = 0) {
    Bytes table;
    table.be16(0).be16(static_cast<uint16_t>(records.size())).be16(static_cast<uint16_t>(6 + 12 * records.size()));
    uint16_t textOffset = 0;
    for (const NameRecord& r : records) {
        const uint16_t encoding = r.platform == 3 ? 1 : 0, language = r.platform == 3 ? 0x0409 : 0;
        table.be16(r.platform).be16(encoding).be16(language).be16(r.nameId);
        table.be16(static_cast<uint16_t>(storedText(r).size())).be16(textOffset);
        textOffset = static_cast<uint16_t>(textOffset + storedText(r).size());
    }
    for (const NameRecord& r : records) table.text(storedText(r));

    const uint32_t tableAt = static_cast<uint32_t>(12 + 16 * tables + gap);
    Bytes font;
    font.raw({0x00, 0x01, 0x00, 0x00}).be16(static_cast<uint16_t>(tables)).be16(0).be16(0).be16(0);
    for (size_t i = 0; i < tables; ++i) {
        const bool isName = static_cast<int>(i) == nameIndex;
        font.text(isName ? "name" : "t" + std::to_string(100 + i)).be32(0);
        font.be32(isName ? tableAt : 0).be32(isName ? static_cast<uint32_t>(table.size()) : 0);
    }
    font.zeros(gap);
    font.data.insert(font.data.end(), table.data.begin(), table.data.end());
    return font;
}

const NameRecord macFull{1, 4, "Test Sans Bold"};

// The columns after name, size, date and time.
std::string infoColumns(const FileEntry& e, bool wide = false) { return normalLine(e, wide).substr(39); }

// A font file and the description it must show, or that it is not recognised.
struct FontCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool wide;
    bool recognised;
    std::string description;
};

// Each case's file under name: a font with tag and its padded description, or no type at all.
template <size_t N>
void expectFontCases(const char* name, const std::string& tag, const FontCase (&cases)[N]) {
    for (const FontCase& c : cases) {
        FileEntry e = analyseBytes(name, c.bytes, {.wideOutput = c.wide});
        if (!c.recognised) {
            EXPECT_EQ(e.kind, kindNone) << c.what;
            EXPECT_EQ(e.typeTag, "") << c.what;
            continue;
        }
        EXPECT_EQ(e.kind, kindFont) << c.what;
        const std::string desc = c.description + std::string((c.wide ? 32 : 20) - c.description.size(), ' ');
        EXPECT_EQ(infoColumns(e, c.wide), tag + desc) << c.what;
    }
}

}  // namespace

TEST(TrueType, ListsTheMacintoshFullNameAsAFontEntry) {
    FileEntry e = analyseBytes("SANS.TTF", trueType(12, 5, {{1, 1, "Test Sans"}, macFull}));
    EXPECT_EQ(e.kind, kindFont);
    EXPECT_EQ(normalLine(e), "SANS     TTF      257  03-07-95   1:45p TTF   Test Sans Bold      ");
    EXPECT_EQ(e.versionMajor, 0);
    EXPECT_EQ(e.versionMinor, 0);
    EXPECT_EQ(e.programFlags, 0);
}

TEST(TrueType, DirectoryAndNamingTableCases) {
    const std::string longName = "A Very Long Font Family Name Extra Bold";  // 39 characters
    const std::string farText = std::string(4100, 'x');
    Bytes twoNames = trueType(4, 3, {macFull});
    twoNames.putText(12 + 16, "name");  // an earlier "name" entry pointing nowhere useful
    twoNames.putBe32(12 + 16 + 8, 0x7FFFFFF0).putBe32(12 + 16 + 12, 100);
    Bytes negative = trueType(3, 1, {macFull});
    negative.putBe32(12 + 16 + 8, 0x80000000);
    Bytes zeroOffset = trueType(3, 1, {macFull});
    zeroOffset.putBe32(12 + 16 + 8, 0);
    Bytes openType = trueType(3, 1, {macFull});
    openType.putText(0, "OTTO");
    Bytes wrapped = trueType(1, 0, {{1, 4, "Wrap"}});
    // storage 0xFFF0 + text offset 0x0022 forms 0x0012 in 16 bits, where "Wrap" is.
    wrapped.putBe16(28 + 4, 0xFFF0).putBe16(28 + 6 + 10, 0x0022);

    const FontCase cases[] = {
        {"20 tables: name entry in the extra 128 bytes", trueType(20, 18, {macFull}), false, true, "Test Sans Bold"},
        {"30 tables: name entry beyond 384 bytes is read on", trueType(30, 27, {macFull}), false, true,
         "Test Sans Bold"},
        {"only a Windows full name", trueType(5, 2, {{3, 4, "Windows Name"}}), false, true, "Windows Name"},
        {"only a Unicode full name", trueType(5, 2, {{0, 4, "Unicode Name"}}), false, true, "Unicode Name"},
        {"the Macintosh name before a Windows one", trueType(5, 2, {{3, 4, "Windows Name"}, macFull}), false, true,
         "Test Sans Bold"},
        {"record count 0", trueType(5, 2, {}), false, true, ""},
        {"Macintosh record of another name number", trueType(5, 2, {{1, 6, "PostName"}}), false, true, ""},
        {"first Macintosh full name wins", trueType(5, 2, {macFull, {1, 4, "Second"}}), false, true,
         "Test Sans Bold"},
        {"long name cut to 20", trueType(2, 1, {{1, 4, longName}}), false, true, longName.substr(0, 20)},
        {"long name cut to 32 wide", trueType(2, 1, {{1, 4, longName}}), true, true, longName.substr(0, 32)},
        {"text before byte 4000 of a long table", trueType(2, 1, {{1, 1, std::string(3900, 'x')}, {1, 4, "Far"}}),
         false, true, "Far"},
        {"text beyond byte 4000 of a long table", trueType(2, 1, {{1, 1, farText}, {1, 4, "Far"}}), false, true, ""},
        {"text index formed in 16 bits", wrapped, false, true, "Wrap"},
        {"the last name entry counts", twoNames, false, true, "Test Sans Bold"},
        {"no name entry", trueType(6, -1, {}), false, false, ""},
        {"negative name offset", negative, false, false, ""},
        {"zero name offset", zeroOffset, false, false, ""},
    };
    expectFontCases("FONT.TTF", " TTF   ", cases);
    EXPECT_EQ(infoColumns(analyseBytes("FONT.OTF", openType)), " OTF   " + std::string("Test Sans Bold").append(6, ' '));
}

TEST(TrueType, BytesPastWhatTheFileDeliveredAreNotRead) {
    // The naming table is cut after its record; the buffer bytes where its
    // text would be still hold the file's own header, which must not show.
    Bytes cut = trueType(2, 1, {{1, 4, "Gone Name"}});
    cut.data.resize(cut.size() - 9);
    cut.putText(18, "Hdr Bytes");  // entry 0's checksum, offset and length
    FileEntry e = analyseBytes("CUT.TTF", cut);
    EXPECT_EQ(infoColumns(e), " TTF   " + std::string(20, ' '));

    // A directory of 20 tables in a file that ends after 256 bytes, listed
    // after the whole font: the entries of the first must not be found.
    const std::vector<uint8_t> big = trueType(20, 18, {macFull});
    ASSERT_EQ(analyseBytes("BIG.TTF", big).kind, kindFont);
    const std::vector<uint8_t> shortFont(big.begin(), big.begin() + 256);
    EXPECT_EQ(analyseBytes("SHORT.TTF", shortFont).kind, kindNone);
}

TEST(TrueType, HighCharactersGoThroughTheCodePageTable) {
    FileEntry e = analyseBytes("CAFE.TTF", trueType(2, 1, {{1, 4, "Caf\xE9"}}), {.highChars = highCharMapOf(437)});
    EXPECT_EQ(e.description, "Caf\x82" + std::string(16, ' '));
}

namespace {

Bytes pfb(const std::string& firstLine) {
    return Bytes().raw({0x80, 0x01}).u32(0x4000).text(firstLine).text("\n%%CreationDate: Thu May 1 1990\n");
}

}  // namespace

TEST(Pfb, FontNameAfterTheColonOfTheFirstLine) {
    EXPECT_EQ(normalLine(analyseBytes("TIMES.PFB", pfb("%!PS-AdobeFont-1.0: Times-Roman 001.002"))),
              "TIMES    PFB       77  03-07-95   1:45p PFB   Times-Roman         ");

    const std::string longName = "Helvetica-Narrow-BoldOblique-Extended";  // 37 characters
    const FontCase cases[] = {
        {"FontType1 header", pfb("%!FontType1-1.1: Courier 002.000"), false, true, "Courier"},
        {"no colon between 15 and 25", pfb("%!PS-AdobeFont-1.0 Times 1"), false, true, ""},
        {"colon at 26 is not looked at", pfb("%!PS-AdobeFont-1.0-ext: Times 1"), false, true, ""},
        {"name ends at the line end", pfb("%!FontType1-1.0: Symbol"), false, true, "Symbol"},
        {"a second colon appends more", pfb("%!FontType1: A:BC D"), false, true, "A:BCC"},
        {"name cut to 20", pfb("%!FontType1-1.0: " + longName + " 1"), false, true, longName.substr(0, 20)},
        {"name cut to 32 wide", pfb("%!FontType1-1.0: " + longName + " 1"), true, true, longName.substr(0, 32)},
        {"PostScript text without the font header", pfb("%!PS-Adobe-3.0: Times 1"), false, false, ""},
        {"signature not after the segment header", Bytes().text("%!PS-AdobeFont-1.0: Times-Roman 1"), false, false,
         ""},
    };
    expectFontCases("FONT.PFB", " PFB   ", cases);
}

namespace {

// A PFM in Adobe's layout: the device name at C7h, the face name right after it, both named by the header.
Bytes pfm(const std::string& device, const std::string& face) {
    return Bytes().u16(0x100).u32(0x200).text("Copyright").padTo(101).u32(0xC7).u32(0xC8 + static_cast<uint32_t>(device.size()))
        .padTo(0xC7).text(device).u8(0).text(face).u8(0).padTo(0x200);
}

}  // namespace

TEST(Pfm, FaceNameAfterThePostScriptDeviceName) {
    const std::string face25 = "Times New Roman Condensed";
    EXPECT_EQ(normalLine(analyseBytes("TIMES.PFM", pfm("PostScript", "Times"))),
              "TIMES    PFM      512  03-07-95   1:45p PFM   Times               ");
    EXPECT_EQ(infoColumns(analyseBytes("TNRC.PFM", pfm("PostScript", face25))), " PFM   " + face25.substr(0, 20));
    EXPECT_EQ(infoColumns(analyseBytes("TNRC.PFM", pfm("PostScript", face25), {.wideOutput = true}), true),
              " PFM   " + face25 + std::string(7, ' '));
    EXPECT_EQ(analyseBytes("HP.PFM", pfm("PCL / HP Las", "Times")).kind, kindNone);
}

TEST(FontAnalysers, ShortFileAfterAFullOneShowsNothingOfIt) {
    // None of the previous file's bytes may show up in the short file's entry.
    const std::vector<uint8_t> fullPfm = pfm("PostScript", "Stale Face");
    analyseBytes("FULL.PFM", fullPfm);
    FileEntry e = analyseBytes("CUT.PFM", std::vector<uint8_t>(fullPfm.begin(), fullPfm.begin() + 0xD1));
    EXPECT_EQ(infoColumns(e), " PFM   " + std::string(20, ' '));

    const std::vector<uint8_t> fullPfb = pfb("%!PS-AdobeFont-1.0: Times-Roman 001.002");
    analyseBytes("FULL.PFB", fullPfb);
    EXPECT_EQ(analyseBytes("CUT.PFB", std::vector<uint8_t>(fullPfb.begin(), fullPfb.begin() + 8)).kind, kindNone);
    e = analyseBytes("CUT.PFB", std::vector<uint8_t>(fullPfb.begin(), fullPfb.begin() + 34));
    EXPECT_EQ(infoColumns(e), " PFB   Times-Ro            ");
}
