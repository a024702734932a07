// Video clips: AVI and QuickTime, from byte fixtures to the listing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/analysis_harness.h"

namespace {

// An AVI in the common layout: hdrl with a 56-byte avih, then the first strl
// with a 56-byte strh and a strf holding a BITMAPINFOHEADER.
Bytes avi(const std::string& streamType, const std::string& handler, uint32_t w, uint32_t h, uint16_t bits) {
    // Every offset the rows rely on follows from the order of these appends, so a field added or
    // resized early on moves all later ones.
    Bytes b;
    b.text("RIFF").u32(1000).text("AVI ").text("LIST").u32(200).text("hdrl");
    b.text("avih").u32(56).zeros(56);
    // The stream type lands at offset 108 and the handler at 112; with the 48 zeros they fill the
    // 56 bytes strh declares. A three-letter handler such as "cvi" pulls strf forward from 164 to
    // 163.
    b.text("LIST").u32(120).text("strl").text("strh").u32(56).text(streamType).text(handler).zeros(48);
    // Width lies at offset 176, height at 180 and the bit count at 186.
    b.text("strf").u32(40).u32(40).u32(w).u32(h).u16(1).u16(bits).text(handler);
    return b.padTo(256);
}

// A QuickTime movie: mdat first, then moov starting with mvhd, then trak
// starting with tkhd, whose 16.16 width and height lie at atom offsets 84, 88.
Bytes quickTime(uint32_t mdatSize, uint32_t mvhdSize, const std::string& trackType, uint32_t w, uint32_t h) {
    Bytes b;
    // The size counts the eight header bytes, so mdatSize must be at least 8; the next atom then
    // starts exactly at offset mdatSize.
    b.be32(mdatSize).text("mdat").padTo(mdatSize);
    // The moov size is its own 8-byte header, 108 for mvhd and 100 for the track. The mvhd size is
    // the caller's, but the bytes that follow always make up 108, so a different mvhdSize gives a
    // file that contradicts itself.
    b.be32(8 + 108 + 100).text("moov").be32(mvhdSize).text("mvhd").zeros(100);
    b.be32(100).text(trackType).be32(92).text("tkhd").zeros(76).be32(w << 16).be32(h << 16);
    // The atoms end at mdatSize + 216 and zeros fill the rest, which is why the rows list 316,
    // 3300 and 700 bytes.
    return b.padTo(mdatSize + 300);
}

}  // namespace

// Colours are two to the power of the bit count. Up to 12 bits they fit the column after the frame
// size (4096); for 16 and 24 bits that column shows 0 and the full number, 65536 or 16777216,
// follows it.
TEST(VideoClips, AviFieldsAtTheirFixedOffsets) {
    Bytes wave = avi("vids", "cvid", 320, 240, 24);
    // Offset 8 holds the RIFF form type, so this changes nothing but the kind of RIFF file.
    wave.putText(8, "WAVE");
    expectLines({
        {"cinepak in lower case, 24 bits", "CLIP.AVI", avi("vids", "cvid", 320, 240, 24),
         "CLIP     AVI      256  03-07-95   1:45p AVIC   320 x 240 x   0  16777216       "},
        {"Microsoft Video 1, 8 bits", "CLIP.AVI", avi("vids", "msvc", 160, 120, 8),
         "CLIP     AVI      256  03-07-95   1:45p AVIM   160 x 120 x 256                 "},
        {"handler not in the table", "CLIP.AVI", avi("vids", "XVID", 640, 480, 12),
         "CLIP     AVI      256  03-07-95   1:45p AVI    640 x 480 x4096                 "},
        {"first stream is sound: no codec letter, fields read all the same", "CLIP.AVI",
         avi("auds", "cvid", 22050, 44100, 16),
         "CLIP     AVI      256  03-07-95   1:45p AVI  22050 x44100 x   0     65536       "},
        {"frames stored top-down", "CLIP.AVI", avi("vids", "cvid", 320, static_cast<uint32_t>(-240), 24),
         "CLIP     AVI      256  03-07-95   1:45p AVIC   320 x 240 x   0  16777216       "},
        {"32-bit frames: the second figure stays blank", "CLIP.AVI", avi("vids", "MRLE", 64, 48, 32),
         "CLIP     AVI      256  03-07-95   1:45p AVIM    64 x  48 x   0                 "},
        {"RIFF WAVE is no clip", "CLIP.AVI", wave, "CLIP     AVI      256  03-07-95   1:45p"},
    });
}

// The fourth character of the tag names the codec, whatever the case of the handler; a handler
// without a letter leaves it blank.
TEST(VideoClips, AviCodecLetters) {
    const struct {
        const char* handler;
        const char* tag;
    } cases[] = {
        {"ULTI", "AVIU"}, {"msvc", "AVIM"}, {"mrle", "AVIM"}, {"RT21", "AVII"}, {"iv31", "AVII"},
        {"IV32", "AVII"}, {"cvid", "AVIC"}, {"IV41", "AVI "}, {"cvi", "AVI "},
    };
    for (const auto& c : cases) {
        const FileEntry e = analyseBytes("CLIP.AVI", avi("vids", c.handler, 8, 8, 8));
        EXPECT_EQ(e.typeTag, c.tag) << c.handler;
        EXPECT_EQ(e.kind, kindAnimation) << c.handler;
    }
}

TEST(VideoClips, QuickTimeInTheOlderLayout) {
    Bytes moovFirst;
    // The mvhd atom starts at 8 and declares 108 bytes, so a track would be looked for at 116,
    // where there are only zeros.
    moovFirst.be32(100).text("moov").be32(108).text("mvhd").padTo(256);
    Bytes noMvhd = quickTime(16, 108, "trak", 160, 120);
    // With 16 bytes of mdat, the mvhd type lies at 16 + 12 = 28. Its size stays 108, so the track
    // behind it keeps its place.
    noMvhd.putText(28, "free");
    // 400 + 8 + (2^32 - 308) is 100 in 32 bits, where a track header waits in the movie data.
    Bytes wrapsBack = quickTime(400, 0xFFFFFECC, "trak", 160, 120);
    // The decoy atom starts at 100 and its tkhd at 108, which puts width and height at 108 + 84 =
    // 192 and 196. A listing of 99 x 77 would show that the position had wrapped.
    wrapsBack.putText(104, "trak").putText(112, "tkhd").putBe32(192, 99u << 16).putBe32(196, 77u << 16);
    expectLines({
        {"mdat, moov/mvhd, trak/tkhd", "MOVIE.MOV", quickTime(16, 108, "trak", 160, 120),
         "MOVIE    MOV      316  03-07-95   1:45p QTM    160 x 120 x   0                 "},
        {"a larger movie data atom", "MOVIE.MOV", quickTime(3000, 108, "trak", 640, 480),
         "MOVIE    MOV     3300  03-07-95   1:45p QTM    640 x 480 x   0                 "},
        {"moov first without a track", "MOVIE.MOV", moovFirst,
         "MOVIE    MOV      256  03-07-95   1:45p QTM      0 x   0 x   0                 "},
        {"moov without mvhd", "MOVIE.MOV", noMvhd,
         "MOVIE    MOV      316  03-07-95   1:45p QTM    160 x 120 x   0                 "},
        {"mvhd not followed by a track", "MOVIE.MOV", quickTime(16, 108, "udta", 160, 120),
         "MOVIE    MOV      316  03-07-95   1:45p QTM      0 x   0 x   0                 "},
        {"mdat size past the end of the file", "MOVIE.MOV", quickTime(16, 108, "trak", 160, 120).putBe32(0, 5000),
         "MOVIE    MOV      316  03-07-95   1:45p QTM      0 x   0 x   0                 "},
        {"mvhd size that would wrap a 32-bit position back into the data", "MOVIE.MOV", wrapsBack,
         "MOVIE    MOV      700  03-07-95   1:45p QTM      0 x   0 x   0                 "},
    });
}
