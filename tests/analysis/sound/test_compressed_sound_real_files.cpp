// MP3, FLAC, Ogg and M4A files made on the spot by lame, id3v2, eyeD3, flac,
// oggenc, opusenc and ffmpeg, listed by the built program and checked against
// the channels, time and title that ffprobe reports for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

struct MadeSound {
    const char* file;
    const char* nameColumns;
    const char* make;  // shell command run in the tree; stereo.wav and mono.wav are there
    const char* tag;   // "" for MPEG-4 files: their major brand names them
    const char* timeOf = nullptr;  // the file whose time ffprobe reports for this one
};

// What ffprobe says of a file: channels of the first stream, time, title.
struct Probed {
    int channels = 0;
    double seconds = 0;
    std::string title;
    std::string brand;
};

Probed probe(const std::string& path) {
    const std::string q = "'" + path + "'";
    Probed p;
    p.channels = std::atoi(firstLineOf("ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 " + q).c_str());
    p.seconds = std::atof(firstLineOf("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q).c_str());
    p.brand = firstLineOf("ffprobe -v error -show_entries format_tags=major_brand -of default=nw=1:nk=1 " + q);
    p.title = firstLineOf("ffprobe -v error -show_entries format_tags=title:stream_tags=title -of default=nw=1:nk=1 " + q);
    return p;
}

}  // namespace

TEST(CompressedSoundRealFiles, ListedAsTheToolsReportThem) {
    REQUIRE_TOOLS("sox", "lame", "id3v2", "eyeD3", "flac", "metaflac", "oggenc", "vorbiscomment", "opusenc", "ffmpeg", "ffprobe", "iconv");
    const MadeSound cases[] = {
        // CBR without a Xing frame: timed by the file size and the bit rate.
        {"cbr.mp3", "CBR      MP3 ", "lame --quiet -b 128 -t stereo.wav cbr.mp3", "MP3 "},
        // VBR with a Xing frame and lame's own ID3v2.3 title.
        {"vbr.mp3", "VBR      MP3 ", "lame --quiet -V 4 --tt 'Night Drive' stereo.wav vbr.mp3", "MP3 "},
        {"mono.mp3", "MONO     MP3 ", "lame --quiet -b 64 mono.wav mono.mp3", "MP3 "},
        {"mpeg2.mp3", "MPEG2    MP3 ", "lame --quiet -b 32 --resample 16 mono.wav mpeg2.mp3", "MP3 "},
        {"layer2.mp2", "LAYER2   MP2 ", "ffmpeg -loglevel error -i stereo.wav -c:a mp2 layer2.mp2", "MP2 "},
        // ffprobe times a CBR file with its ID3v1 tag as if the tag were sound: the untagged copy tells the time.
        {"old.mp3", "OLD      MP3 ",
         "lame --quiet -b 96 -t stereo.wav old.mp3 && cp old.mp3 untagged.bin && id3v2 -1 -t 'Only Version One' old.mp3",
         "MP3 ", "untagged.bin"},
        {"v23.mp3", "V23      MP3 ", "lame --quiet -V 6 mono.wav v23.mp3 && eyeD3 -Q --to-v2.3 -t 'Drei Drei' v23.mp3", "MP3 "},
        {"v24.mp3", "V24      MP3 ", "lame --quiet -V 6 stereo.wav v24.mp3 && eyeD3 -Q --to-v2.4 -t 'Fête à Vier' v24.mp3", "MP3 "},
        {"song.flac", "SOC359~1 FLA ", "flac -s -T TITLE='Lossless Song' -o song.flac stereo.wav", "FLAC"},
        {"tagged.flac", "TA37DA~1 FLA ", "flac -s -o tagged.flac mono.wav && metaflac --set-tag=TITLE='Zweite Zeile' tagged.flac", "FLAC"},
        {"vorbis.ogg", "VORBIS   OGG ", "oggenc -Q -t 'Vorbis Song' -o vorbis.ogg stereo.wav", "OGGV"},
        // The title behind a 30 KB comment: the comment packet spans pages.
        {"long.ogg", "LONG     OGG ",
         "oggenc -Q -o long.ogg mono.wav && vorbiscomment -w -t \"COMMENT=$(head -c 30000 /dev/zero | tr '\\0' x)\" "
         "-t 'TITLE=Behind The Comment' long.ogg",
         "OGGV"},
        {"speech.opus", "SP2735~1 OPU ", "opusenc --quiet --title 'Opus Song' mono.wav speech.opus", "OPUS"},
        {"flac.oga", "FLAC     OGA ", "ffmpeg -loglevel error -i stereo.wav -c:a flac -metadata title='Ogg Flac' flac.oga", "OGGF"},
        {"tune.m4a", "TUNE     M4A ", "ffmpeg -loglevel error -i stereo.wav -c:a aac -metadata title='Apple Song' tune.m4a", ""},
        {"book.m4b", "BOOK     M4B ", "ffmpeg -loglevel error -i mono.wav -c:a aac -f ipod -metadata title='Chapter One' book.m4b", ""},
    };
    TempTree tree;
    ASSERT_TRUE(madeInTree(tree, "sox -n -r 44100 -c 2 -b 16 stereo.wav synth 3.3 sine 440 && "
                                 "sox -n -r 22050 -c 1 -b 16 mono.wav synth 2.1 sine 330"));
    for (const MadeSound& c : cases) {
        ASSERT_TRUE(madeInTree(tree, c.make)) << c.make;
        tree.touch(c.file);
    }
    // A UTF-8 locale shows the titles as the tools wrote them.
    const RunResult r = runVxdir({}, tree.path(), {{"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(r.code, 0);
    for (const MadeSound& c : cases) {
        SCOPED_TRACE(c.file);
        const Probed p = probe(tree.at(c.file));
        const double seconds = c.timeOf ? probe(tree.at(c.timeOf)).seconds : p.seconds;
        ASSERT_GT(p.channels, 0);
        ASSERT_GT(seconds, 0);
        std::string tag = *c.tag ? c.tag : p.brand;
        tag.resize(4, ' ');
        const std::string info = soundInfo(inCodePage437(p.title), p.channels, std::lround(seconds * 10));
        const std::string expected = shownInUtf8(expectedLine(tree, c.file, c.nameColumns, tag, info));
        expectListed(r.out, c.nameColumns, expected);
    }
}

TEST(CompressedSoundRealFiles, VbrMp3WithoutXingFrameIsTimedByItsFrames) {
    REQUIRE_TOOLS("sox", "lame", "ffprobe");
    // lame -t writes no Xing frame; ffprobe's own time is then a guess from
    // the first bit rate, so the frames it counts give the time: 1152 samples each.
    TempTree tree;
    ASSERT_TRUE(madeInTree(tree, "sox -n -r 44100 -c 2 -b 16 sweep.wav synth 7.54 sine 300-3000 && "
                                 "lame --quiet -V 4 -t sweep.wav vbr.mp3"));
    tree.touch("vbr.mp3");
    const RunResult r = runVxdir({"VBR.MP3"}, tree.path());
    ASSERT_EQ(r.code, 0);
    const std::string counted = firstLineOf("ffprobe -v error -count_packets -show_entries stream=nb_read_packets,sample_rate "
                                            "-of csv=p=0 '" + tree.at("vbr.mp3") + "'");
    const double rate = std::atof(counted.c_str()), frames = std::atof(counted.c_str() + counted.find(',') + 1);
    ASSERT_GT(rate, 0);
    ASSERT_GT(frames, 0);
    const std::string info = soundInfo("", 2, std::lround(frames * 1152 / rate * 10));
    expectListed(r.out, "VBR      MP3 ", expectedLine(tree, "vbr.mp3", "VBR      MP3 ", "MP3 ", info));
}

TEST(CompressedSoundRealFiles, Apev2TitleAloneOrBeforeAnId3v1Tag) {
    REQUIRE_TOOLS("sox", "lame", "id3v2", "exiftool");
    // APEv2 tags are written with mutagen (python3-mutagen) and read back by exiftool.
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null"), 0) << "python3-mutagen is missing";
    const char* tagWith = "/usr/bin/python3 -c \"import sys; from mutagen.apev2 import APEv2; t = APEv2(); "
                          "t['Title'] = sys.argv[2]; t.save(sys.argv[1])\" ";
    TempTree tree;
    ASSERT_TRUE(madeInTree(tree, "sox -n -r 44100 -c 2 -b 16 stereo.wav synth 1.3 sine 440 && "
                                 "lame --quiet -b 128 stereo.wav ape.mp3 && cp ape.mp3 both.mp3 && " +
                                     std::string(tagWith) + "ape.mp3 'Ape Title' && id3v2 -1 -t 'Version One' both.mp3 && " +
                                     tagWith + "both.mp3 'Ape Before V1'"));
    const RunResult r = runVxdir({"*.MP3"}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const char* file : {"ape.mp3", "both.mp3"}) {
        SCOPED_TRACE(file);
        const std::string title = firstLineOf("exiftool -s3 -APE:Title '" + tree.at(file) + "'");
        ASSERT_FALSE(title.empty());
        std::string columns = file;
        columns = columns.substr(0, columns.find('.'));
        for (char& ch : columns) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        columns.resize(9, ' ');
        columns += "MP3 ";
        const std::string line = [&] {
            for (const std::string& l : outputLines(r.out))
                if (l.rfind(columns, 0) == 0) return l;
            return std::string();
        }();
        ASSERT_GT(line.size(), 66u) << r.out;
        EXPECT_EQ(line.substr(46, 20), (title + std::string(20, ' ')).substr(0, 20)) << line;
    }
}
