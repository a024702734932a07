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
    REQUIRE_TOOLS("sox", "lame", "id3v2", "eyeD3", "flac", "metaflac", "oggenc", "opusenc", "ffmpeg", "ffprobe", "iconv");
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
