// Matroska, WebM, MPEG, FLV, ASF, Theora and 3GPP files made on the spot
// by ffmpeg, listed by the built program and checked against the frame size
// and time that ffprobe reports (clips show whole seconds in the colour
// count's column), and for sound-only files the channels, time and title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

struct MadeClip {
    const char* file;
    const char* nameColumns;
    const char* args;  // ffmpeg's arguments after the test pattern inputs
    const char* tag;
    const char* codec;  // nullptr: a sound-only file
    bool timed;         // false: the format's header states no time
};

std::string probed(const std::string& path, const std::string& entries, const std::string& select = "") {
    return firstLineOf("ffprobe -v error " + select + " -show_entries " + entries + " -of csv=p=0 '" + path + "'");
}

}  // namespace

TEST(TodayVideoRealFiles, ListedAsFfprobeReportsThem) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    const MadeClip cases[] = {
        {"clip.mkv", "CLIP     MKV ", "-c:v libx264 -c:a aac clip.mkv", "MKV ", "AVC", true},
        {"clip.webm", "CL8A9E~1 WEB ", "-c:v libvpx -c:a libvorbis clip.webm", "WEBM", "VP8", true},
        {"nine.webm", "NIBD51~1 WEB ", "-c:v libvpx-vp9 -deadline realtime -an nine.webm", "WEBM", "VP9", true},
        {"m1.mpg", "M1       MPG ", "-c:v mpeg1video -f mpeg m1.mpg", "MPEG", "M1V", false},
        {"dvd.vob", "DVD      VOB ", "-c:v mpeg2video -c:a mp2 -f vob dvd.vob", "MPEG", "M2V", false},
        // A camcorder's .MOD clip is an MPEG-2 program stream, not a tracker module.
        {"camera.mod", "CAMERA   MOD ", "-c:v mpeg2video -c:a mp2 -f vob camera.mod", "MPEG", "M2V", false},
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
        // The same 3GPP file under an MPEG-4 name lists alike.
        {"same3gp.mp4", "SAME3GP  MP4 ", "-c:v h263 -s 176x144 -c:a aac -ar 8000 -ac 1 -f 3gp same3gp.mp4", "3GP ", "263", true},
        {"clip.mp4", "CLIP     MP4 ", "-c:v libx264 -c:a aac clip.mp4", "MP4 ", "AVC", true},
        {"clip.mov", "CLIP     MOV ", "-c:v mpeg4 -c:a aac clip.mov", "QTM ", "MP4", true},
        {"clip.m4v", "CLIP     M4V ", "-c:v libx264 -c:a aac -f ipod clip.m4v", "MP4 ", "AVC", true},
        // A phone held upright: the frames are stored lying, the track header turns them.
        {"portrait.mp4", "PORTRAIT MP4 ",
         "-c:v libx264 -an lying.mp4 && ffmpeg -v error -i lying.mp4 -c copy -metadata:s:v:0 rotate=90 portrait.mp4",
         "MP4 ", "AVC", true},
        {"clip.avi", "CLIP     AVI ", "-c:v mpeg4 -c:a mp3 clip.avi", "AVI ", "MP4", true},
        {"h264.avi", "H264     AVI ", "-c:v libx264 -an h264.avi", "AVI ", "AVC", true},
        {"pal.dv", "PAL      DV  ", "-s 720x576 -r 25 -target pal-dv pal.dv", "DV  ", "DV ", true},
        {"ntsc.dv", "NTSC     DV  ", "-s 720x480 -r 30000/1001 -target ntsc-dv ntsc.dv", "DV  ", "DV ", true},
        // Sound alone in MPEG-4 files of any brand.
        {"voice.mp4", "VOICE    MP4 ", "-vn -c:a aac -metadata title='Sound Only' voice.mp4", "M4A ", nullptr, true},
        {"isom.m4a", "ISOM     M4A ", "-vn -c:a aac -f mp4 isom.m4a", "M4A ", nullptr, true},
        {"mp42.m4a", "MP42     M4A ", "-vn -c:a aac -ac 1 -f mp4 -brand mp42 mp42.m4a", "M4A ", nullptr, true},
    };
    TempTree tree;
    for (const MadeClip& c : cases) {
        const std::string make = std::string("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=4.6 "
                                             "-f lavfi -i sine=frequency=440:duration=4.6 ") + c.args;
        ASSERT_TRUE(madeInTree(tree, make)) << make;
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
            ASSERT_GT(seconds, 0);
        }
        std::string info;
        if (c.codec) {
            const std::string size = probed(path, "stream=width,height", "-select_streams v:0");
            long width = std::atol(size.c_str()), height = std::atol(size.c_str() + size.find(',') + 1);
            // The size as it plays: a quarter turn swaps the stored frame's sides.
            const long rotation = std::atol(probed(path, "stream_side_data=rotation", "-select_streams v:0").c_str());
            if (rotation == 90 || rotation == -90 || rotation == 270) std::swap(width, height);
            info = pictureInfo(width, height, 0, c.timed ? std::lround(seconds) : 0, c.codec);
        } else {
            const int channels = std::atoi(probed(path, "stream=channels", "-select_streams a:0").c_str());
            const std::string title = firstLineOf("ffprobe -v error -show_entries format_tags=title:stream_tags=title "
                                                  "-of default=nw=1:nk=1 '" + path + "'");
            info = soundInfo(title, channels, std::lround(seconds * 10));
        }
        const std::string expected = expectedLine(tree, c.file, c.nameColumns, c.tag, info);
        expectListed(r.out, c.nameColumns, expected);
    }
}

TEST(TodayVideoRealFiles, TransportStreamsShowTheirCodecSizeAndTime) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    const struct {
        const char* file;
        const char* nameColumns;
        const char* args;
        const char* tag;
        const char* codec;
    } cases[] = {
        {"clip.ts", "CLIP     TS  ", "-c:v libx264 -c:a aac clip.ts", "MPTS", "AVC"},
        // 1080 lines are 68 macroblocks less 8 lines of cropping.
        {"full.ts", "FULL     TS  ", "-s 1920x1080 -t 1 -c:v libx264 -preset ultrafast -an full.ts", "MPTS", "AVC"},
        {"camera.mts", "CAMERA   MTS ", "-c:v mpeg2video -c:a mp2 -f mpegts camera.mts", "MPTS", "M2V"},
        {"disc.m2ts", "DIE013~1 M2T ", "-c:v libx264 -c:a ac3 -mpegts_m2ts_mode 1 -f mpegts disc.m2ts", "M2TS", "AVC"},
    };
    TempTree tree;
    for (const auto& c : cases) {
        const std::string make = std::string("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:duration=4.6 "
                                             "-f lavfi -i sine=frequency=440:duration=4.6 ") + c.args;
        ASSERT_TRUE(madeInTree(tree, make)) << make;
        tree.touch(c.file);
    }
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tree.at(c.file);
        const double seconds = std::atof(probed(path, "format=duration").c_str());
        ASSERT_GT(seconds, 0);
        const std::string size = probed(path, "stream=width,height", "-select_streams v:0");
        const std::string info =
            pictureInfo(std::atol(size.c_str()), std::atol(size.c_str() + size.find(',') + 1), 0, std::lround(seconds), c.codec);
        expectListed(r.out, c.nameColumns, expectedLine(tree, c.file, c.nameColumns, c.tag, info));
    }
}
