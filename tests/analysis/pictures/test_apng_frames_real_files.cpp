// Animated PNGs made on the spot by ffmpeg and apngasm: the frame count and
// the playing time of one play, checked against ffprobe's frames and their
// durations and exiftool's reading of the animation control chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/tool_output.h"

namespace {

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string lineOf(const std::string& out, const std::string& start) {
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0) return line;
    return "<" + start + " not listed>";
}

// M:SS.T of a time in tenths, as the listing shows times below 100 minutes.
std::string clock(long tenths) {
    std::string seconds = std::to_string(tenths / 10 % 60);
    if (seconds.size() < 2) seconds = "0" + seconds;
    return std::to_string(tenths / 600) + ":" + seconds + "." + std::to_string(tenths % 10);
}

struct Probe {
    long frames = 0;
    long tenths = 0;
};

// ffprobe: each frame's duration in the stream's time base.
Probe probe(const std::string& dir, const std::string& file) {
    std::istringstream in(shellOk(dir, "ffprobe -v error -show_entries frame=pkt_duration:stream=time_base "
                                       "-of default=nw=1:nk=1 " + file));
    Probe p;
    double units = 0;
    std::string word;
    while (in >> word) {
        const size_t slash = word.find('/');
        if (slash == std::string::npos) {
            units += std::stod(word);
            ++p.frames;
        } else {
            const double seconds = units * std::stod(word.substr(0, slash)) / std::stod(word.substr(slash + 1));
            p.tenths = std::lround(seconds * 10);
        }
    }
    return p;
}

long exiftoolFrames(const std::string& dir, const std::string& file) {
    return std::stol(shellOk(dir, "exiftool -s3 -n -AnimationFrames " + file));
}

}  // namespace

TEST(ApngFramesRealFiles, FramesAndPlayingTimeAgainstFfprobeAndExiftool) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe", "exiftool", "apngasm", "convert");
    TempTree tree;
    const std::string dir = tree.path();
    struct Case {
        const char* file;
        const char* start;  // the listing line's name and extension
        const char* colours;
        const char* command;
    };
    const Case cases[] = {
        {"five.png", "FIVE     PNG", "0", "ffmpeg -loglevel error -f lavfi -i testsrc=size=56x24:rate=5 -t 1 -plays 0 -f apng five.png"},
        // A third of a second a frame: the sum rounds to the tenth.
        {"thirds.png", "THIRDS   PNG", "0",
         "ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=3 -frames:v 10 -plays 2 -f apng thirds.png"},
        {"palette.png", "PALETTE  PNG", "256",
         "ffmpeg -loglevel error -f lavfi -i testsrc=size=8x8:rate=10 -frames:v 7 -pix_fmt pal8 -f apng palette.png"},
        // 1200 frames of a tenth: two minutes, over 2400 chunks walked.
        {"long.png", "LONG     PNG", "0",
         "ffmpeg -loglevel error -f lavfi -i testsrc=size=16x16:rate=10 -frames:v 1200 -f apng long.png"},
        {"asm.png", "ASM      PNG", "256",
         // apngasm takes the numbered frames that follow the first one named.
         "convert -size 20x10 xc:red frame1.png && convert -size 20x10 xc:blue frame2.png && "
         "convert -size 20x10 xc:lime frame3.png && apngasm asm.png frame1.png 3 4 -l2 >/dev/null"},
    };
    for (const Case& c : cases) shellOk(dir, c.command);
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    const RunResult catalog = runVxdir({"/XJ"}, dir);
    ASSERT_EQ(catalog.code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Probe p = probe(dir, c.file);
        ASSERT_GT(p.frames, 0);
        EXPECT_EQ(exiftoolFrames(dir, c.file), p.frames);
        std::istringstream size(shellOk(dir, std::string("identify -format '%w %h\\n' ") + c.file));
        long w = 0, h = 0;
        size >> w >> h;
        const std::string line = lineOf(r.out, c.start);
        ASSERT_GT(line.size(), 39u) << line;
        EXPECT_EQ(line.substr(39), " APNG" + rightAligned(std::to_string(w), 6) + " x" + rightAligned(std::to_string(h), 4) +
                                       " x" + rightAligned(c.colours, 4) + rightAligned(clock(p.tenths), 10) +
                                       rightAligned(std::to_string(p.frames), 4) + " fr");
        std::string tenths = std::to_string(p.tenths / 10) + "." + std::to_string(p.tenths % 10);
        EXPECT_NE(lineOf(catalog.out, std::string("{\"path\":\"") + c.file + "\"")
                      .find("\"frames\":" + std::to_string(p.frames) + ",\"seconds\":" + tenths + "}"),
                  std::string::npos);
    }
}

// A file cut short within its frames, and one with more chunks than the walk
// takes steps (2100 frames, each an fcTL and a data chunk), keep the count
// that acTL states and show the playing time they could not add up as unknown.
TEST(ApngFramesRealFiles, TimeNotAddedUpIsUnknown) {
    REQUIRE_TOOLS("ffmpeg", "exiftool");
    TempTree tree;
    const std::string dir = tree.path();
    shellOk(dir, "ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=3 -frames:v 10 -f apng whole.png && "
                 "head -c 300 whole.png > cut.png && "
                 "ffmpeg -loglevel error -f lavfi -i testsrc=size=16x16:rate=10 -frames:v 2100 -f apng many.png");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);
    const RunResult catalog = runVxdir({"/XJ"}, dir);
    ASSERT_EQ(catalog.code, 0);
    struct Case {
        const char* file;
        const char* start;
        const char* framesOf;  // the whole file whose acTL the listed one keeps
        const char* size;
    };
    for (const Case& c : {Case{"cut.png", "CUT      PNG", "whole.png", "    64 x  48"},
                          Case{"many.png", "MANY     PNG", "many.png", "    16 x  16"}}) {
        SCOPED_TRACE(c.file);
        const long frames = exiftoolFrames(dir, c.framesOf);
        EXPECT_EQ(lineOf(r.out, c.start).substr(39),
                  std::string(" APNG") + c.size + " x   0         ?" + rightAligned(std::to_string(frames), 4) + " fr");
        EXPECT_NE(lineOf(catalog.out, std::string("{\"path\":\"") + c.file + "\"")
                      .find("\"frames\":" + std::to_string(frames) + ",\"seconds\":null}"),
                  std::string::npos);
    }
}
