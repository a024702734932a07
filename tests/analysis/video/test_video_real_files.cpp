// Matroska, WebM, MPEG, FLV, ASF, Theora and 3GPP files made on the spot
// by ffmpeg, listed by the built program and checked against the frame size
// and time that ffprobe reports (clips show whole seconds in the colour
// count's column), and for sound-only files the channels, time and title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

struct MadeClip {
    // Must be the same name that ends args, since the file is later looked up, probed and listed
    // by it.
    const char* file;
    // The name as listed, in 13 columns. An extension of four letters does not fit the three
    // columns, so clip.webm is expected under a short name with "~1".
    const char* nameColumns;
    const char* args;  // ffmpeg's arguments after the test pattern inputs
    // Always four characters, filled with blanks where the name is shorter.
    const char* tag;
    const char* codec;  // nullptr: a sound-only file
    bool timed;         // false: the format's header states no time
};

// The csv=p=0 form prints bare values joined by commas, such as "320,240". The path stands in
// single quotes for the shell, so it must not contain one; entries and select are not quoted.
std::string probed(const std::string& path, const std::string& entries, const std::string& select = "") {
    return firstLineOf("ffprobe -v error " + select + " -show_entries " + entries + " -of csv=p=0 '" + path + "'");
}

}  // namespace

// All files are made first and listed by a single run of the program; each line of that one output
// is then compared with what ffprobe says about its file.
TEST(TodayVideoRealFiles, ListedAsFfprobeReportsThem) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    const MadeClip cases[] = {
        {"clip.mkv", "CLIP     MKV ", "-c:v libx264 -c:a aac clip.mkv", "MKV ", "AVC", true},
        {"clip.webm", "CL8A9E~1 WEB ", "-c:v libvpx -c:a libvorbis clip.webm", "WEBM", "VP8", true},
        {"nine.webm", "NIBD51~1 WEB ", "-c:v libvpx-vp9 -deadline realtime -an nine.webm", "WEBM", "VP9", true},
        {"m1.mpg", "M1       MPG ", "-c:v mpeg1video -f mpeg m1.mpg", "MPEG", "M1V", false},
        {"dvd.vob", "DVD      VOB ", "-c:v mpeg2video -c:a mp2 -f vob dvd.vob", "MPEG", "M2V", false},
        {"es.m2v", "ES       M2V ", "-an -c:v mpeg2video -f mpeg2video es.m2v", "MPGV", "M2V", false},
        {"flash.flv", "FLASH    FLV ", "-c:v flv -c:a mp3 flash.flv", "FLV ", "263", true},
        {"h264.flv", "H264     FLV ", "-c:v libx264 -c:a aac h264.flv", "FLV ", "AVC", true},
        {"clip.wmv", "CLIP     WMV ", "-c:v wmv2 -c:a wmav2 clip.wmv", "WMV ", "WM2", true},
        {"clip.ogv", "CLIP     OGV ", "-c:v libtheora -c:a libvorbis clip.ogv", "OGGT", "THE", true},
        {"phone.3gp", "PHONE    3GP ", "-c:v h263 -s 352x288 -c:a aac -ar 8000 -ac 1 phone.3gp", "3GP ", "263", true},
        {"h264.3gp", "H264     3GP ", "-c:v libx264 -c:a aac h264.3gp", "3GP ", "AVC", true},
        {"clip.3g2", "CLIP     3G2 ", "-c:v h263 -s 176x144 -c:a aac -ar 8000 -ac 1 -f 3g2 clip.3g2", "3G2 ", "263", true},
        {"song.mka", "SONG     MKA ", "-vn -c:a libvorbis -metadata title='Matroska Song' song.mka", "MKA ", nullptr, true},
        {"song.wma", "SONG     WMA ", "-vn -c:a wmav2 -ac 2 -metadata title='Windows Song' song.wma", "WMA ", nullptr, true},
        {"voice.3gp", "VOICE    3GP ", "-vn -c:a aac -ar 8000 -ac 1 -metadata title='Only Sound' voice.3gp", "3GPA", nullptr, true},
    };
    TempTree tree;
    for (const MadeClip& c : cases) {
        // The length of 4.6 seconds tells rounding from truncation: a clip should show 5 seconds,
        // not 4. Rows with -an or -vn drop one of the two inputs, and those with -s change the
        // frame size.
        const std::string make = std::string("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=4.6 "
                                             "-f lavfi -i sine=frequency=440:duration=4.6 ") + c.args;
        ASSERT_TRUE(madeInTree(tree, make)) << make;
        // Has to come after ffmpeg has written the file, because writing sets a new modification
        // time.
        tree.touch(c.file);
    }
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const MadeClip& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tree.at(c.file);
        const double seconds = std::atof(probed(path, "format=duration").c_str());
        // A raw video stream has no time for ffprobe either.
        if (c.timed) {
            // The atof call turns empty or non-numeric output into 0, so this stops the test
            // instead of comparing against a time that was never read.
            ASSERT_GT(seconds, 0);
        }
        std::string info;
        if (c.codec) {
            const std::string size = probed(path, "stream=width,height", "-select_streams v:0");
            // In "320,240" the first atol stops at the comma and the second starts behind it.
            // Without a comma, npos + 1 is 0 and both read the same text, which gives 0 x 0 for
            // empty output.
            const long width = std::atol(size.c_str()), height = std::atol(size.c_str() + size.find(',') + 1);
            // Untimed formats are expected with 0 even if ffprobe works out a duration of its own.
            info = pictureInfo(width, height, 0, c.timed ? std::lround(seconds) : 0, c.codec);
        } else {
            const int channels = std::atoi(probed(path, "stream=channels", "-select_streams a:0").c_str());
            // Asks for the title of the file and of its streams, as containers differ in where
            // they keep it; nw=1:nk=1 leaves the bare text.
            const std::string title = firstLineOf("ffprobe -v error -show_entries format_tags=title:stream_tags=title "
                                                  "-of default=nw=1:nk=1 '" + path + "'");
            // Sound is given in tenths of a second, so 4.6 becomes 46, while clips above are
            // rounded to whole seconds.
            info = soundInfo(title, channels, std::lround(seconds * 10));
        }
        const std::string expected = expectedLine(tree, c.file, c.nameColumns, c.tag, info);
        expectListed(r.out, c.nameColumns, expected);
    }
}
