// The executable analyser: MZ programs, NE, LE, LX and PE modules, and DOS
// device drivers in EXE form, on fixtures built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "console/national.h"
#include "core/messages.h"
#include "support/analysis_harness.h"

namespace {

// Where the fixtures put the NE, LE, LX or PE header: past the 64 bytes of the MZ header, with
// this value stored at 3Ch.
constexpr size_t newHeader = 0x80;
// An offset from the start of the file, not from the new header, and it is stored in the headers
// in that form.
constexpr size_t nameTable = 0x200;
// Also the size column in progHead, so the two have to change together.
constexpr size_t fixtureSize = 2048;
// The first columns of "PROG.EXE", 2048 bytes, at the harness's fixed date.
const std::string progHead = "PROG     EXE     2048  03-07-95   1:45p";

// The text must not be longer than the width: the unsigned difference would wrap and the string
// constructor would throw.
std::string pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

using ExecutableTest = CodePage850Test;

// The word at 08h counts 16-byte paragraphs, so 4 means a 64-byte header. A relocation table at
// 40h is the usual sign that 3Ch leads to a newer header; the plain program and the drivers pass a
// lower value.
Bytes mzHeader(uint16_t relocationTable = 0x40, uint16_t headerParagraphs = 4) {
    Bytes b;
    b.text("MZ").padTo(64);
    b.put16(0x08, headerParagraphs).put16(0x18, relocationTable).put32(0x3C, newHeader);
    return b;
}

// One length byte, then the text without a terminator. The length is cut to 8 bits, so texts must
// stay within 255 characters.
Bytes lengthPrefixed(Bytes b, size_t at, const std::string& text) {
    return b.put8(at, static_cast<uint8_t>(text.size())).putText(at + 1, text);
}

// An NE module with a description as the first entry of its name table. The target byte selects
// the system, the module flags tell the OS/2 kinds apart, and the other flags become the letters
// at the end of the line.
Bytes neModule(uint8_t target, const std::string& description, uint16_t moduleFlags = 0, uint8_t otherFlags = 0) {
    Bytes b = mzHeader();
    b.putText(newHeader, "NE").put16(newHeader + 0x0C, moduleFlags).put32(newHeader + 0x2C, nameTable);
    b.put8(newHeader + 0x36, target).put8(newHeader + 0x37, otherFlags);
    // The minor number comes first: 0Ah is 10, then 3.
    b.put8(newHeader + 0x3E, 0x0A).put8(newHeader + 0x3F, 0x03);  // Windows 3.10
    return lengthPrefixed(b, nameTable, description).padTo(fixtureSize);
}

// The version bytes stand in the same order as in NE, minor before major, so 00 04 is shown as
// 4.00.
Bytes leModule(const std::string& description) {
    Bytes b = mzHeader();
    b.putText(newHeader, "LE").put8(newHeader + 0xC2, 0x00).put8(newHeader + 0xC3, 0x04);
    b.put32(newHeader + 0x88, nameTable);
    return lengthPrefixed(b, nameTable, description).padTo(fixtureSize);
}

// The table offset is separate from the place where the text is written. With 0 the text still
// lies at 200h, so a blank description shows that the header field was obeyed.
Bytes lxModule(uint32_t moduleFlags, uint32_t table, const std::string& description) {
    Bytes b = mzHeader();
    b.putText(newHeader, "LX").put32(newHeader + 0x10, moduleFlags).put32(newHeader + 0x88, table);
    return lengthPrefixed(b, nameTable, description).padTo(fixtureSize);
}

// Only what the search needs: the name, and the offset of the section's data in the file.
struct Section {
    std::string name;
    uint32_t rawData;
};

constexpr size_t optionalHeaderSize = 0xE0;
// The 4-byte signature and the 20-byte file header make 18h, so the table starts at 80h + 18h +
// E0h = 178h.
constexpr size_t sectionTable = newHeader + 0x18 + optionalHeaderSize;
// Leaves room for 16 section entries of 40 bytes after 178h; the longest table in the tests has
// 13.
constexpr uint32_t resources = 0x400;

Bytes peModule(const std::vector<Section>& sections, uint16_t countWord = 0) {
    Bytes b = mzHeader();
    b.putText(newHeader, "PE").put16(newHeader + 4, 0x14C);
    // A count of 0 means the true number of sections; another value replaces it without adding
    // entries.
    b.put16(newHeader + 6, countWord ? countWord : static_cast<uint16_t>(sections.size()));
    b.put16(newHeader + 0x14, optionalHeaderSize);
    for (size_t k = 0; k < sections.size(); ++k) {
        b.putText(sectionTable + 40 * k, sections[k].name);
        // Byte 20 of a section entry holds the file offset of its data.
        b.put32(sectionTable + 40 * k + 20, sections[k].rawData);
    }
    return b.padTo(resources);
}

// A version-information root at rootAt and a FileDescription key at keyAt,
// both counted from the start of the resource data, with the value 34 bytes after the key.
Bytes withVersionInfo(Bytes b, size_t rootAt, size_t keyAt, const std::u16string& value) {
    // Turns the position within the resource data into a file offset.
    const size_t root = resources + rootAt;
    // Length of the block, length of its value and type, then the key in 16-bit characters from
    // byte 6. The value length 34h is 52, the size of the fixed version data, although none is
    // written here.
    b.put16(root, 0x300).put16(root + 2, 0x34).put16(root + 4, 0);
    const std::u16string rootKey = u"VS_VERSION_INFO";
    for (size_t k = 0; k < rootKey.size(); ++k) b.put16(root + 6 + 2 * k, rootKey[k]);
    const std::u16string key = u"FileDescription";
    for (size_t k = 0; k < key.size(); ++k) b.put16(resources + keyAt + 2 * k, key[k]);
    // The key's 15 characters take 30 bytes, its zero 2 and the alignment 2 more, which makes the
    // distance of 34.
    for (size_t k = 0; k < value.size(); ++k) b.put16(resources + keyAt + 34 + 2 * k, value[k]);
    // Brings the file to 400h + 600h = 2560 bytes. The zeros behind the value also end it.
    return b.padTo(resources + 1536);
}

// A DOS device header: next offset and segment, attribute, then name or unit count at 10.
Bytes deviceHeader(Bytes b, size_t at, uint16_t next, uint16_t segment, uint16_t attribute, const std::string& name) {
    // Bytes 6 to 9, the driver's two entry points, are left alone because the listing does not
    // show them.
    b.put16(at, next).put16(at + 2, segment).put16(at + 4, attribute).putText(at + 10, name);
    // The header itself has 18 bytes. Filling up to 32 lets the next one start 20h further on.
    return b.padTo(at + 32);
}

// Bit 15 of the attribute. With it the bytes at 10 are a device name; without it the byte there is
// the number of units.
constexpr uint16_t characterDevice = 0x8000;

// An EXE driver whose load image starts at 20h with CON, AUX and PRN.
Bytes exeDriver() {
    // Two paragraphs of header put the load image at 20h, where the first device header goes.
    Bytes b = mzHeader(0x1C, 2);
    // The links count from the load image, not from the file: 20h leads to 40h in the file, and
    // 40h leads to 60h.
    b = deviceHeader(b, 0x20, 0x20, 0, characterDevice, "CON     ");
    b = deviceHeader(b, 0x40, 0x40, 0, characterDevice, "AUX     ");
    // FFFFh:FFFFh marks the last driver, and a chain without it is not accepted as one.
    b = deviceHeader(b, 0x60, 0xFFFF, 0xFFFF, characterDevice, "PRN     ");
    return b.padTo(fixtureSize);
}

// One fixture and its complete line, compared from the name to the last flag column.
struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool wide;
    std::string line;
};

// Every fixture is analysed as PROG.EXE, the name in progHead. The wide setting goes to both the
// analysis, which cuts the description to 20 or 32 characters, and the formatting, so that the two
// agree.
void expectLines(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalysisOptions options;
        options.wideOutput = c.wide;
        const FileEntry e = analyseBytes("PROG.EXE", c.bytes, options);
        EXPECT_EQ(normalLine(e, c.wide), c.line);
    }
}

}  // namespace

TEST_F(ExecutableTest, MzProgramsWithoutNewHeader) {
    // Each fixture breaks one step on the way to a newer header: the signature there, the offset,
    // the MZ mark and the relocation table. Without MZ there is no program tag at all; the other
    // three fall back to DOS with a blank description.
    Bytes noSignature = mzHeader();
    noSignature.putText(newHeader, "XY").padTo(fixtureSize);
    Bytes beyondEnd = mzHeader();
    beyondEnd.put32(0x3C, 0x10000).padTo(fixtureSize);
    Bytes notMz;
    notMz.text("ZM").padTo(fixtureSize);
    Bytes plain = mzHeader(0x1E);
    plain.padTo(fixtureSize);
    expectLines({
        {"not MZ", notMz, false, progHead},
        {"old relocation table, no chain", plain, false, progHead + " DOS   " + pad("", 20)},
        {"new header of unknown kind", noSignature, false, progHead + " DOS   " + pad("", 20)},
        {"new header beyond the end", beyondEnd, false, progHead + " DOS   " + pad("", 20)},
    });
}

TEST_F(ExecutableTest, NeModulesByTargetSystem) {
    // Target 1 is divided by the module flags: both bits of 0300h are needed for PM, one alone
    // stays plain OS/2, and the extra bit in 0B00h makes it FAPI even with both PM bits set. The
    // bits of 0Eh give the three letters after the Windows version, and bit 0 gives the L for long
    // names on OS/2.
    expectLines({
        {"Windows, version and flags", neModule(2, "Sample", 0, 0x0E), false,
         progHead + " WIN   " + pad("Sample", 20) + "  3.10  3PF"},
        {"Windows, no flags", neModule(2, "Sample"), false, progHead + " WIN   " + pad("Sample", 20) + "  3.10     "},
        {"Windows 386", neModule(4, "Sample"), false, progHead + " WIN   " + pad("Sample", 20) + "  3.10     "},
        {"OS/2 FAPI wins over PM", neModule(1, "Tool", 0x0B00), false, progHead + " FAPI  " + pad("Tool", 20)},
        {"OS/2 PM with long names", neModule(1, "Tool", 0x0300, 0x01), false,
         progHead + " PM/2  " + pad("Tool", 20) + std::string(8, ' ') + "L"},
        {"OS/2 one PM bit only", neModule(1, "Tool", 0x0100), false, progHead + " OS/2  " + pad("Tool", 20) + std::string(9, ' ')},
        {"Borland", neModule(5, "Tool"), false, progHead + " BOSS  " + pad("Tool", 20)},
        {"other target", neModule(3, "Tool"), false, progHead + " DOS?  " + pad("Tool", 20)},
    });
    // The flags are stored in the entry even for a target whose line does not show them.
    EXPECT_EQ(analyseBytes("PROG.EXE", neModule(3, "Tool", 0, 0x2A)).programFlags, 0x2A);
}

TEST_F(ExecutableTest, NeAbbreviationsApplyInOrderOnlyToLongDescriptions) {
    // The rule turns this into 33 characters, so even the wide line loses the last one. Cutting to
    // 20 first would have left only MS Windows Sa.
    const std::string longMs = "Microsoft Windows Sample Application 1.0";  // 40 characters
    const std::string fontMs = "FONTRES 100,96,96 : Microsoft Sans Serif Regular";
    const std::string win = " WIN   ";
    // A text that fits its column is not touched, so 30 characters stay as they are in the wide
    // column of 32. The font rule writes FNT: and then what follows the colon, or the whole text
    // if there is none. A build level is removed only when both its opening and closing marks are
    // present.
    expectLines({
        {"Microsoft before the cut", neModule(2, longMs), false, progHead + win + "MS Windows Sample Ap  3.10     "},
        {"Microsoft before the cut, wide", neModule(2, longMs), true,
         progHead + win + "MS Windows Sample Application 1.  3.10     "},
        {"short: left alone", neModule(2, "Microsoft Mouse"), false, progHead + win + pad("Microsoft Mouse", 20) + "  3.10     "},
        {"not longer than the wide width", neModule(2, "Microsoft Windows Mouse Driver"), true,
         progHead + win + pad("Microsoft Windows Mouse Driver", 32) + "  3.10     "},
        {"font resource after Microsoft", neModule(2, fontMs), true,
         progHead + win + pad("FNT: MS Sans Serif Regular", 32) + "  3.10     "},
        {"font resource without colon", neModule(2, "FONTRES 100,96,96 Helvetica Narrow Bold"), true,
         progHead + win + "FNT:FONTRES 100,96,96 Helvetica " + "  3.10     "},
        {"build level", neModule(1, "@#Vendor:1.2#@ Real description here"), true,
         progHead + " OS/2  " + pad("Real description here", 32) + std::string(9, ' ')},
        {"build level needs both marks", neModule(1, "@#Vendor:1.2 Real description here"), true,
         progHead + " OS/2  " + "@#Vendor:1.2 Real description he" + std::string(9, ' ')},
    });
}

TEST_F(ExecutableTest, NeNameTableFallsBackToLow16BitsOnlyBeyondTheEnd) {
    // Table at 10200h in a file of 10200h + 256 bytes: read there, not at 200h.
    Bytes inside = neModule(2, "Low copy");
    // The old text stays at 200h as a decoy: reading there by mistake would give Low copy.
    inside.put32(newHeader + 0x2C, 0x10200);
    inside = lengthPrefixed(inside, 0x10200, "High copy").padTo(0x10300);
    EXPECT_EQ(analyseBytes("PROG.EXE", inside).description, pad("High copy", 20));
    // Table at 10200h in a file of 2048 bytes: read at 200h.
    Bytes beyond = neModule(2, "Low copy");
    beyond.put32(newHeader + 0x2C, 0x10200);
    EXPECT_EQ(analyseBytes("PROG.EXE", beyond).description, pad("Low copy", 20));
    // Exactly at the end: not beyond, so no fallback; nothing there to read.
    Bytes atEnd = neModule(2, "Low copy");
    // Here the offset equals the file size, the border between the two cases above.
    atEnd.put32(newHeader + 0x2C, 0x10200).padTo(0x10200);
    EXPECT_EQ(analyseBytes("PROG.EXE", atEnd).description, pad("", 20));
}

TEST_F(ExecutableTest, DescriptionSourcesBeyondTheEndGiveNoStaleText) {
    // A first file leaves its texts in the buffer; the next one must not show them.
    // Its version information lies beyond the header and section table reads of the next file.
    const Bytes first = withVersionInfo(peModule({{".rsrc", resources}}), 0x310, 0x400, u"Left over");
    // The order matters: this first analysis must really have found the text, or the blank
    // expected next would prove nothing.
    ASSERT_EQ(analyseBytes("PROG.EXE", first).description, pad("Left over", 20));
    // The section data is said to start at 90000h in a file of 1,024 bytes, so no version
    // information can be read.
    EXPECT_EQ(analyseBytes("PROG.EXE", peModule({{".rsrc", 0x90000}})).description, pad("", 20));

    ASSERT_EQ(analyseBytes("PROG.EXE", neModule(2, "Left over")).description, pad("Left over", 20));
    Bytes ne = neModule(2, "");
    ne.put32(newHeader + 0x2C, 0x10900);  // beyond the end also at its low 16 bits
    EXPECT_EQ(analyseBytes("PROG.EXE", ne).description, pad("", 20));
    Bytes le = leModule("");
    le.put32(newHeader + 0x88, 0x90000);
    EXPECT_EQ(analyseBytes("PROG.EXE", le).description, pad("", 20));
}

TEST_F(ExecutableTest, HighCharactersMappedForWindowsTextsOnly) {
    // E9h is an accented e in the Windows character set and 82h is the same letter in code page
    // 850. OS/2 texts keep the byte as it is.
    const std::string text = "Caf\xE9";
    EXPECT_EQ(analyseBytes("PROG.EXE", neModule(2, text)).description, pad("Caf\x82", 20));
    EXPECT_EQ(analyseBytes("PROG.EXE", leModule(text)).description, pad("Caf\x82", 20));
    EXPECT_EQ(analyseBytes("PROG.EXE", neModule(1, text)).description, pad(text, 20));
    EXPECT_EQ(analyseBytes("PROG.EXE", lxModule(0, nameTable, text)).description, pad(text, 20));
    // PE texts are mapped once, not a second time.
    const Bytes pe = withVersionInfo(peModule({{".rsrc", resources}}), 0x10, 0x100, u"Caf\u00E9");
    EXPECT_EQ(analyseBytes("PROG.EXE", pe).description, pad("Caf\x82", 20));
}

TEST_F(ExecutableTest, LeAndLxModules) {
    const std::string pmText = "Presentation Manager Application @#IBM:1#@ Clock";
    Bytes noTable = lxModule(0x0300, 0, "Unused");
    // LE applies one rule only: the font rule would have turned this text into FNT:y. For LX the
    // width decides how far the rules go: replacing Presentation Manager leaves 30 characters,
    // enough for the wide column of 32, while the column of 20 needs the further steps.
    expectLines({
        {"LE: version, Microsoft rule only", leModule("Microsoft Virtual Device for FONTRES x:y"), true,
         progHead + " W386  " + "MS Virtual Device for FONTRES x:" + "  4.00  "},
        {"LX PM: every rule", lxModule(0x0300, nameTable, pmText), false, progHead + " PM2L  " + pad("PM App. Clock", 20)},
        {"LX: rules stop once the text fits", lxModule(0x0100, nameTable, pmText), true,
         progHead + " OS2L  " + pad("PM Application @#IBM:1#@ Clock", 32)},
        {"LX without name table", noTable, false, progHead + " PM2L  " + pad("", 20)},
    });
}

TEST_F(ExecutableTest, PeSectionSearchAndFileDescription) {
    // Every case gets the same text, so sections and positions alone decide between found and
    // blank.
    const auto described = [](const std::vector<Section>& sections, size_t rootAt, size_t keyAt) {
        return withVersionInfo(peModule(sections), rootAt, keyAt, u"Sample Tool");
    };
    // Eleven other sections put the resources twelfth. One more at the front then makes them
    // thirteenth, just past the search.
    std::vector<Section> twelve(11, Section{".text", 0x200});
    twelve.push_back({".rsrc", resources});
    std::vector<Section> thirteen = twelve;
    thirteen.insert(thirteen.begin(), Section{".data", 0x200});
    const std::string peHead = "PROG     EXE     2560  03-07-95   1:45p";  // resource data ends at 2560
    const std::string found = peHead + " COFF  " + pad("Sample Tool", 20);
    const std::string blank = peHead + " COFF  " + pad("", 20);
    // The root mark is counted from the value length, 2 bytes into the root, so a root at 998 has
    // its mark at 1000, the last place searched. The key's last place is 1400, and it must come
    // after the root. A count word of 0101h is read as 1, so only the .text section is looked at
    // and the resources in second place are missed.
    expectLines({
        {"resources second", described({{".text", 0x200}, {".rsrc", resources}}, 0x10, 0x100), false, found},
        {"twelfth section", described(twelve, 0x10, 0x100), false, found},
        {"thirteenth section is not searched", described(thirteen, 0x10, 0x100), false, blank},
        {"count from the low byte", withVersionInfo(peModule({{".text", 0x200}, {".rsrc", resources}}, 0x0101), 0x10, 0x100,
                                                    u"Sample Tool"),
         false, blank},
        {"no resource section", described({{".text", 0x200}, {".reloc", 0x300}}, 0x10, 0x100), false, blank},
        {"root mark at 1000", described({{".rsrc", resources}}, 998, 1100), false, found},
        {"root mark at 1001", described({{".rsrc", resources}}, 999, 1100), false, blank},
        {"key at 1400", described({{".rsrc", resources}}, 0x10, 1400), false, found},
        {"key at 1401", described({{".rsrc", resources}}, 0x10, 1401), false, blank},
        {"key before the root", described({{".rsrc", resources}}, 0x200, 0x100), false, blank},
        {"resource data without version", peModule({{".rsrc", resources}}).padTo(resources + 1536), false, blank},
    });
    // Only the low bytes of the value's characters count; the text ends at its zero.
    const Bytes wideChars = withVersionInfo(peModule({{".rsrc", resources}}), 0x10, 0x100, u"A\u0142B");
    // The middle character is U+0142, whose low byte 42h is the letter B.
    EXPECT_EQ(analyseBytes("PROG.EXE", wideChars).description, pad("ABB", 20));
}

TEST_F(ExecutableTest, DriverChainInExe) {
    Bytes blockDevice = mzHeader(0x1C, 2);
    // Attribute 0 makes it a block device, and the byte 2 in place of a name gives the 02 in the
    // expected text.
    blockDevice = deviceHeader(blockDevice, 0x20, 0xFFFF, 0xFFFF, 0, std::string(1, '\x02')).padTo(fixtureSize);
    Bytes shortStep = exeDriver();
    shortStep.put16(0x40, 0x30);  // 20h, then only 10h further
    Bytes openEnd = exeDriver();
    // Offset FFFFh stays, so this shows that half of the end mark is not enough.
    openEnd.put16(0x62, 0);  // last header FFFFh:0000h
    Bytes pastEnd = exeDriver();
    pastEnd.put16(0x40, 0x7F0);  // the second header points to 810h in a file of 800h
    Bytes backwards = exeDriver();
    // Link 10h is 30h in the file, before the header at 40h that holds it.
    backwards.put16(0x40, 0x10);
    // One bad link rejects the whole chain: the line falls back to a plain DOS program, without
    // the devices found up to then.
    const std::string dos = progHead + " DOS   " + pad("", 20);
    // Each name keeps its 8 characters and adds one separator. Two of them take 18, so a third
    // does not fit into 20 and two dots fill the rest; all three take 27 and fit into 32.
    expectLines({
        {"three devices, cut", exeDriver(), false, progHead + " DDEV  " + "CON     |AUX     |.."},
        {"three devices, wide", exeDriver(), true, progHead + " DDEV  " + pad("CON     |AUX     |PRN      ", 32)},
        {"one block device", blockDevice, false, progHead + " DDEV  " + pad("02 Drive ", 20)},
        {"step of 16 bytes", shortStep, false, dos},
        {"no FFFFh:FFFFh end", openEnd, false, dos},
        {"points beyond the file", pastEnd, false, dos},
        {"points backwards", backwards, false, dos},
    });
}

TEST_F(ExecutableTest, ChosenByExtensionAndByExtraTests) {
    // The same bytes go under every name, so only the extension and the option can change the
    // result. DLL, 386 and SCR are tried in any case, a BIN file or a name without extension only
    // with the extra tests.
    const Bytes module = neModule(2, "Sample");
    const struct {
        const char* name;
        bool extraTests;
        bool recognised;
    } cases[] = {
        {"PROG.DLL", false, true}, {"PROG.386", false, true}, {"SAVER.SCR", false, true}, {"README", false, false},
        {"README", true, true},    {"PROG.BIN", true, true},  {"PROG.BIN", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisOptions options;
        options.extraTests = c.extraTests;
        const FileEntry e = analyseBytes(c.name, module, options);
        EXPECT_EQ(e.kind, c.recognised ? kindProgram : kindNone);
        EXPECT_EQ(e.typeTag, c.recognised ? "WIN " : "");
    }
}

// The PE kind from the optional header's magic, the DLL flag and the
// subsystem, shown where the description leaves room.
TEST_F(ExecutableTest, PeKindAfterTheDescription) {
    // The DLL flag 2000h goes before the subsystem, so the third case shows DLL although its
    // subsystem is 2. A subsystem without a name, such as 14, leaves just PE32.
    const struct {
        uint16_t magic, characteristics, subsystem;
        const char* shown;
    } cases[] = {
        {0x10B, 0x0102, 2, "PE32 GUI"},     {0x20B, 0x0022, 3, "PE64 console"}, {0x20B, 0x2022, 2, "PE64 DLL"},
        {0x10B, 0x0102, 1, "PE32 native"},  {0x20B, 0x0022, 10, "PE64 EFI"},    {0x10B, 0x0102, 14, "PE32"},
        {0x107, 0x0102, 2, ""},  // no PE32 or PE32+ optional header: nothing to tell
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Without resources there is no description, so the whole column is free for the kind.
        // peModule leaves the magic at 0, which is why the earlier tests can expect blanks there.
        Bytes pe = peModule({{".text", 0}});
        // The characteristics are the last word of the file header, at 22. The optional header
        // follows at 24 with its magic, and the subsystem lies 68 bytes into it for both PE32 and
        // PE32+.
        pe.put16(newHeader + 22, c.characteristics).put16(newHeader + 24, c.magic).put16(newHeader + 24 + 68, c.subsystem);
        EXPECT_EQ(std::string(analyseBytes("PROG.EXE", pe).description.view()), pad(c.shown, 20));
    }
}
