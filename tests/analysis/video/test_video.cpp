// Video clips: AVI and QuickTime, from byte fixtures to the listing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/analysis_harness.h"

namespace {

// An AVI in the common layout: hdrl with a 56-byte avih, then the first strl
// with a 56-byte strh and a strf holding a BITMAPINFOHEADER.
Bytes avi(const std::string& streamType, const std::string& handler, uint32_t w, uint32_t h, uint16_t bits) {
    // Nothing beyond the stream type, the handler and the bitmap header is filled in. The zeroed
    // avih and strh state no frame rate or length, and the rows below expect "?" for the time.
    Bytes b;
    b.text("RIFF").u32(1000).text("AVI ").text("LIST").u32(200).text("hdrl");
    b.text("avih").u32(56).zeros(56);
    // These two texts open the 56-byte strh body at offsets 108 and 112. They should be four
    // characters each; the codec test passes "cvi" on purpose, which is then followed by a zero
    // byte.
    b.text("LIST").u32(120).text("strl").text("strh").u32(56).text(streamType).text(handler).zeros(48);
    // The bitmap header's height is signed in the format, so a caller can pass -240 cast to
    // unsigned for frames stored top-down.
    b.text("strf").u32(40).u32(40).u32(w).u32(h).u16(1).u16(bits).text(handler);
    return b.padTo(256);
}

// A QuickTime movie: mdat first, then moov starting with mvhd, then trak
// starting with tkhd, whose 16.16 width and height lie at atom offsets 84, 88.
Bytes quickTime(uint32_t mdatSize, uint32_t mvhdSize, const std::string& trackType, uint32_t w, uint32_t h) {
    Bytes b;
    // Padding to mdatSize makes the declared size true. A test that wants a false one overwrites
    // the first four bytes afterwards.
    b.be32(mdatSize).text("mdat").padTo(mdatSize);
    b.be32(8 + 108 + 100).text("moov").be32(mvhdSize).text("mvhd").zeros(100);
    // The track is 8 + 92 bytes, and the tkhd is 8 + 76 + 8. Shifting by 16 puts the pixel count
    // in the integer half of the 16.16 number, so sizes must stay below 65536.
    b.be32(100).text(trackType).be32(92).text("tkhd").zeros(76).be32(w << 16).be32(h << 16);
    return b.padTo(mdatSize + 300);
}

// An atom of any type around its body.
Bytes atom(const std::string& type, const Bytes& body) {
    Bytes a;
    // The size includes the atom's own eight bytes, so an empty body gives a valid atom of size 8,
    // as for "free" below.
    a.be32(static_cast<uint32_t>(8 + body.size())).text(type);
    a.data.insert(a.data.end(), body.data.begin(), body.data.end());
    return a;
}

// Places atoms one after the other without padding, which is what makes them siblings; wrapping
// the result in atom() makes them children.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.data.insert(all.data.end(), p.data.begin(), p.data.end());
    return all;
}

// A track header of version 0 or 1 (64-bit times and duration) with a 16.16 width and height.
Bytes trackHeader(uint8_t version, uint32_t w, uint32_t h) {
    Bytes b;
    // After version and flags, version 0 has 20 bytes of times, track number and duration, and
    // version 1 has 32, because three fields grow from 4 to 8 bytes. The width therefore lies 84
    // bytes into the atom in version 0 and 96 in version 1.
    b.u8(version).zeros(3).zeros(version == 1 ? 32 : 20).zeros(52).be32(w << 16).be32(h << 16);
    return atom("tkhd", b);
}

}  // namespace

// The last columns hold the time and a three-letter codec name. That name need not be the start of
// the handler: XVID is listed as MP4 and MRLE as RLE. A lone sound stream gives "?" for both sides
// of the frame, although its strf holds numbers where a width and height would be.
TEST(VideoClips, AviFieldsFromItsHeaderChunks) {
    Bytes wave = avi("vids", "cvid", 320, 240, 24);
    // Only the form type at offset 8 changes, so the row proves that valid video headers inside
    // another RIFF form are not enough.
    wave.putText(8, "WAVE");
    expectLines({
        {"cinepak in lower case, 24 bits", "CLIP.AVI", avi("vids", "cvid", 320, 240, 24),
         "CLIP     AVI      256  03-07-95   1:45p AVIC   320 x 240 x   0         ?  CVI  "},
        {"Microsoft Video 1, 8 bits", "CLIP.AVI", avi("vids", "msvc", 160, 120, 8),
         "CLIP     AVI      256  03-07-95   1:45p AVIM   160 x 120 x 256         ?  MSV  "},
        {"handler not in the table", "CLIP.AVI", avi("vids", "XVID", 640, 480, 12),
         "CLIP     AVI      256  03-07-95   1:45p AVI    640 x 480 x4096         ?  MP4  "},
        {"a sound stream alone: no frame size", "CLIP.AVI",
         avi("auds", "cvid", 22050, 44100, 16),
         "CLIP     AVI      256  03-07-95   1:45p AVI      ? x   ? x   0         ?       "},
        {"frames stored top-down", "CLIP.AVI", avi("vids", "cvid", 320, static_cast<uint32_t>(-240), 24),
         "CLIP     AVI      256  03-07-95   1:45p AVIC   320 x 240 x   0         ?  CVI  "},
        {"32-bit frames: no colours", "CLIP.AVI", avi("vids", "MRLE", 64, 48, 32),
         "CLIP     AVI      256  03-07-95   1:45p AVIM    64 x  48 x   0         ?  RLE  "},
        {"RIFF WAVE is no clip", "CLIP.AVI", wave, "CLIP     AVI      256  03-07-95   1:45p"},
    });
}

// The tag's fourth character is checked on the entry itself, along with the kind. IV41 is close to
// IV32 but has no letter, and "cvi" shows that a handler must match in full.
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

// The tag follows the content, not the extension: files with this ftyp are listed as MP4 even when
// named .MOV, and one without ftyp as QTM even when named .M4V.
TEST(VideoClips, QuickTimeFamilyAtomsFoundWhereverTheyStand) {
    const Bytes fileType = atom("ftyp", Bytes().text("isom").be32(512).text("isomiso2mp41"));
    // A sound track has a zero frame size. It stands before the picture's track in the movie, so a
    // reader that stops at the first track would list 0 x 0.
    const Bytes sound = atom("trak", trackHeader(0, 0, 0));
    const Bytes video = atom("trak", trackHeader(0, 1280, 720));
    const Bytes header = atom("mvhd", Bytes().zeros(100));
    const Bytes modern = join({fileType, atom("free", {}), atom("mdat", Bytes().zeros(500)),
                               atom("moov", join({header, sound, video}))});
    Bytes largeData;  // a movie data atom with a 64-bit size
    // A 32-bit size of 1 means that the real size follows the type as 64 bits. Here that is 16
    // header bytes and 300 of data, and the moov behind it is found only if the walk steps over
    // all 316.
    largeData.be32(1).text("mdat").be32(0).be32(16 + 300).zeros(300);
    const Bytes large = join({fileType, largeData, atom("moov", join({header, atom("trak", trackHeader(1, 320, 240))}))});
    Bytes tooSmall = join({fileType, atom("moov", join({header, video}))});
    tooSmall.putBe32(0, 7);  // a size below the header's ends the walk
    const Bytes moovFirst = join({atom("moov", join({header, video})), atom("mdat", Bytes().zeros(40))});
    const Bytes noMovie = join({fileType, atom("mdat", Bytes().zeros(40))});
    // HEIF shares the ftyp atom with movies, so the brand and the absence of a moov have to tell
    // the two apart.
    const Bytes heif = join({atom("ftyp", Bytes().text("heic").be32(0).text("mif1heic")), atom("meta", Bytes().zeros(40))});
    const Bytes text = Bytes().text("Notes about the clip.\r\n").padTo(64, ' ');
    // Builds the listing line from the fixture's real size, so that the atoms can change without
    // the rows being recounted. The name is filled to 13 columns and the size set right in 8: 860
    // bytes become five blanks and "860". A longer name or a size of more than 8 digits would make
    // the subtraction wrap.
    const auto line = [](const char* name, size_t size, const std::string& info) {
        std::string sizeText = std::to_string(size);
        return std::string(name) + std::string(13 - std::string(name).size(), ' ') + std::string(8 - sizeText.size(), ' ') +
               sizeText + "  03-07-95   1:45p" + info;
    };
    expectLines({
        {"ftyp, free, mdat, then moov with a sound track before the picture's", "CLIP.MP4", modern,
         line("CLIP     MP4", modern.size(), " MP4   1280 x 720 x   0         ?       ")},
        {"moov first", "CLIP.M4V", moovFirst, line("CLIP     M4V", moovFirst.size(), " QTM   1280 x 720 x   0         ?       ")},
        {"64-bit data size and a version 1 track header", "CLIP.MOV", large,
         line("CLIP     MOV", large.size(), " MP4    320 x 240 x   0         ?       ")},
        {"an atom smaller than its header ends the walk before any movie", "CLIP.MOV", tooSmall,
         line("CLIP     MOV", tooSmall.size(), "")},
        {"an MPEG-4 brand without a movie atom is no movie", "CLIP.MOV", noMovie, line("CLIP     MOV", noMovie.size(), "")},
        {"a HEIF picture named like a movie", "CLIP.MP4", heif, line("CLIP     MP4", heif.size(), "")},
        {"a text file named like a movie", "CLIP.MP4", text, line("CLIP     MP4", text.size(), "")},
    });
}

TEST(VideoClips, SoundTrackWithoutASampleEntryStatesNoChannels) {
    // A sound track whose handler is there but whose sample table is not: the channels are
    // unknown ("?"), never 0, and a movie header of no duration gives no time.
    const Bytes fileType = atom("ftyp", Bytes().text("M4A ").be32(0).text("M4A isom"));
    // The handler type comes after 8 bytes of version, flags and a reserved field; "soun" there is
    // what marks the track as sound.
    const Bytes handler = atom("hdlr", Bytes().zeros(8).text("soun").zeros(12));
    // The media atom holds the handler alone, and the zeroed mvhd has neither time scale nor
    // duration.
    const Bytes movie = atom("moov", join({atom("mvhd", Bytes().zeros(100)),
                                           atom("trak", join({trackHeader(0, 0, 0), atom("mdia", handler)}))}));
    const Bytes file = join({fileType, movie});
    // The fixture comes to 24 + 256 = 280 bytes; taking the size from the file keeps the row right
    // if an atom changes.
    const std::string size = std::to_string(file.size());
    expectLines({{"no stsd", "SONG.M4A", file,
                  "SONG     M4A " + std::string(8 - size.size(), ' ') + size + "  03-07-95   1:45p M4A   " +
                      std::string(20, ' ') + "   ?"}});
}

// Where no track header is reached, both sides of the frame are "?" and not 0, while the file
// still counts as a movie and keeps its QTM tag.
TEST(VideoClips, QuickTimeInTheOlderLayout) {
    Bytes moovFirst;
    // The moov declares 100 bytes but its mvhd claims 108 from offset 8, so the place for a track,
    // 116, lies beyond the movie's own end and holds zeros.
    moovFirst.be32(100).text("moov").be32(108).text("mvhd").padTo(256);
    Bytes noMvhd = quickTime(16, 108, "trak", 160, 120);
    // Overwrites the mvhd type at 16 + 12 and leaves the size alone, so the atom is still stepped
    // over and the track at 132 is found.
    noMvhd.putText(28, "free");
    // 400 + 8 + (2^32 - 308) is 100 in 32 bits, where a track header waits in the movie data.
    Bytes wrapsBack = quickTime(400, 0xFFFFFECC, "trak", 160, 120);
    // The width and height of this decoy, 99 and 77, appear in no expected row, so they would give
    // away a position that wrapped to 100.
    wrapsBack.putText(104, "trak").putText(112, "tkhd").putBe32(192, 99u << 16).putBe32(196, 77u << 16);
    expectLines({
        {"mdat, moov/mvhd, trak/tkhd", "MOVIE.MOV", quickTime(16, 108, "trak", 160, 120),
         "MOVIE    MOV      316  03-07-95   1:45p QTM    160 x 120 x   0         ?       "},
        {"a larger movie data atom", "MOVIE.MOV", quickTime(3000, 108, "trak", 640, 480),
         "MOVIE    MOV     3300  03-07-95   1:45p QTM    640 x 480 x   0         ?       "},
        {"moov first without a track", "MOVIE.MOV", moovFirst,
         "MOVIE    MOV      256  03-07-95   1:45p QTM      ? x   ? x   0         ?       "},
        {"moov without mvhd", "MOVIE.MOV", noMvhd,
         "MOVIE    MOV      316  03-07-95   1:45p QTM    160 x 120 x   0         ?       "},
        {"mvhd not followed by a track", "MOVIE.MOV", quickTime(16, 108, "udta", 160, 120),
         "MOVIE    MOV      316  03-07-95   1:45p QTM      ? x   ? x   0         ?       "},
        {"mdat size past the end of the file", "MOVIE.MOV", quickTime(16, 108, "trak", 160, 120).putBe32(0, 5000),
         "MOVIE    MOV      316  03-07-95   1:45p QTM      ? x   ? x   0         ?       "},
        {"mvhd size that would wrap a 32-bit position back into the data", "MOVIE.MOV", wrapsBack,
         "MOVIE    MOV      700  03-07-95   1:45p QTM      ? x   ? x   0         ?       "},
    });
}
