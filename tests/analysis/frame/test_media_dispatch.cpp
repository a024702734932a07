// Choosing among the media analysers: extensions that two formats share
// (WEB for WebP and WebM, AVI for AVI and AVIF, OGG for Ogg sound and
// Theora), files that no analyser of their extension recognises, and the /XX
// pass that names files by signature alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

Bytes join(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.data.insert(all.data.end(), b.data.begin(), b.data.end());
    return all;
}

// An EBML element with a one-byte size.
Bytes ebml(std::initializer_list<uint8_t> id, const Bytes& body) {
    Bytes e;
    e.raw(id).u8(static_cast<uint8_t>(0x80 | body.size()));
    return join(e, body);
}

Bytes webm() {
    Bytes docType;
    docType.text("webm");
    Bytes width, height, type, codec;
    width.be16(640);
    height.be16(360);
    type.u8(1);
    codec.text("V_VP9");
    const Bytes video = join(ebml({0xB0}, width), ebml({0xBA}, height));
    const Bytes entry = join(join(ebml({0x83}, type), ebml({0x86}, codec)), ebml({0xE0}, video));
    const Bytes tracks = ebml({0x16, 0x54, 0xAE, 0x6B}, ebml({0xAE}, entry));
    return join(ebml({0x1A, 0x45, 0xDF, 0xA3}, ebml({0x42, 0x82}, docType)), ebml({0x18, 0x53, 0x80, 0x67}, tracks));
}

Bytes webp() {
    Bytes b;
    b.text("RIFF").u32(30).text("WEBPVP8L").u32(10).u8(0x2F);
    return b.u32((99u) | (49u << 14)).zeros(6);  // 100 x 50
}

Bytes ftyp(const std::string& brand) {
    Bytes b;
    return b.be32(20).text("ftyp").text(brand).be32(0).text(brand);
}

Bytes riffAvi() {
    Bytes b;
    return b.text("RIFF").u32(200).text("AVI LIST").padTo(256);
}

Bytes oggFirstPage(const std::string& packet) {
    Bytes p;
    p.text("OggS").u8(0).u8(2).zeros(8).u32(1).u32(0).u32(0).u8(1).u8(static_cast<uint8_t>(packet.size()));
    return p.text(packet);
}

Bytes mp3Frames() {
    Bytes b;
    for (int k = 0; k < 3; ++k) b.raw({0xFF, 0xFB, 0x90, 0x44}).fill(0x00, 417 - 4);
    return b;
}

}  // namespace

TEST(MediaDispatch, SharedExtensionsGoByTheSignature) {
    const std::string vorbisHead = std::string("\x01vorbis", 7) + std::string("\0\0\0\0\x02", 5) + std::string("\x44\xAC\0\0", 4);
    const std::string theoraHead = std::string("\x80theora\x03\x02\x01", 10) + std::string(32, '\0');
    const struct {
        const char* name;
        Bytes bytes;
        const char* tag;
    } cases[] = {
        {"A.WEB", webp(), "WEBP"},
        {"B.WEB", webm(), "WEBM"},
        {"C.AVI", riffAvi(), "AVI "},
        {"D.AVI", ftyp("avif"), "AVIF"},
        {"E.OGG", oggFirstPage(vorbisHead), "OGGV"},
        {"F.OGG", oggFirstPage(theoraHead), "OGGT"},
        // Neither analyser of the extension recognises these: they stay unrecognised.
        {"G.WEB", Bytes().text("neither a picture nor a clip"), ""},
        {"H.MP3", Bytes().text("ID3 but no tag at all"), ""},
        {"I.HEI", ftyp("qt  "), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyseBytes(c.name, c.bytes).typeTag, c.tag);
    }
    EXPECT_EQ(analyseBytes("B.WEB", webm()).width, 640);
    EXPECT_EQ(dispatchRows("WEB", false).size(), 2u);
    // Once one of them has recognised the file the other does not run.
    EXPECT_EQ(dispatchRows("WEB", true).size(), 0u);
}

TEST(MediaDispatch, ExtraTestsNameFilesBySignatureAfterProgramsAndText) {
    AnalysisOptions xx;
    xx.extraTests = true;
    EXPECT_EQ(analyseBytes("TRACK", mp3Frames(), xx).typeTag, "MP3 ");
    EXPECT_EQ(analyseBytes("CLIP", webm(), xx).typeTag, "WEBM");
    EXPECT_EQ(analyseBytes("PICTURE", webp(), xx).typeTag, "WEBP");
    EXPECT_EQ(analyseBytes("TRACK", mp3Frames()).kind, kindNone);  // without /XX no extension, no analyser
    // Text comes first: an SVG drawing without its extension is listed as text.
    const FileEntry drawing = analyseBytes("DRAWING", Bytes().text("<svg width=\"10\" height=\"10\"></svg>\n"), xx);
    EXPECT_EQ(drawing.kind, kindText);
}
