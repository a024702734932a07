// Sampled sound: WAVE, VOC, IFF sound and .snd files built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/frame/frame.h"
#include "support/analysis_harness.h"

namespace {

// --- Fixture builders ----------------------------------------------------------

Bytes riffChunk(const std::string& id, const Bytes& body) {
    // The size field is the body's length and no pad byte follows, so a body of odd length would
    // put the next chunk at an odd offset. Such a body belongs at the end of a file.
    Bytes c;
    c.text(id).u32(static_cast<uint32_t>(body.size()));
    c.data.insert(c.data.end(), body.data.begin(), body.data.end());
    return c;
}

// The block alignment is derived from channels and bits, 2 * 16 / 8 = 4, but the byte rate is
// passed separately, so that a case can make it 0 or let it disagree with the sample rate.
Bytes fmtBody(uint16_t channels, uint32_t sampleRate, uint32_t byteRate, uint16_t bits) {
    Bytes b;
    b.u16(1).u16(channels).u32(sampleRate).u32(byteRate).u16(static_cast<uint16_t>(channels * bits / 8)).u16(bits);
    return b;
}

// A data chunk header that claims `size` bytes; the samples themselves are left out.
Bytes dataHeader(uint32_t size) {
    // With no bytes behind the header, a walk that steps over the claimed size lands past the end
    // of the file. This chunk therefore has to be the last one in a file.
    Bytes c;
    c.text("data").u32(size);
    return c;
}

// A riffSize of 0 means not given, and the field then gets a large value that does not cut the
// chunk walk short. A case that tests the limit passes the exact count of bytes after the first
// eight.
Bytes wave(std::initializer_list<Bytes> chunks, uint32_t riffSize = 0) {
    Bytes w;
    w.text("RIFF").u32(0).text("WAVE");
    for (const Bytes& c : chunks) w.data.insert(w.data.end(), c.data.begin(), c.data.end());
    w.put32(4, riffSize ? riffSize : 0x7FFFFFF0u);
    return w;
}

// Each name becomes an INAM entry of its own inside one LIST, and its size counts the closing
// zero. No padding is added between entries, so a name of even length would leave the next entry
// at an odd offset: "Sec" takes 4 bytes, "Thunder" 8.
Bytes infoList(std::initializer_list<std::string> names) {
    Bytes body;
    body.text("INFO");
    for (const std::string& n : names) body.text("INAM").u32(static_cast<uint32_t>(n.size() + 1)).text(n).u8(0);
    return riffChunk("LIST", body);
}

// The Creative Voice header; the first block follows at 0x1A unless moved.
Bytes vocHeader(uint16_t version = 0x010A, uint16_t firstBlock = 0x1A) {
    // The text, the 0x1A byte and three 16-bit words make 19 + 1 + 6 = 26 bytes, which is the
    // default first block offset 0x1A. The last word is the check value over the version: for
    // 0x010A, 0xFEF5 + 0x1234 cut to 16 bits is 0x1129.
    Bytes v;
    v.text("Creative Voice File").u8(0x1A).u16(firstBlock).u16(version).u16(static_cast<uint16_t>(~version + 0x1234));
    return v;
}

// Appends a block: type, 24-bit size, the parameter bytes and `extra` data bytes.
Bytes& vocBlock(Bytes& v, uint8_t type, std::initializer_list<uint8_t> params, size_t extra = 0) {
    // The size counts the parameters as well as the data, so a type 1 block with 2 parameter bytes
    // and 9998 data bytes states 10000. The reference that comes back lets calls nest, and the
    // inner block is written first.
    const uint32_t size = static_cast<uint32_t>(params.size() + extra);
    v.u8(type).u8(size & 0xFF).u8((size >> 8) & 0xFF).u8(size >> 16).raw(params).zeros(extra);
    return v;
}

Bytes& vocText(Bytes& v, const std::string& text) {
    const uint32_t size = static_cast<uint32_t>(text.size() + 1);
    v.u8(5).u8(size & 0xFF).u8((size >> 8) & 0xFF).u8(size >> 16).text(text).u8(0);
    return v;
}

// A type 9 block header claiming `size` bytes (the samples left out).
Bytes& vocType9(Bytes& v, uint32_t size, uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format) {
    // The 12 bytes of rate, bits, channels, format and reserved space belong to the claimed size.
    // One second of 16-bit stereo at 22050 Hz is thus 88200 + 12 = 88212. Since the samples are
    // absent, this must be the last block.
    v.u8(9).u8(size & 0xFF).u8((size >> 8) & 0xFF).u8(size >> 16);
    v.u32(rate).u8(bits).u8(channels).u16(format).zeros(4);
    return v;
}

// A chunk padded to an even length, as IFF writers pad them.
Bytes iffChunk(const std::string& id, const Bytes& body) {
    // The size states the body without its pad byte, so a reader has to round up by itself to find
    // the next chunk. A 27-byte COMT body is followed by one zero and takes 36 bytes with its
    // header.
    Bytes c;
    c.text(id).be32(static_cast<uint32_t>(body.size()));
    c.data.insert(c.data.end(), body.data.begin(), body.data.end());
    if (body.size() % 2 != 0) c.u8(0);
    return c;
}

Bytes form(const std::string& type, std::initializer_list<Bytes> chunks) {
    Bytes f;
    f.text("FORM").be32(0).text(type);
    for (const Bytes& c : chunks) f.data.insert(f.data.end(), c.data.begin(), c.data.end());
    // The size covers everything after the first eight bytes and is known only once the chunks are
    // in, so the placeholder is overwritten last. Whoever appends to the result later has to set
    // it again if the new bytes should count.
    f.putBe32(4, static_cast<uint32_t>(f.size() - 8));
    return f;
}

Bytes vhdr(uint32_t oneShot, uint32_t repeat, uint16_t rate) {
    // The 20-byte voice header: samples of the one-shot part, samples of the repeat part, samples
    // per cycle, rate, one octave, no compression, and full volume as 16.16 fixed point.
    Bytes b;
    b.be32(oneShot).be32(repeat).be32(0).be16(rate).u8(1).u8(0).be32(0x10000);
    return b;
}

// COMM: channels, frames, bits, then the 80-bit rate as exponent and mantissa top.
Bytes comm(uint16_t channels, uint32_t frames, uint16_t exponent, uint16_t mantissaTop) {
    // The exponent is biased by 0x3FFF and the mantissa has its top bit set for a normal number.
    // For 0x400E and 0xAC44 the rate is 0xAC44 * 2^(15 - 15) = 44100 Hz. With 0x400B the shift is
    // 12 - 15, so 0xFA00 = 64000 becomes 8000 Hz.
    Bytes b;
    b.be16(channels).be32(frames).be16(16).be16(exponent).be16(mantissaTop).zeros(6);
    return b;
}

Bytes au(uint32_t dataSize, uint32_t encoding, uint32_t rate, uint32_t channels) {
    // Six 32-bit fields make 24 bytes, which is also the data offset written in the second one.
    // The samples are not there, so dataSize is a claim, except where a case appends bytes itself.
    Bytes a;
    a.text(".snd").be32(24).be32(dataSize).be32(encoding).be32(rate).be32(channels);
    return a;
}

// 800 s of sound, more than 16 bits of hundredths hold.
Bytes vocOf800Seconds() {
    // No type 7 block closes the repeat, so it covers both sound blocks. Together they make 80000
    // hundredths of a second, where 16 bits end at 65535.
    Bytes v = vocHeader();
    vocBlock(v, 6, {0xA0, 0x0F});   // repeat 4000 times
    vocBlock(v, 1, {156, 0}, 998);  // 0.1 s at 10 000 Hz: 400 s
    vocBlock(v, 1, {156, 0}, 998);
    return v;
}

struct SoundCase {
    const char* what;
    const char* name;
    std::vector<uint8_t> bytes;
    const char* tag;       // nullptr: not recognised
    uint16_t soundInfo;
    // Tenths of a second with the sign reversed: 44100 bytes at 22050 a second are 2 s, written as
    // -20. A 0 stands for no known time and also for one that rounds down to nothing.
    int32_t duration;
    std::string description;  // before padding
};

// With padded set, the expected text goes through cleanDescription first, so a case can state the
// bare title. Cases whose description is not brought to the column width pass false, or an empty
// text would be compared with a padded one.
void expectSound(const SoundCase& c, bool padded = true) {
    SCOPED_TRACE(c.what);
    const FileEntry e = analyseBytes(c.name, c.bytes);
    // A file that is not recognised must leave no kind and no tag behind. The remaining fields of
    // such a case are not compared, so their zeros in the tables are only fillers.
    if (!c.tag) {
        EXPECT_EQ(e.kind, kindNone);
        EXPECT_EQ(e.typeTag, "");
        return;
    }
    EXPECT_EQ(e.kind, kindSound);
    EXPECT_EQ(e.typeTag, c.tag);
    EXPECT_EQ(e.soundInfo, c.soundInfo);
    EXPECT_EQ(e.duration, c.duration);
    EXPECT_EQ(e.description, padded ? cleanDescription(c.description, false) : c.description);
}

}  // namespace

// The time is the data size over the byte rate: 1764000 / 176400 = 10 s, or -100. Rounding goes to
// the nearest tenth, so 1 byte at 20 a second is half a tenth and gives -1, while 9 bytes at 200 a
// second are 0.45 tenths and give 0. At 1 Hz the largest size would need far more tenths than 32
// bits hold, and the result stops at -INT32_MAX.
TEST(AnalyseWave, TimesChannelsTitlesAndBrokenWalks) {
    // In the MS-ADPCM case 60000 samples at 8000 Hz are 7.5 s, while 30000 bytes at the average
    // rate of 4096 would give about 7.3 s, so the expected -75 tells the two sources apart. In the
    // RIFF size case 4 + 24 covers the form name and the fmt chunk, which leaves the data chunk
    // outside and the time at 0.
    const SoundCase cases[] = {
        {"22050 Hz mono 8-bit, 44100 bytes", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 22050, 22050, 8)), dataHeader(44100)}), "WAVE", 1, -20, ""},
        {"44100 Hz stereo 16-bit, 1764000 bytes", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(2, 44100, 176400, 16)), dataHeader(1764000)}), "WAVE", 2, -100, ""},
        {"byte rate 0 falls back to the sample rate", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 8000, 0, 8)), dataHeader(8000)}), "WAV*", 1, -10, ""},
        {"a half tenth rounds away from zero", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 20, 20, 8)), dataHeader(1)}), "WAVE", 1, -1, ""},
        {"0.45 tenths rounds down", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 200, 200, 8)), dataHeader(9)}), "WAVE", 1, 0, ""},
        {"both rates 0: no time", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 0, 0, 8)), dataHeader(8000)}), "WAV*", 1, 0, ""},
        {"data before fmt is timed by the later rate", "A.WAV",
         wave({riffChunk("data", Bytes().zeros(100)), riffChunk("fmt ", fmtBody(1, 100, 100, 8))}), "WAVE", 1, -10,
         ""},
        {"70 minutes, past 3276.8 s", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 8000, 8000, 8)), dataHeader(33600000)}), "WAVE", 1, -42000, ""},
        {"the longest size at 1 Hz", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 1, 1, 8)), dataHeader(0xFFFFFFF0u)}), "WAVE", 1, -INT32_MAX, ""},
        {"MS-ADPCM: the fact chunk's samples, not the average byte rate", "A.WAV",
         wave({riffChunk("fmt ", Bytes().u16(2).u16(1).u32(8000).u32(4096).u16(256).u16(4)),
               riffChunk("fact", Bytes().u32(60000)), dataHeader(30000)}),
         "WAVE", 1, -75, ""},
        {"no fmt chunk: unrecognised", "A.WAV", wave({dataHeader(8000)}), nullptr, 0, 0, ""},
        {"RIFF of another form", "A.WAV",
         Bytes().text("RIFF").u32(100).text("AVI ").text("fmt ").u32(16).zeros(16), nullptr, 0, 0, ""},
        {"odd chunk sizes are padded to even", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 100, 100, 8)), riffChunk("junk", Bytes().text("abc").u8(0)),
               dataHeader(50)}),
         "WAVE", 1, -5, ""},
        {"title from LIST INFO", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 100, 100, 8)), infoList({"Thunder"}), dataHeader(100)}), "WAVE", 1,
         -10, "Thunder"},
        {"a later LIST INFO replaces the title", "A.WAV",
         wave({infoList({"First"}), riffChunk("fmt ", fmtBody(1, 100, 100, 8)), infoList({"Sec", "ond"})}), "WAVE",
         1, 0, "Second"},
        {"LIST of another type gives no title", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 100, 100, 8)),
               riffChunk("LIST", Bytes().text("adtl").text("INAM").u32(3).text("No").u8(0))}),
         "WAVE", 1, 0, ""},
        {"a chunk size of -8 ends the walk", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 100, 100, 8)), Bytes().text("loop").u32(0xFFFFFFF8u),
               dataHeader(100)}),
         "WAVE", 1, 0, ""},
        {"the RIFF size ends the walk", "A.WAV",
         wave({riffChunk("fmt ", fmtBody(1, 100, 100, 8)), dataHeader(100)}, 4 + 24), "WAVE", 1, 0, ""},
    };
    for (const SoundCase& c : cases) expectSound(c);
}

TEST(AnalyseWave, ListReachingPastTheFileEndDoesNotRepeatItsTitle) {
    // The LIST claims far more than the file holds; only the INAM really there counts.
    Bytes w = wave({riffChunk("fmt ", fmtBody(1, 100, 100, 8))});
    // The chunk is written by hand because infoList would state the true size. INAM texts within
    // one LIST are joined, so a walk that read this entry twice would yield "HumHum".
    w.text("LIST").u32(100000).text("INFO").text("INAM").u32(4).text("Hum").u8(0);
    EXPECT_EQ(analyseBytes("A.WAV", w).description, cleanDescription("Hum", false));
}

TEST(AnalyseVoc, BlockTypesAndTheirTimes) {
    Bytes type1 = vocHeader();
    // Time constant 165 means 1000000 / (256 - 165), about 10989 Hz, so these 11000 bytes last one
    // second.
    vocBlock(type1, 1, {165, 0}, 11000).u8(0);
    Bytes type1Silence = vocHeader();
    vocBlock(type1Silence, 1, {165, 0}, 11000);
    // The silence length 0x1388 is 5000 samples at the same constant, about 0.46 s. The sum of
    // 1.46 s rounds to 15 tenths. The type 0 block is the terminator.
    vocBlock(vocBlock(type1Silence, 3, {0x88, 0x13, 165}), 0, {});
    Bytes packed = vocHeader();
    vocBlock(packed, 1, {165, 1}, 5499);  // 4-bit packing: two samples a byte
    Bytes version2 = vocHeader(0x0114);
    // The 88200 bytes left after the parameters hold frames of 4 bytes, so 22050 frames at 22050
    // Hz make one second. The VOC2 tag follows the version in the header, not the block type: the
    // type 9 blocks below sit in version 1.10 files and are listed as plain VOC.
    vocType9(version2, 88212, 22050, 16, 2, 4);
    Bytes extended = vocHeader();
    // The 16-bit constant 0xE953 is 59731, and 256000000 / (65536 - 59731) is about 44100 bytes a
    // second for both channels together. Each of the next two blocks of 88200 bytes then lasts 2
    // s, 40 tenths in all.
    vocBlock(extended, 8, {0x53, 0xE9, 0, 1});  // stereo at 22051 Hz
    vocBlock(extended, 1, {0, 0}, 88200);
    vocBlock(extended, 1, {165, 0}, 88200);  // the extended rate still holds
    Bytes repeated = vocHeader();
    vocBlock(repeated, 6, {3, 0});
    vocBlock(repeated, 1, {156, 0}, 9998);  // 10 000 Hz, 1 s, played 3 times
    // Type 7 ends the repeat, so the sound after it counts once: 3 * 1 s + 1 s = 4 s.
    vocBlock(repeated, 7, {});
    vocBlock(repeated, 1, {156, 0}, 9998);
    Bytes continued = vocHeader();
    vocBlock(continued, 1, {156, 0}, 4998);
    // A type 2 block carries no rate of its own. At the 10000 Hz of the block before it, 5000
    // bytes add the second half second.
    vocBlock(continued, 2, {}, 5000);
    Bytes continuationFirst = vocHeader();
    vocBlock(continuationFirst, 2, {}, 5000);
    Bytes fourBits = vocHeader();
    // Half a byte a sample becomes 0 in whole bytes, and dividing by that frame size has to be
    // avoided. The file is still recognised, with a time of 0.
    vocType9(fourBits, 10000, 8000, 4, 1, 0);
    Bytes rateZero = vocHeader();
    vocType9(rateZero, 10000, 0, 8, 1, 0);
    Bytes texts = vocHeader();
    vocText(vocText(texts, "Hello"), " World");
    Bytes longText = vocHeader();
    vocText(vocText(longText, std::string(40, 'x')), "y");
    const Bytes saturated = vocOf800Seconds();
    Bytes stopType = vocHeader();
    // The sound behind this block would last one second, so an expected time of 0 shows that the
    // walk stopped here. The signature alone is enough for the tag.
    vocBlock(stopType, 20, {});
    vocBlock(stopType, 1, {165, 0}, 11000);

    const SoundCase cases[] = {
        {"type 1 at time constant 165", "A.VOC", type1, "VOC ", 1, -10, ""},
        {"type 1 then silence: 100 + 46 hundredths", "A.VOC", type1Silence, "VOC ", 1, -15, ""},
        {"type 1 with 4-bit packing", "A.VOC", packed, "VOC ", 1, -10, ""},
        {"version 1.20, type 9 stereo 16-bit", "A.VOC", version2, "VOC2", 2, -10, ""},
        {"extended block sets rate and channels", "A.VOC", extended, "VOC ", 2, -40, ""},
        {"repeat block triples its sound", "A.VOC", repeated, "VOC ", 1, -40, ""},
        {"continuation at the last rate", "A.VOC", continued, "VOC ", 1, -10, ""},
        {"continuation before any rate: no time", "A.VOC", continuationFirst, "VOC ", 1, 0, ""},
        {"4 bits a sample: frame factor 0, no time", "A.VOC", fourBits, "VOC ", 1, 0, ""},
        {"type 9 at rate 0: no time", "A.VOC", rateZero, "VOC ", 1, 0, ""},
        {"text blocks add up", "A.VOC", texts, "VOC ", 1, 0, "Hello World"},
        {"text stops at 32 characters", "A.VOC", longText, "VOC ", 1, 0, std::string(32, 'x')},
        {"a total beyond 655.35 s", "A.VOC", saturated, "VOC ", 1, -8000, ""},
        {"a type of 20 ends the walk", "A.VOC", stopType, "VOC ", 1, 0, ""},
        {"no signature", "A.VOC", Bytes().text("Creative Voice Fil!").zeros(20), nullptr, 0, 0, ""},
    };
    for (const SoundCase& c : cases) expectSound(c);
}

TEST(AnalyseVoc, FirstBlockWithATypeAboveTenIsTakenAtTheOffsetsLowByte) {
    // The header names 0x011A; whether the walk starts there depends on the type byte found.
    Bytes moved = vocHeader(0x010A, 0x011A);
    vocBlock(moved, 1, {165, 0}, 11000);  // at 0x1A
    // A type of 0xC8 at the named offset is above ten, so the walk starts at the low byte of
    // 0x011A, which is 0x1A, and finds the one-second block there.
    moved.padTo(0x011A + 0x100).put8(0x011A, 0xC8);
    EXPECT_EQ(analyseBytes("A.VOC", moved).duration, -10);

    Bytes kept = vocHeader(0x010A, 0x011A);
    vocBlock(kept, 1, {165, 0}, 11000);
    // Cutting the first block short puts the next one exactly at the named offset, where its type
    // 1 is acceptable. Half a second is expected; a walk from 0x1A would meet the block that
    // claims a full second.
    kept.data.resize(0x011A);
    vocBlock(kept, 1, {131, 0}, 3998);  // 8000 Hz, 0.5 s at 0x011A
    EXPECT_EQ(analyseBytes("A.VOC", kept).duration, -5);
}

TEST(AnalyseIffSound, FormTypesTitlesAndMacSounds) {
    Bytes nameNearEnd = form("8SVX", {iffChunk("VHDR", vhdr(8000, 0, 8000))});
    // The text starts at 248, eight bytes before the 256 mark, and its 21 characters run on to
    // 269. The chunk claims 40 bytes, more than the file has left.
    nameNearEnd.padTo(240).putText(240, "NAME").putBe32(244, 40).putText(248, "Long name reaching on");
    // Offset 16 is the size field of VHDR, whose body starts at 20. A size of 220 makes the walk
    // step straight to the NAME chunk at 240. The FORM size is set after the text is in place
    // because it depends on the final length.
    nameNearEnd.putBe32(16, 240 - 20).putBe32(4, static_cast<uint32_t>(nameNearEnd.size() - 8));
    Bytes loop = form("8SVX", {iffChunk("VHDR", vhdr(8000, 0, 8000))});
    // Added to the 8 header bytes, this size wraps to 0 in 32 bits, and a walk that trusted it
    // would stay on the same chunk for good. The NAME behind it must not be reached.
    loop.text("ANNO").be32(0xFFFFFFF8u).text("NAME").be32(4).text("Gone");
    // A MacBinary header is 128 bytes long: a zero, the name's length and the name, then the file
    // type and creator at offset 65. The title comes from the name field, and the second fixture
    // differs in its creator.
    Bytes mac;
    mac.u8(0).u8(9).text("Bell ring").padTo(65).text("FSSDJOSH").padTo(128);
    Bytes macSfx;
    macSfx.u8(0).u8(3).text("Pop").padTo(65).text("FSSDSFX!").padTo(128);

    const SoundCase cases[] = {
        {"8SVX one-shot and repeat samples", "A.SND",
         form("8SVX", {iffChunk("VHDR", vhdr(16000, 4000, 8000)), iffChunk("NAME", Bytes().text("Bell"))}),
         "8SVX", 1, -25, "Bell"},
        {"8SVX at rate 0: no time", "A.SND", form("8SVX", {iffChunk("VHDR", vhdr(16000, 0, 0))}), "8SVX", 1, 0, ""},
        {"AIFF at 44100 Hz", "A.AIF", form("AIFF", {iffChunk("COMM", comm(2, 441000, 0x400E, 0xAC44))}), "AIFF",
         2, -100, ""},
        {"AIFF at 96000 Hz (exponent above 14)", "A.AIF",
         form("AIFF", {iffChunk("COMM", comm(1, 960000, 0x400F, 0xBB80))}), "AIFF", 1, -100, ""},
        {"AIFF mantissa 0: no time", "A.AIF", form("AIFF", {iffChunk("COMM", comm(2, 441000, 0x400E, 0))}),
         "AIFF", 2, 0, ""},
        {"AIFF at 8000 Hz (exponent 0x400B)", "A.AIF", form("AIFF", {iffChunk("COMM", comm(2, 44100, 0x400B, 0xFA00))}),
         "AIFF", 2, -55, ""},
        {"AIFC after COMT and FVER", "A.AIF",
         form("AIFC", {iffChunk("FVER", Bytes().be32(0xA2805140)), iffChunk("COMT", Bytes().zeros(27)),
                       iffChunk("NAME", Bytes().text("Bell")), iffChunk("COMM", comm(2, 441000, 0x400E, 0xAC44))}),
         "AIFC", 2, -100, "Bell"},
        {"AIFF without a frame count: the sound bytes count them", "A.AIF",
         form("AIFF", {iffChunk("COMM", comm(2, 0, 0x400E, 0xAC44)), iffChunk("SSND", Bytes().zeros(8 + 17640))}),
         "AIFF", 2, -1, ""},
        {"stereo 8SVX", "A.IFF",
         form("8SVX", {iffChunk("VHDR", vhdr(16000, 0, 8000)), iffChunk("ANNO", Bytes().text("odd")),
                       iffChunk("CHAN", Bytes().be32(6)), iffChunk("BODY", Bytes().zeros(4))}),
         "8SVX", 2, -20, ""},
        {"AIFF at 2 Hz: a time beyond 3276.8 s", "A.AIF",
         form("AIFF", {iffChunk("COMM", comm(1, 200000, 0x4000, 0x8000))}), "AIFF", 1, -1000000, ""},
        {"ILBM picture named SND", "A.SND",
         form("ILBM", {iffChunk("BMHD", Bytes().zeros(20)), iffChunk("NAME", Bytes().text("Pic"))}), "ILBM", 1, 0,
         "Pic"},
        {"TUN reaches the same analyser", "A.TUN", form("8SVX", {iffChunk("VHDR", vhdr(800, 0, 8000))}), "8SVX", 1,
         -1, ""},
        {"NAME text ends with its chunk", "A.SND",
         form("8SVX", {iffChunk("VHDR", vhdr(0, 0, 8000)), iffChunk("NAME", Bytes().text("Gong")),
                       iffChunk("BODY", Bytes().zeros(8))}),
         "8SVX", 1, 0,
         "Gong"},
        {"no NAME after BODY", "A.SND",
         form("8SVX", {iffChunk("VHDR", vhdr(0, 0, 8000)), iffChunk("BODY", Bytes().zeros(4)),
                       iffChunk("NAME", Bytes().text("Late"))}),
         "8SVX", 1, 0, ""},
        {"NAME text beyond the first 256 bytes", "A.SND", nameNearEnd, "8SVX", 1, -10, "Long name reaching on"},
        {"a chunk size of -8 ends the title walk", "A.SND", loop, "8SVX", 1, -10, ""},
        {"MacBinary sound", "A.SND", mac, "MACS", 1, 0, "Bell ring"},
        {"MacBinary sound effect", "A.SND", macSfx, "MACS", 1, 0, "Pop"},
        {"neither FORM nor MacBinary sound", "A.SND", Bytes().text("FORN").zeros(100), nullptr, 0, 0, ""},
    };
    // Only a NAME chunk is padded to the width; without one the description stays empty.
    for (const SoundCase& c : cases) expectSound(c, !c.description.empty());
}

// The time is the data size over rate, channels and bytes a sample: 32000 / (8000 * 2 * 2) = 1 s.
// Only encoding 3 earns the AU16 tag here; the wider encodings 5 and 7 still change the divisor,
// 64000 / (8000 * 2 * 8) = 0.5 s. A zero rate or channel count must leave the time at 0 without a
// division.
TEST(AnalyseAu, EncodingsChannelsAndZeroDivisors) {
    const SoundCase cases[] = {
        {"16-bit linear stereo 8000 Hz", "A.AU", au(32000, 3, 8000, 2), "AU16", 2, -10, ""},
        {"mu-law mono counts a byte a sample", "A.AU", au(12000, 1, 8000, 1), "AU  ", 1, -15, ""},
        {"0 channels: no time", "A.AU", au(12000, 2, 8000, 0), "AU  ", 0, 0, ""},
        {"rate 0: no time", "A.AU", au(12000, 3, 0, 1), "AU16", 1, 0, ""},
        {"an unknown size is the rest of the file", "A.AU", Bytes(au(0xFFFFFFFFu, 2, 8000, 1)).zeros(16000), "AU  ", 1,
         -20, ""},
        {"a size at 1 Hz, past 3276.8 s", "A.AU", au(36000, 2, 1, 1), "AU  ", 1, -360000, ""},
        {"32-bit linear counts four bytes a sample", "A.AU", au(64000, 5, 8000, 1), "AU  ", 1, -20, ""},
        {"double counts eight bytes a sample", "A.AU", au(64000, 7, 8000, 2), "AU  ", 2, -5, ""},
        {"A-law counts a byte a sample", "A.AU", au(8000, 27, 8000, 1), "AU  ", 1, -10, ""},
        {"a .snd file named SND", "A.SND", au(32000, 3, 8000, 2), "AU16", 2, -10, ""},
        {"channel count takes the low 16 bits", "A.AU", au(16000, 2, 8000, 0x10001), "AU  ", 1, -20, ""},
        {"no signature", "A.AU", Bytes().text(".SND").zeros(24), nullptr, 0, 0, ""},
    };
    for (const SoundCase& c : cases) expectSound(c, false);  // the description is not padded
}

TEST(SampledSoundLines, TitleChannelsAndTimeAsListed) {
    // The data header claims 75.1 s of sound that is not there. The listed size is therefore just
    // 12 + 24 + 28 + 8 = 72 bytes, while the time comes from the claim.
    const FileEntry wav =
        analyseBytes("THUNDER.WAV", wave({riffChunk("fmt ", fmtBody(2, 44100, 176400, 16)), infoList({"Thunder"}),
                                          dataHeader(176400 * 75 + 17640)}));
    EXPECT_EQ(normalLine(wav), "THUNDER  WAV       72  03-07-95   1:45p WAVE  Thunder                2   1:15.1");

    // The true argument goes with a wider description field, 34 blanks here against 22 in the
    // other lines, so the count and the time stand further right.
    const FileEntry longVoc = analyseBytes("LONG.VOC", vocOf800Seconds());
    EXPECT_EQ(normalLine(longVoc, true).substr(39),
              " VOC " + std::string(34, ' ') + "   1  13:20.0");

    const FileEntry au16 = analyseBytes("BEEP.AU", au(32000, 3, 8000, 2));
    EXPECT_EQ(normalLine(au16).substr(39), " AU16" + std::string(22, ' ') + "   2   0:01.0");

    // M:SS.T below 100 minutes, H:MM:SS from there on up to 99 hours, whole hours beyond.
    const struct {
        // The boundaries are tested from both sides: 5999 s still shows tenths and 6000 s is
        // 1:40:00, 359999 s is 99:59:59 and 360000 s is 100h. The time is set flush right in 9
        // columns.
        uint32_t seconds;  // at a byte a second
        const char* time;  // the count column, then the time's
    } times[] = {
        {3276, "   1  54:36.0"},  {4200, "   1  70:00.0"},   {5999, "   1  99:59.0"},  {6000, "   1  1:40:00"},
        {10800, "   1  3:00:00"}, {356400, "   1 99:00:00"}, {359999, "   1 99:59:59"}, {360000, "   1     100h"},
        {3600000, "   1    1000h"},
    };
    for (const auto& t : times) {
        const FileEntry e = analyseBytes("LONG.WAV", wave({riffChunk("fmt ", fmtBody(1, 1, 1, 8)), dataHeader(t.seconds)}));
        EXPECT_EQ(normalLine(e).substr(39), " WAVE" + std::string(22, ' ') + t.time) << t.seconds;
    }
}
