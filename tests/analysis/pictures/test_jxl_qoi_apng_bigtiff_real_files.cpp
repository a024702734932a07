// JPEG XL (bare and boxed), QOI, animated PNG and BigTIFF pictures made on the
// spot by cjxl, ffmpeg and ImageMagick, listed by the built program and
// checked against jxlinfo, ffprobe and identify.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/tool_output.h"

namespace {

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The picture columns as the normal listing shows them for a depth of `bits`
// bits: colours up to 15 bits, the count up to 30, the depth beyond.
std::string pictureColumns(const std::string& tag, long width, long height, long bits, const std::string& compression,
                           const std::string& mark) {
    const std::string colours = bits < 16 ? std::to_string(1L << bits) : "0";
    const std::string count = bits < 16 ? "" : bits <= 30 ? std::to_string(1L << bits) : std::to_string(bits) + "-bit";
    return " " + tag + rightAligned(std::to_string(width), 6) + " x" + rightAligned(std::to_string(height), 4) + " x" +
           rightAligned(colours, 4) + rightAligned(count, 10) + rightAligned(compression, 5) + mark;
}

std::string infoColumns(const std::string& out, const std::string& start) {
    for (const std::string& line : outputLines(out))
        if (line.compare(0, start.size(), start) == 0 && line.size() > 39) return line.substr(39);
    return "<" + start + " not listed>";
}

}  // namespace

TEST(JxlQoiApngBigTiffRealFiles, AgainstJxlinfoFfprobeAndIdentify) {
    REQUIRE_TOOLS("cjxl", "jxlinfo", "ffmpeg", "ffprobe", "convert", "identify");
    TempTree tree;
    const std::string dir = tree.path();
    shellOk(dir, "convert -size 64x48 gradient:red-blue -depth 8 rgb.png && "
                 "convert -size 40x30 gradient:white-black -colorspace Gray -depth 8 grey.png && "
                 "convert -size 50x20 gradient:red-blue -depth 16 deep.png");
    shellOk(dir, "cjxl rgb.png code.jxl && cjxl grey.png grey.jxl && cjxl deep.png --container=1 boxed.jxl");
    shellOk(dir, "ffmpeg -loglevel error -f lavfi -i testsrc=size=48x32 -frames:v 1 -c:v qoi pic.qoi && "
                 "ffmpeg -loglevel error -f lavfi -i testsrc=size=56x24:rate=5 -t 1 -plays 0 -f apng moving.png");
    shellOk(dir, "convert rgb.png -type TrueColor -compress none TIFF64:big.tif && "
                 "convert grey.png -compress lzw TIFF64:bigg.tif");
    const RunResult r = runVxdir({}, dir);
    ASSERT_EQ(r.code, 0);

    // jxlinfo: "JPEG XL image, 64x48, lossy, 8-bit RGB"; the container is named on a line of its own.
    for (const char* base : {"CODE", "GREY", "BOXED"}) {
        SCOPED_TRACE(base);
        std::string file = std::string(base) + ".jxl";
        for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string info = shellOk(dir, "jxlinfo " + file);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, std::regex("image, (\\d+)x(\\d+), \\w+, (\\d+)-bit (RGB|Grayscale)"))) << info;
        const bool grey = m[4] == "Grayscale";
        const long bits = std::stol(m[3]) * (grey ? 1 : 3);
        EXPECT_EQ(info.find("container") != std::string::npos, std::string(base) == "BOXED") << info;
        const std::string start = base + std::string(9 - std::string(base).size(), ' ') + "JXL";
        EXPECT_EQ(infoColumns(r.out, start),
                  pictureColumns("JXL ", std::stol(m[1]), std::stol(m[2]), bits, "JXL", grey ? "GS" : "  "));
    }
    // ffprobe: codec, size and pixel format of the QOI picture; the animated PNG's codec is apng.
    std::istringstream qoi(shellOk(dir, "ffprobe -v error -show_entries stream=width,height,pix_fmt -of default=nw=1:nk=1 pic.qoi"));
    long w = 0, h = 0;
    std::string format;
    qoi >> w >> h >> format;
    ASSERT_EQ(format, "rgb24");
    EXPECT_EQ(infoColumns(r.out, "PIC      QOI"), pictureColumns("QOI ", w, h, 24, "QOI", "  "));
    std::istringstream apng(
        shellOk(dir, "ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of default=nw=1:nk=1 moving.png"));
    std::string codec;
    apng >> codec >> w >> h >> format;
    ASSERT_EQ(codec, "apng");
    ASSERT_EQ(format, "rgb24");
    // Five frames of a fifth of a second: the playing time and frame count stand where colours and compression do.
    EXPECT_EQ(infoColumns(r.out, "MOVING   PNG"), " APNG" + rightAligned(std::to_string(w), 6) + " x" +
                                                   rightAligned(std::to_string(h), 4) + " x   0    0:01.0   5 fr");
    // identify: size, bits per sample and channels of each BigTIFF.
    for (const char* base : {"big", "bigg"}) {
        SCOPED_TRACE(base);
        std::istringstream id(shellOk(dir, std::string("identify -format '%w %h %z %[channels] %C' ") + base + ".tif"));
        long bits = 0;
        std::string channels, compression;
        id >> w >> h >> bits >> channels >> compression;
        const bool grey = channels.rfind("gray", 0) == 0;
        const std::string start = std::string(base) == "big" ? "BIG      TIF" : "BIGG     TIF";
        EXPECT_EQ(infoColumns(r.out, start), pictureColumns("BTIF", w, h, bits * (grey ? 1 : 3),
                                                            compression == "LZW" ? "LZW" : "   ", "  "))
            << channels << " " << compression;
    }
}
