// Tracker modules built in code after their format descriptions (no Debian
// tool writes them): XM, IT, MTM, STM, MED, ULT, FAR, AMF, PTM, OKT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/catalog.h"
#include "support/analysis_harness.h"

namespace {

// The normal line of a module: the 39 name, size and date columns, the tag,
// the title padded to 20 and the channel count; no time.
std::string moduleLine(const std::string& nameColumns, size_t size, const std::string& tag, const std::string& title,
                       int channels) {
    std::string sizeText = std::to_string(size);
    std::string t = title;
    t.resize(20, ' ');
    std::string count = std::to_string(channels);
    return nameColumns + std::string(8 - sizeText.size(), ' ') + sizeText + "  03-07-95   1:45p " + tag + "  " + t +
           std::string(4 - count.size(), ' ') + count;
}

Bytes xm(const std::string& title, uint16_t channels) {
    Bytes b;
    b.text("Extended Module: ").text(title).padTo(37).u8(0x1A).text("FastTracker v2.00   ").u16(0x0104).u32(276);
    b.u16(12).u16(0).u16(channels).u16(10).u16(3).u16(1).u16(6).u16(125).padTo(336);
    return b;
}

// Impulse Tracker: the channel pan table at 40h marks unused channels with bit 7.
Bytes it(const std::string& title, int usedChannels) {
    Bytes b;
    b.text("IMPM").text(title).padTo(0x20).u16(4).u16(0).u16(2).u16(1).u16(0x0214).u16(0x0200).padTo(0x40);
    for (int k = 0; k < 64; ++k) b.u8(k < usedChannels ? 32 : 0xA0);
    return b.padTo(0xC0);
}

Bytes mtm(const std::string& title, uint8_t channels) {
    Bytes b;
    b.text("MTM").u8(0x10).text(title).padTo(24).u16(8).u8(1).u8(3).u16(0).u8(2).u8(0).u8(64).u8(channels);
    return b.padTo(66 + 128);
}

Bytes stm(const std::string& title) {
    Bytes b;
    b.text(title).padTo(20).text("!Scream!").u8(0x1A).u8(2).u8(2).u8(21);
    return b.padTo(48 + 31 * 32);
}

// MED: a 52-byte header of big-endian pointers, the song, the block array,
// the first block (track count), the expansion data and its song name.
Bytes med(char version, const std::string& name, uint16_t tracks, uint32_t namePointer = 900) {
    Bytes b;
    b.text(std::string("MMD") + version).be32(0).be32(52).padTo(52).padTo(52 + 788);
    b.putBe32(16, 840).putBe32(32, 848);
    b.putBe32(840, 844);
    if (version == '0') b.put8(844, static_cast<uint8_t>(tracks)).put8(845, 63);
    else b.putBe16(844, tracks).putBe16(846, 63);
    b.padTo(848 + 52).putBe32(848 + 44, namePointer).putBe32(848 + 48, static_cast<uint32_t>(name.size()));
    b.padTo(900).text(name);
    return b;
}

// UltraTracker: header, text lines, samples (66 bytes from version 4), orders, channels less one.
Bytes ult(char version, const std::string& title, uint8_t textLines, uint8_t samples, uint8_t channels) {
    Bytes b;
    b.text("MAS_UTrack_V00").u8(static_cast<uint8_t>(version)).text(title).padTo(47).u8(textLines);
    b.fill('t', 32 * textLines).u8(samples).fill(0x11, samples * (version >= '4' ? 66 : 64)).fill(0, 256);
    return b.u8(static_cast<uint8_t>(channels - 1)).u8(0);
}

Bytes farandole(const std::string& title, int channels) {
    Bytes b;
    b.text("FAR\xFE").text(title).padTo(44).raw({0x0D, 0x0A, 0x1A}).u16(98).u8(0x10);
    for (int k = 0; k < 16; ++k) b.u8(k < channels ? 1 : 0);
    return b.padTo(98 + 8);
}

Bytes amf(const std::string& title, uint8_t channels) {
    Bytes b;
    b.text("AMF").u8(14).text(title).padTo(36).u8(3).u8(4).u16(16).u8(channels);
    return b.padTo(128);
}

Bytes ptm(const std::string& title, uint16_t channels) {
    Bytes b;
    b.text(title).padTo(28).u8(0x1A).u16(0x0203).u8(0).u16(4).u16(2).u16(1).u16(channels).u16(0).u16(0);
    return b.text("PTMF").padTo(608);
}

Bytes okt(std::initializer_list<uint16_t> splits) {
    Bytes b;
    b.text("OKTASONG").text("CMOD").be32(8);
    for (uint16_t s : splits) b.be16(s);
    return b.text("SPEE").be32(2).be16(6);
}

}  // namespace

TEST(TrackerMusic, TitleAndChannelsOfEachFormat) {
    const Bytes xmFile = xm("Keygen Anthem", 8), itFile = it("Impulsive", 4), mtmFile = mtm("Six Tracks", 6);
    const Bytes stmFile = stm("Second Reality"), med0 = med('0', "Octa Groove", 4), med2 = med('2', "Sixteen", 16);
    const Bytes ult1 = ult('1', "Ultra", 0, 3, 4), ult4 = ult('4', "Ultra Four", 2, 2, 8);
    const Bytes farFile = farandole("Farandole Song", 5), amfFile = amf("Digital Sound", 6);
    const Bytes ptmFile = ptm("Poly Song", 12), oktFile = okt({0, 1, 0, 1});
    expectLines({
        {"XM", "SONG.XM", xmFile, moduleLine("SONG     XM  ", xmFile.size(), "XM  ", "Keygen Anthem", 8)},
        {"IT counts the channels its pan table uses", "SONG.IT", itFile,
         moduleLine("SONG     IT  ", itFile.size(), "IT  ", "Impulsive", 4)},
        {"MTM", "SONG.MTM", mtmFile, moduleLine("SONG     MTM ", mtmFile.size(), "MTM ", "Six Tracks", 6)},
        {"STM has four channels", "SONG.STM", stmFile,
         moduleLine("SONG     STM ", stmFile.size(), "STM ", "Second Reality", 4)},
        {"MMD0 counts tracks in a byte", "SONG.MED", med0,
         moduleLine("SONG     MED ", med0.size(), "MMD0", "Octa Groove", 4)},
        {"MMD2 counts tracks in a word", "SONG.MMD", med2, moduleLine("SONG     MMD ", med2.size(), "MMD2", "Sixteen", 16)},
        {"ULT version 1", "SONG.ULT", ult1, moduleLine("SONG     ULT ", ult1.size(), "ULT ", "Ultra", 4)},
        {"ULT version 4 with text and longer samples", "FOUR.ULT", ult4,
         moduleLine("FOUR     ULT ", ult4.size(), "ULT ", "Ultra Four", 8)},
        {"FAR counts the channels its map turns on", "SONG.FAR", farFile,
         moduleLine("SONG     FAR ", farFile.size(), "FAR ", "Farandole Song", 5)},
        {"AMF", "SONG.AMF", amfFile, moduleLine("SONG     AMF ", amfFile.size(), "AMF ", "Digital Sound", 6)},
        {"PTM", "SONG.PTM", ptmFile, moduleLine("SONG     PTM ", ptmFile.size(), "PTM ", "Poly Song", 12)},
        {"OKT: split channel pairs count twice; no title", "SONG.OKT", oktFile,
         moduleLine("SONG     OKT ", oktFile.size(), "OKT ", "", 6)},
    });
}

TEST(TrackerMusic, DamagedAndForeignFiles) {
    // Pointers past the end of the file: the module is named but nothing more is read.
    Bytes cut = med('1', "Lost", 6, 5000);
    cut.data.resize(900);
    const FileEntry lost = analyseBytes("CUT.MED", cut);
    EXPECT_EQ(lost.typeTag, "MMD1");
    EXPECT_EQ(lost.description, std::string(20, ' '));
    EXPECT_EQ(lost.soundInfo, 6);
    // A text count that puts the channel byte past the end of the file: the count is unknown, not 0.
    Bytes shortUlt = ult('3', "Short", 200, 0, 4);
    shortUlt.data.resize(300);
    const FileEntry ultra = analyseBytes("CUT.ULT", shortUlt);
    EXPECT_EQ(ultra.typeTag, "ULT ");
    EXPECT_FALSE(isKnown(ultra, factSoundInfo));
    // A MED whose block array lies past the end: its tracks are unknown too.
    Bytes noBlocks = med('1', "Lost", 6, 5000);
    noBlocks.data.resize(60);
    EXPECT_FALSE(isKnown(analyseBytes("NOBLOCKS.MED", noBlocks), factSoundInfo));
    // A MultiTracker header claiming no channels, and an AMF of an unknown version, are no modules.
    EXPECT_EQ(analyseBytes("ZERO.MTM", mtm("None", 0)).kind, kindNone);
    Bytes asylum;
    asylum.text("AMF").u8(1).padTo(128);
    EXPECT_EQ(analyseBytes("ASYLUM.AMF", asylum).kind, kindNone);
}

TEST(TrackerMusic, ExtraTestsNameModulesBySignatureAlone) {
    AnalysisOptions xx;
    xx.extraTests = true;
    EXPECT_EQ(analyseBytes("NOEXT", xm("Found", 4), xx).typeTag, "XM  ");
    EXPECT_EQ(analyseBytes("NOEXT", it("Found", 2), xx).typeTag, "IT  ");
    // Scream Tracker 2's two marker bytes are too weak a sign to claim a file of another name.
    EXPECT_EQ(analyseBytes("NOEXT", stm("Found"), xx).typeTag, "");
    EXPECT_EQ(analyseBytes("NOEXT", xm("Found", 4)).typeTag, "");  // without /XX only the extension chooses
}

TEST(TrackerMusic, ControlCharactersOfATitleNeverReachTheLine) {
    const Bytes hostile = xm("\x1b[2J\x07" "Bell", 4);
    EXPECT_EQ(normalLine(analyseBytes("EVIL.XM", hostile)),
              moduleLine("EVIL     XM  ", hostile.size(), "XM  ", "?[2J?Bell", 4));
}

// A song name is code-page text: the listing cuts it to its column, the
// catalog gives it whole in UTF-8 (code page 437: 82h is e-acute).
TEST(TrackerMusic, TheCatalogHasTheWholeNameInUtf8) {
    const std::string name = "Caf\x82 del Mar at Midnight";  // 26 bytes, all that IT holds
    const std::string longName = "A MED song name of forty-eight characters, whole";
    const Bytes itFile = it(name, 4), medFile = med('1', longName, 8);
    const struct {
        const char* file;
        Bytes bytes;
        std::string line, facts;
    } cases[] = {
        {"SONG.IT", itFile, moduleLine("SONG     IT  ", itFile.size(), "IT  ", name, 4),
         R"("tag":"IT","kind":"music","facts":{"title":"Caf)" "\xc3\xa9" R"( del Mar at Midnight","voices":4}})"},
        {"SONG.MED", medFile, moduleLine("SONG     MED ", medFile.size(), "MMD1", longName, 8),
         R"("tag":"MMD1","kind":"music","facts":{"title":")" + longName + R"(","voices":8}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const FileEntry e = analyseBytes(c.file, c.bytes);
        EXPECT_EQ(normalLine(e), c.line);
        const std::string line = catalogLine(e, c.file);
        EXPECT_EQ(line.substr(line.find(R"("tag":)")), c.facts);
    }
}
