// COM programs, program information files, NetWare modules, drivers,
// program groups, units and object modules, on fixtures built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "console/national.h"
#include "core/messages.h"
#include "support/analysis_harness.h"

namespace {

// The text must not be longer than the width: the subtraction is unsigned, so a longer text would
// wrap to a huge count and the string constructor would throw. Callers cut the text first where
// that could happen.
std::string pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// The first columns of a listed file at the harness's fixed date.
std::string head(const std::string& base, const std::string& ext, size_t size) {
    // The size is right-aligned in 8 columns, so 512 gets five leading blanks. With 9 columns of
    // name, 4 of extension and 18 of date and time, the text ends at column 39, where the type
    // tag's part begins.
    std::string sizeText = std::to_string(size);
    return pad(base, 9) + pad(ext, 4) + std::string(8 - sizeText.size(), ' ') + sizeText + "  03-07-95   1:45p";
}

using ProgramFilesTest = CodePage850Test;

struct Case {
    const char* what;
    // The name needs a point, since expectLines splits it there into the two name columns.
    const char* name;
    std::vector<uint8_t> bytes;
    // Chooses a description of 32 columns instead of 20.
    bool wide;
    std::string line;  // the part after the date and time columns
};

void expectLines(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalysisOptions options;
        // The width goes both to the analysis, through the options, and to normalLine; the two
        // must agree for the line to match.
        options.wideOutput = c.wide;
        const FileEntry e = analyseBytes(c.name, c.bytes, options);
        const std::string name = c.name;
        const size_t point = name.find('.');
        EXPECT_EQ(normalLine(e, c.wide), head(name.substr(0, point), name.substr(point + 1), c.bytes.size()) + c.line);
    }
}

// The link to the next header is a 16-bit offset and segment at 0 and 2, the attribute follows at
// 4 and the name at 10. The entry points at 6 and 8 are not set. Headers take 32 bytes here, so
// that several can be laid out at multiples of 20h.
Bytes deviceHeader(Bytes b, size_t at, uint16_t next, uint16_t segment, uint16_t attribute, const std::string& name) {
    b.put16(at, next).put16(at + 2, segment).put16(at + 4, attribute).putText(at + 10, name);
    return b.padTo(at + 32);
}

// The top attribute bit marks a character device, which has a name; when it is clear the device is
// a block device and the name field starts with its unit count.
constexpr uint16_t characterDevice = 0x8000;

Bytes driver(const std::vector<std::string>& names) {
    Bytes b;
    for (size_t k = 0; k < names.size(); ++k) {
        // The last header carries FFFFh in both halves of its link, which ends the chain. Three
        // names give the links 20h, 40h and FFFF:FFFF.
        const bool last = k + 1 == names.size();
        b = deviceHeader(b, 0x20 * k, last ? 0xFFFF : 0x20 * (k + 1), last ? 0xFFFF : 0, characterDevice, names[k]);
    }
    return b.padTo(0x200);
}

Bytes plainMz() {
    Bytes b;
    // The relocation table offset 1Eh lies below 40h, as in a plain DOS program without a newer
    // header behind the MZ one.
    b.text("MZ").padTo(64).put16(0x18, 0x1E);
    return b.padTo(0x200);
}

// The title fills the 30 bytes from offset 2, so it may be at most 30 long. A markAt of 0 means
// that no mark is written.
Bytes pif(size_t size, size_t markAt, uint16_t mark, const std::string& title) {
    Bytes b;
    b.putText(2, pad(title, 30)).padTo(size);
    if (markAt) b.put16(markAt, mark);
    return b;
}

// The length is a single byte, so the text may be at most 255 characters long.
Bytes lengthPrefixed(Bytes b, size_t at, const std::string& text) {
    return b.put8(at, static_cast<uint8_t>(text.size())).putText(at + 1, text);
}

}  // namespace

TEST_F(ProgramFilesTest, ComAndDrivers) {
    const std::string threeDevices = "CON     |AUX     |PRN     |";
    Bytes openEnd = driver({"CON     ", "AUX     ", "PRN     "});
    // Clears the segment half of the third header's link, at 40h + 2. The link becomes 0000:FFFF,
    // which is no end mark and points outside the 512 bytes.
    openEnd.put16(0x42, 0);
    // With attribute 0 the first name byte is a number of units, so 3 is listed as "03 Drive".
    Bytes blockDrive = deviceHeader(Bytes(), 0, 0xFFFF, 0xFFFF, 0, std::string(1, '\x03')).padTo(0x200);
    // Three devices make 27 characters with their bars: the normal line cuts them at 20 without
    // dots, the wide one drops just the last bar. Four make 36, so the wide line keeps 30 and adds
    // two dots. An MZ signature outweighs the extension COM or SYS.
    expectLines({
        {"COM program", "TOOL.COM", Bytes().raw({0xB4, 0x09, 0xCD, 0x21, 0xC3}), false, " COM " + std::string(22, ' ')},
        {"COM that is an EXE", "TOOL.COM", plainMz(), false, " DOS   " + pad("", 20)},
        {"three devices: no dots", "ANSI.SYS", driver({"CON     ", "AUX     ", "PRN     "}), false,
         " DDEV  " + threeDevices.substr(0, 20)},
        {"three devices, wide", "ANSI.SYS", driver({"CON     ", "AUX     ", "PRN     "}), true,
         " DDEV  " + pad(threeDevices.substr(0, 26), 32)},
        {"four devices, wide: cut and dotted", "ANSI.DOS", driver({"CON     ", "AUX     ", "PRN     ", "CLOCK$  "}), true,
         " DDEV  CON     |AUX     |PRN     |CLO.."},
        {"one block device", "RAM.SYS", blockDrive, false, " DDEV  " + pad("03 Drive ", 20)},
        {"SYS that is an EXE", "HIMEM.SYS", plainMz(), false, " DOS   " + pad("", 20)},
    });
    for (const auto& bytes : {openEnd, Bytes().text("DEVICE=ANSI.SYS\r\n").padTo(0x200)}) {
        EXPECT_EQ(analyseBytes("ANSI.SYS", bytes).kind, kindNone);
    }
}

TEST_F(ProgramFilesTest, DriverChainThatWrapsAt64KEnds) {
    // 0 -> FFF0h -> 20h -> FFF0h ...: with the step check wrapping at 64 KiB
    // this would cycle for ever.
    Bytes b = deviceHeader(Bytes(), 0, 0xFFF0, 0, characterDevice, "ONE     ");
    b = deviceHeader(b, 0xFFF0, 0x0020, 0, characterDevice, "TWO     ");
    b = deviceHeader(b, 0x20, 0xFFF0, 0, characterDevice, "THREE   ");
    // The file is long enough for the header at FFF0h, which ends at 10010h, so the refusal must
    // come from the chain itself. In 16 bits that end would be 10h, and the link back to 20h would
    // look like a step forward.
    EXPECT_EQ(analyseBytes("LOOP.SYS", b.padTo(0x10100)).kind, kindNone);
}

TEST_F(ProgramFilesTest, ProgramInformationFilesByExactSize) {
    // E9h is an e-acute in the Windows code page; code page 850 has that letter at 82h.
    const std::string title = "Editor \xE9";
    expectLines({
        {"PIF2, title not mapped", "EDIT.PIF", pif(369, 367, 0x60E0, title), false, " PIF2  " + pad(title, 20)},
        {"PIF3, title mapped", "EDIT.PIF", pif(545, 369, 0x494D, title), false, " PIF3  " + pad("Editor \x82", 20)},
        {"PIF3, wide: 30 title bytes and the one after", "EDIT.PIF",
         pif(545, 369, 0x494D, std::string(30, 'T')).put8(32, 'X').put8(33, 'Y'), true,
         " PIF3  " + std::string(30, 'T') + "X "},
        {"DVP by size alone, as PIF", "DESK.PIF", pif(416, 0, 0, "Desk"), false, " DVP   " + pad("Desk", 20)},
        {"DVP by size alone", "DESK.DVP", pif(416, 0, 0, "Desk"), false, " DVP   " + pad("Desk", 20)},
    });
    // Each differs from a good file in one respect: a byte too long, a mark off by one, a mark
    // with its bytes swapped, and a size that belongs to no known layout.
    const std::vector<std::vector<uint8_t>> unrecognised = {
        pif(370, 367, 0x60E0, title), pif(369, 367, 0x60E1, title), pif(545, 369, 0x4D49, title), pif(100, 0, 0, title)};
    for (const auto& bytes : unrecognised) {
        const FileEntry e = analyseBytes("EDIT.PIF", bytes);
        EXPECT_EQ(e.kind, kindNone);
        EXPECT_EQ(e.typeTag, "");
    }
}

TEST_F(ProgramFilesTest, NetWareModules) {
    Bytes nlm;
    nlm.text("NetWare Loadable Module").u8(0x1A);
    nlm = lengthPrefixed(nlm, 0x82, "Btrieve Record Manager for NetWare 3.11 and later").padTo(0x200);
    Bytes vap;
    // The header size at 8 counts paragraphs of 16 bytes, so 20h puts the image at 200h. The
    // signature stands at its start and the name 22h further on.
    vap.text("MZ").padTo(64).put16(0x08, 0x20);  // load image at 200h
    vap.putText(0x200, "NWProc").putText(0x222, "Print Server VAP\r\nmore").padTo(0x400);
    Bytes longVap = vap;
    longVap.putText(0x222, std::string(40, 'V'));
    Bytes notVap = vap;
    notVap.putText(0x200, "NWProx");
    expectLines({
        {"NLM", "BTRIEVE.NLM", nlm, false, " NLM   Btrieve Record Manag"},
        {"NLM, wide: first 32 characters", "BTRIEVE.DSK", nlm, true, " NLM   Btrieve Record Manager for NetWa"},
        {"VAP ends at a control character", "PSERVER.VAP", vap, true, " VAP   " + pad("Print Server VAP", 32)},
        {"VAP, at most 32 characters", "PSERVER.VAP", longVap, true, " VAP   " + std::string(32, 'V')},
    });
    // One wrong letter in the signature leaves the file without a kind, although it still begins
    // with MZ.
    EXPECT_EQ(analyseBytes("PSERVER.VAP", notVap).kind, kindNone);
    EXPECT_EQ(analyseBytes("BTRIEVE.NLM", Bytes().text("NetWare Loadable Modul!").padTo(0x200)).kind, kindNone);
}

TEST_F(ProgramFilesTest, ProgramGroups) {
    Bytes group;
    // The word at 16h points to the name, which ends at the zero byte; "rest" must not appear in
    // the listing.
    group.text("PMCC").padTo(0x20).put16(0x16, 0x40).putText(0x40, "Zubeh\xF6r").u8(0).text("rest");
    group.padTo(0x100);
    Bytes beyond = group;
    // 900h lies beyond the 256 bytes. The file still counts as a group, with a blank name.
    beyond.put16(0x16, 0x900);
    expectLines({
        {"name mapped", "ACCESS.GRP", group, false, " WGRP  " + pad("Zubeh\x94r", 20)},
        {"name beyond the end", "ACCESS.GRP", beyond, false, " WGRP  " + pad("", 20)},
    });
    EXPECT_EQ(analyseBytes("ACCESS.GRP", Bytes().text("PMX").padTo(0x100)).kind, kindNone);
}

TEST_F(ProgramFilesTest, UnitsByVersionCharacter) {
    const struct {
        char version;
        const char* tag;
        // The name's length byte stands 2 bytes past the pointer for versions 0 and 5, and 3 bytes
        // past it for the others here, including the unknown X, which gets the plain tag.
        size_t nameAt;  // the pointer at 8 is 40h
    } cases[] = {
        {'0', "TPU ", 0x42}, {'5', "TPU5", 0x42}, {'6', "TP55", 0x43}, {'9', "TPU6", 0x43}, {'Q', "TPU7", 0x43},
        {'X', "TPU ", 0x43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes unit;
        unit.text("TPU").u8(static_cast<uint8_t>(c.version)).padTo(0x40).put16(8, 0x40);
        unit = lengthPrefixed(unit, c.nameAt, "CRT").padTo(0x100);
        // Read one byte off, the name would come out garbled.
        if (c.nameAt == 0x43) unit.put8(0x42, 1);
        const FileEntry e = analyseBytes("CRT.TPU", unit);
        EXPECT_EQ(normalLine(e), head("CRT", "TPU", unit.size()) + " " + c.tag + "  " + pad("CRT", 20));
    }
    EXPECT_EQ(analyseBytes("CRT.TPW", Bytes().text("TPQ9").padTo(0x100)).kind, kindNone);
}

TEST_F(ProgramFilesTest, ObjectModules) {
    Bytes obj;
    obj.u8(0x80).u16(10);
    obj = lengthPrefixed(obj, 3, "hello.asm").u8(0x5C).padTo(0x40);
    Bytes shortObj;
    // The name claims 20 characters but 4 are left, and those 4 are shown.
    shortObj.u8(0x80).u16(10).u8(20).text("main");  // the name runs past the end of the file
    expectLines({
        {"module name", "HELLO.OBJ", obj, false, " OBJ   " + pad("hello.asm", 20)},
        {"name cut at the file's end", "MAIN.OBJ", shortObj, false, " OBJ   " + pad("main", 20)},
    });
    EXPECT_EQ(analyseBytes("HELLO.OBJ", Bytes().u8(0x88).padTo(0x40)).kind, kindNone);
}

TEST_F(ProgramFilesTest, ShortNameTextsDoNotShowEarlierFiles) {
    // A file shorter than its name field must not show bytes of the file analysed before.
    Bytes longName;
    longName.u8(0x80).u16(10);
    longName = lengthPrefixed(longName, 3, "previous.asm").padTo(0x40);
    // This must run first and succeed, or there would be no earlier text to leak. Leftovers at the
    // same place would turn the second name into "abevious.asm".
    ASSERT_EQ(analyseBytes("A.OBJ", longName).description, pad("previous.asm", 20));
    Bytes shortObj;
    shortObj.u8(0x80).u16(10).u8(12).text("ab");
    EXPECT_EQ(analyseBytes("B.OBJ", shortObj).description, pad("ab", 20));
}

// Under /XX a file of no analysed extension would pass the plain-text test: a
// "#!" script shows its interpreter, and other text stays plain text.
TEST_F(ProgramFilesTest, ScriptUnderExtraTestsShowsItsInterpreter) {
    const struct {
        const char* what;
        const char* name;
        const char* text;
        const char* info;
    } cases[] = {
        {"no extension", "BUILD", "#!/bin/sh\necho hi\n", "#!    sh                  "},
        {"env and an option", "RUN.XYZ", "#!/usr/bin/env -S python3 -u\nprint(1)\n", "#!    python3             "},
        {"plain text stays text", "NOTES", "just some words\n", "PTXT                      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.text;
        const FileEntry e = analyseBytes(c.name, std::vector<uint8_t>(text.begin(), text.end()), {.extraTests = true});
        // Skips the 39 columns of name, size, date and time. The interpreter is shown without its
        // path, and env and its option are passed over to reach python3.
        EXPECT_EQ(normalLine(e).substr(39), std::string(" ") + c.info);
    }
}
