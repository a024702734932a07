// Compressed sound built in code where the tools never write a case: ID3
// tags unsynchronised, of version 2.2, with extended headers and footers,
// texts the code page lacks; MPEG frames that do not follow each other;
// Ogg streams whose last page lies beyond the window read at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/analysis_harness.h"
#include "support/media_lines.h"

namespace {

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417-byte frames of 1152 samples.
constexpr size_t frameLength = 417;

Bytes mpegFrames(int count) {
    Bytes b;
    for (int k = 0; k < count; ++k) b.raw({0xFF, 0xFB, 0x90, 0x44}).fill(0x55, frameLength - 4);
    return b;
}

Bytes syncSafe(Bytes& b, uint32_t n) {
    return b.u8(n >> 21 & 0x7F).u8(n >> 14 & 0x7F).u8(n >> 7 & 0x7F).u8(n & 0x7F);
}

Bytes join(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.data.insert(all.data.end(), b.data.begin(), b.data.end());
    return all;
}

// An ID3v2 tag of `version` and `flags` holding the frames given, padded.
Bytes id3(uint8_t version, uint8_t flags, const Bytes& frames, size_t padding = 16) {
    Bytes t;
    t.text("ID3").u8(version).u8(0).u8(flags);
    syncSafe(t, static_cast<uint32_t>(frames.size() + padding));
    return join(t, frames).zeros(padding);
}

Bytes textFrame(const std::string& id, const std::vector<uint8_t>& data, bool syncSafeSize, uint16_t flags = 0) {
    Bytes f;
    f.text(id);
    if (syncSafeSize) syncSafe(f, static_cast<uint32_t>(data.size()));
    else f.be32(static_cast<uint32_t>(data.size()));
    f.be16(flags);
    f.data.insert(f.data.end(), data.begin(), data.end());
    return f;
}

std::string line(const std::string& nameColumns, size_t size, const std::string& tag, const std::string& title,
                 int channels, long tenths) {
    return fixtureLine(nameColumns, size, tag, soundInfo(title, channels, tenths));
}

}  // namespace

TEST(CompressedSound, Id3TagsOfEveryVersion) {
    // Version 2.3 unsynchronised as a whole: the UTF-16 title holds FFh bytes
    // (its byte-order mark, y-diaeresis) that the writer followed by zeros.
    const std::vector<uint8_t> utf16 = {0x01, 0xFF, 0xFE, 'T', 0, 0xFF, 0, 'i', 0};
    std::vector<uint8_t> unsynced;
    for (uint8_t b : utf16) {
        unsynced.push_back(b);
        if (b == 0xFF) unsynced.push_back(0);
    }
    Bytes v23frame = textFrame("TIT2", utf16, false);
    v23frame.data.resize(10);
    v23frame.data.insert(v23frame.data.end(), unsynced.begin(), unsynced.end());
    const Bytes v23 = join(id3(3, 0x80, v23frame), mpegFrames(3));

    // Version 2.4: a frame unsynchronised on its own, with a data-length
    // indicator; UTF-8 text; a footer after the tag.
    const std::vector<uint8_t> utf8 = {0x00, 0x00, 0x00, 0x06, 0x03, 'C', 'a', 'f', 0xC3, 0xA9};
    Bytes v24 = id3(4, 0x10, textFrame("TIT2", utf8, true, 0x0003));
    v24.text("3DI").zeros(7);
    v24 = join(v24, mpegFrames(3));

    // Version 2.2: three-letter frame names and 24-bit sizes, Latin-1.
    Bytes tt2;
    tt2.text("TT2").u8(0).u16(0).put8(5, 6).text(std::string("\0Ol\xE9", 4)).text("!!");
    const Bytes v22 = join(id3(2, 0, tt2), mpegFrames(3));

    // Version 2.3 with an extended header before the frames; a Euro sign the code page lacks.
    Bytes ext;
    ext.be32(6).zeros(6);
    const Bytes euro = join(ext, textFrame("TIT2", {0x03, '5', 0xE2, 0x82, 0xAC}, false));
    const Bytes v23ext = join(id3(3, 0x40, euro), mpegFrames(3));

    // No ID3v2 tag, an ID3v1 tag at the end: timed by the frames only.
    Bytes v1 = mpegFrames(4);
    const size_t audio = v1.size();
    v1.text("TAG").text("Version One   ").padTo(audio + 128);
    const double v1Seconds = 4.0 * frameLength * 8 / 128000;

    expectLines({
        {"2.3 unsynchronised, UTF-16", "A.MP3", v23, line("A        MP3 ", v23.size(), "MP3 ", "T\x98i", 2, 1)},
        {"2.4 frame unsynchronised, footer", "B.MP3", v24, line("B        MP3 ", v24.size(), "MP3 ", "Caf\x82", 2, 1)},
        {"2.2", "C.MP3", v22, line("C        MP3 ", v22.size(), "MP3 ", "Ol\x82!!", 2, 1)},
        {"2.3 extended header", "D.MP3", v23ext, line("D        MP3 ", v23ext.size(), "MP3 ", "5?", 2, 1)},
        {"ID3v1 only", "E.MP3", v1, line("E        MP3 ", v1.size(), "MP3 ", "Version One", 2, std::lround(v1Seconds * 10))},
    });
}

TEST(CompressedSound, FramesMustFollowEachOther) {
    // A frame header whose next frame is not where its length puts it is no MPEG audio.
    Bytes lone = mpegFrames(1);
    lone.fill(0x00, 600);
    EXPECT_EQ(analyseBytes("LONE.MP3", lone).kind, kindNone);
    // A tag whose size points past the end of the file leaves no frame to find.
    Bytes huge;
    huge.text("ID3").u8(3).u8(0).u8(0).raw({0x7F, 0x7F, 0x7F, 0x7F});
    huge = join(huge, mpegFrames(3));
    EXPECT_EQ(analyseBytes("HUGE.MP3", huge).kind, kindNone);
    // Without an ID3v2 tag the audio must start the file; behind a tag, padding may come first.
    const Bytes padded = join(Bytes().zeros(100), mpegFrames(3));
    EXPECT_EQ(analyseBytes("PAD.MP3", padded).kind, kindNone);
    const Bytes tagged = join(id3(3, 0, textFrame("TIT2", {0, 'X'}, false)), padded);
    EXPECT_EQ(analyseBytes("TAGGED.MP3", tagged).typeTag, "MP3 ");
}

TEST(CompressedSound, VbrFramesWithoutXingAreWalkedWithinABound) {
    // Frames of 128 and 64 kbit/s in turn (417 and 208 bytes, 1152 samples each).
    const auto alternating = [](int pairs) {
        Bytes b;
        for (int k = 0; k < pairs; ++k) {
            b.raw({0xFF, 0xFB, 0x90, 0x44}).fill(0x55, frameLength - 4);
            b.raw({0xFF, 0xFB, 0x50, 0x44}).fill(0x55, 208 - 4);
        }
        return b;
    };
    // A walk that reaches the end counts every frame: 200 frames.
    const FileEntry counted = analyseBytes("SHORT.MP3", alternating(100));
    EXPECT_EQ(counted.typeTag, "MP3 ");
    EXPECT_EQ(counted.duration, -std::lround(200 * 1152 / 44100.0 * 10));
    // 2000 frames, past the bound: the average frame of those walked, marked as an estimate.
    const FileEntry estimated = analyseBytes("LONG.MP3", alternating(1000));
    EXPECT_EQ(estimated.typeTag, "MP3*");
    EXPECT_EQ(estimated.duration, -std::lround(2000 * 1152 / 44100.0 * 10));
}

namespace {

// An Ogg page of one stream: header, segment table, body.
Bytes oggPage(const Bytes& body, uint64_t granule, uint32_t sequence, uint8_t type = 0) {
    Bytes p;
    p.text("OggS").u8(0).u8(type).u32(static_cast<uint32_t>(granule)).u32(static_cast<uint32_t>(granule >> 32));
    p.u32(0x1234).u32(sequence).u32(0);
    std::vector<uint8_t> segments;
    size_t n = body.size();
    for (; n >= 255; n -= 255) segments.push_back(255);
    segments.push_back(static_cast<uint8_t>(n));
    p.u8(static_cast<uint8_t>(segments.size()));
    p.data.insert(p.data.end(), segments.begin(), segments.end());
    return join(p, body);
}

Bytes opusStream(uint16_t preSkip, uint64_t lastGranule, size_t fillerPages) {
    Bytes head;
    head.text("OpusHead").u8(1).u8(2).u16(preSkip).u32(48000).u16(0).u8(0);
    Bytes tags;
    tags.text("OpusTags").u32(3).text("enc").u32(1).u32(10).text("title=Lied");
    Bytes s = join(oggPage(head, 0, 0, 2), oggPage(tags, 0, 1));
    for (size_t k = 0; k < fillerPages; ++k) s = join(s, oggPage(Bytes().fill(0x33, 4000), 960 * (k + 1), 2 + k));
    return join(s, oggPage(Bytes().fill(0x44, 100), lastGranule, 99, 4));
}

}  // namespace

TEST(CompressedSound, OggTimeFromTheLastPageInTheEndWindow) {
    // Opus counts at 48 kHz less its pre-skip; the title's key is matched in any case.
    const Bytes opus = opusStream(312, 48000 * 3 + 312, 2);
    EXPECT_EQ(normalLine(analyseBytes("LIED.OPU", opus)), line("LIED     OPU ", opus.size(), "OPUS", "Lied", 2, 30));
    // The last page is found across 4000-byte windows within the last 64 KiB
    // (here behind 20 KiB of trailing bytes); one that lies further back than
    // that gives no time rather than a walk over the whole file.
    Bytes near = opusStream(0, 48000 * 5, 2);
    near.fill(0, 20 * 1024);
    EXPECT_EQ(analyseBytes("NEAR.OPU", near).duration, -50);
    Bytes far = opusStream(0, 48000 * 5, 2);
    far.fill(0, 70 * 1024);
    EXPECT_EQ(analyseBytes("FAR.OPU", far).duration, 0);
}
