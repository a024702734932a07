// Raster pictures and video clips made on the spot by common tools, listed by
// the built program and checked against what the tools report about them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// Runs a shell command in dir and returns what it writes to standard output.
std::string shell(const std::string& dir, const std::string& command) {
    int status = 0;
    // The quotes keep a path with blanks in one piece, and && stops the command from running in
    // another directory when cd fails. The command itself goes in unquoted, so it may hold pipes
    // and redirections; for a plain pipe the status is that of its last command.
    std::string out = commandOutput("cd '" + dir + "' && " + command, &status);
    // An ASSERT cannot stand in a function that returns a value, so after a failure the caller
    // goes on with whatever was printed.
    EXPECT_EQ(status, 0) << command;
    return out;
}

// The integer that follows label in a tool's report; -1 when the label is missing.
long factAfter(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    if (at == std::string::npos) return -1;
    // strtol skips blanks and stops at the first character that is no digit, so text after the
    // number does no harm. A label without a number behind it gives 0, not -1.
    return std::strtol(report.c_str() + at + label.size(), nullptr, 10);
}

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The type and picture columns of one line of the normal listing.
struct Listed {
    std::string line;
    std::string tag;
    // The -1 values stay when the line is too short for picture columns, so they cannot pass for a
    // listed 0. The count starts at 0 because an empty count column is a normal result.
    long width = -1, height = -1, colours = -1, colourCount = 0;
    std::string tail;  // compression and image mark, blanks removed
};

// Lists one file alone (a fresh program, so no earlier file's bytes are in its
// buffer) and picks its line apart.
Listed listOne(const TempTree& tree, const std::string& base, const std::string& ext) {
    Listed l;
    const RunResult r = runVxdir({base + "." + ext}, tree.path());
    EXPECT_EQ(r.code, 0);
    // The listing pads the name to 8 characters and a blank: BASE is followed by 9 - 4 = 5 blanks
    // and then JPG. The subtraction is unsigned, so base must not be longer than 9 characters; the
    // names used here have at most 8.
    const std::string start = base + std::string(9 - base.size(), ' ') + ext;
    for (const std::string& line : outputLines(r.out))
        if (line.rfind(start, 0) == 0) l.line = line;
    constexpr size_t infoColumn = 39;
    // Column 39 is the blank after the time and the tag takes columns 40 to 43, so a line with a
    // tag has at least 44 characters. An unrecognised file's line is shorter and comes back with
    // an empty tag, which the GEM test checks for.
    if (l.line.size() < infoColumn + 5) return l;
    l.tag = l.line.substr(infoColumn + 1, 4);
    std::string rest = l.line.substr(infoColumn + 5);
    // Without this, "4000 x3000" would stop the number reads below at the "x". The tail goes
    // through the same loop, so a compression name with a small "x" would lose it.
    for (char& c : rest)
        if (c == 'x') c = ' ';  // "x" separates the sizes; a wide value may touch it
    std::istringstream in(rest);
    in >> l.width >> l.height >> l.colours;
    std::string word;
    while (in >> word) {
        // A word of digits alone that comes before any text is the colour count. "48-bit" has
        // other characters, so it goes to the tail, and LZ7 behind it makes "48-bitLZ7".
        if (l.tail.empty() && word.find_first_not_of("0123456789") == std::string::npos) l.colourCount = std::stol(word);
        else l.tail += word;
    }
    return l;
}

void expectPicture(const Listed& l, const std::string& tag, long w, long h, long colours, long colourCount,
                   const std::string& tail) {
    // Puts the whole listed line into each failure message. The checks are EXPECTs, so one run
    // shows all the columns that differ.
    SCOPED_TRACE(l.line);
    EXPECT_EQ(l.tag, tag);
    EXPECT_EQ(l.width, w);
    EXPECT_EQ(l.height, h);
    EXPECT_EQ(l.colours, colours);
    EXPECT_EQ(l.colourCount, colourCount);
    EXPECT_EQ(l.tail, tail);
}

// A source picture with more than 256 colours (4,096 of them, 64 x 64).
const char* manyColours = "convert hald:4 -depth 8";
// A 16-colour picture of 48 x 20.
const char* fewColours = "convert -size 48x20 gradient:red-blue -depth 8 -colors 16";

}  // namespace

TEST(RealRasterFiles, GifFromTwoTools) {
    REQUIRE_TOOLS("convert", "pamtogif", "giftext");
    TempTree tree;
    // The two GIF versions need two writers: pamtogif gives 87a here and convert gives 89a below.
    shell(tree.path(), std::string(fewColours) + " ppm:- | pamtogif > OLD.GIF 2>/dev/null");
    shell(tree.path(), "convert -size 61x17 gradient:red-blue -depth 8 -colors 64 NEW.GIF");
    const struct {
        const char* base;
        const char* version;
    } cases[] = {{"OLD", "87a"}, {"NEW", "89a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string file = std::string(c.base) + ".GIF";
        // Bytes 3 to 5 are the version. The check makes sure both versions are really tested,
        // should a tool start to write the other one.
        ASSERT_EQ(fileBytes(tree.at(file)).substr(3, 3), c.version);
        const std::string report = shell(tree.path(), "giftext " + file);
        // This is the size of the colour table in bits; the resolution below counts the bits of
        // one primary colour. Three primaries share it, so a resolution of 8 gives 1 << (3 * 8) =
        // 16777216.
        const long bitsPerPixel = factAfter(report, "BitsPerPixel = ");
        const long resolution = factAfter(report, "ColorResolution = ");
        // Both values become shift counts below. A label that is not found gives -1, and a shift
        // by a negative number is undefined, so the test has to stop here.
        ASSERT_GT(bitsPerPixel, 0) << report;
        ASSERT_GT(resolution, 0) << report;
        expectPicture(listOne(tree, c.base, "GIF"), std::string("G") + c.version, factAfter(report, "Width = "),
                      factAfter(report, "Height = "), 1L << bitsPerPixel, 1L << (3 * resolution), "LZW");
    }
}

TEST(RealRasterFiles, JpegBaselineGreyExifAndProgressive) {
    REQUIRE_TOOLS("convert", "identify", "exiftool", "ffmpeg");
    TempTree tree;
    shell(tree.path(), "convert -size 200x150 gradient:red-blue -depth 8 BASE.JPG");
    shell(tree.path(), "convert -size 120x90 gradient:white-black -colorspace Gray -depth 8 GREY.JPG");
    shell(tree.path(), "convert -size 200x150 gradient:red-blue -depth 8 -interlace JPEG PROG.JPG");
    // A camera's Exif segment: a thumbnail and a long description push the frame header far back.
    shell(tree.path(), "convert -size 64x48 gradient:red-blue THUMB.JPG && convert -size 640x480 "
                       "gradient:blue-red -depth 8 EXIF.JPG && exiftool -q -overwrite_original "
                       "'-ThumbnailImage<=THUMB.JPG' -Make=Camera -ImageDescription=$(printf '%030000d' 0) EXIF.JPG");
    // Four components of 8 bits, and a lossless (predictive) frame.
    shell(tree.path(), "convert -size 50x40 gradient:red-blue -colorspace CMYK -depth 8 CMYK.JPG");
    shell(tree.path(), "ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48 -frames:v 1 -c:v ljpeg -pix_fmt bgr24 LOSS.JPG");
    const struct {
        const char* base;
        const char* process;  // exiftool's EncodingProcess
        const char* tail;
    } cases[] = {
        {"BASE", "Baseline DCT, Huffman coding", "DCT"},
        {"GREY", "Baseline DCT, Huffman coding", "DCTGS"},
        {"PROG", "Progressive DCT, Huffman coding", "DCP"},
        {"EXIF", "Baseline DCT, Huffman coding", "DCT"},
        {"CMYK", "Baseline DCT, Huffman coding", "DCT"},
        {"LOSS", "Lossless, Huffman coding", "LOS"},
    };
    // The picture in EXIF.JPG is 640 x 480 and the thumbnail inside it 64 x 48, so a size taken
    // from the embedded JPEG would show up as a mismatch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string file = std::string(c.base) + ".JPG";
        // Three -s options print bare values, one to a line in the order asked for. The list of
        // tags and the reads below must therefore change together.
        const std::string report = shell(tree.path(), "exiftool -s -s -s -ImageWidth -ImageHeight -BitsPerSample "
                                                      "-ColorComponents -EncodingProcess " + file);
        std::istringstream in(report);
        long w = 0, h = 0, bits = 0, components = 0;
        std::string process;
        in >> w >> h >> bits >> components >> std::ws;
        // The process name holds blanks, so it needs getline. The std::ws before it removes the
        // line end after the component count; without that, getline would return an empty string.
        std::getline(in, process);
        // Makes sure the tool really wrote the kind of frame this row is about before the listing
        // is judged by it.
        ASSERT_EQ(process, c.process) << report;
        // Three components of 8 bits give 24: colours 0, count 16777216. One gives 8: colours 256
        // and no count. The four of CMYK give 32, so both figures are 0 and the tail reads
        // "32-bitDCT".
        const long depth = bits * components;
        // Beyond 30 bits the count's column shows the depth.
        expectPicture(listOne(tree, c.base, "JPG"), "JPEG", w, h, depth < 16 ? 1L << depth : 0,
                      depth < 16 || depth > 30 ? 0 : 1L << depth,
                      (depth > 30 ? std::to_string(depth) + "-bit" : std::string()) + c.tail);
    }
    EXPECT_GT(fileBytes(tree.at("EXIF.JPG")).find("\xFF\xC0"), 30000u) << "the frame header lies behind the Exif data";
}

TEST(RealRasterFiles, PngOfEveryColourType) {
    REQUIRE_TOOLS("convert", "identify");
    TempTree tree;
    // The expected figures leave alpha out: GREYA counts 8 bits and RGBA 3 x 8 = 24. PALETTE has
    // 2^4 = 16 entries chosen from 2^24 colours. RGB48 has 0 in both figures because its depth of
    // 48 is listed as text, which listOne puts into the tail.
    const struct {
        const char* base;
        const char* make;
        int colourType;
        int depth;
        long colours, colourCount;
        const char* tail;
    } cases[] = {
        {"GREY", "convert -size 33x22 gradient:white-black -colorspace Gray -depth 8 -define png:color-type=0", 0, 8,
         256, 0, "LZ7GS"},
        {"GREY16", "convert -size 33x22 gradient:white-black -colorspace Gray -depth 16 -define png:color-type=0", 0,
         16, 0, 65536, "LZ7GS"},
        {"RGB", "convert -size 34x21 gradient:red-blue -depth 8 -define png:color-type=2", 2, 8, 0, 16777216, "LZ7"},
        {"RGB48", "convert -size 34x21 gradient:red-blue -depth 16 -define png:color-type=2", 2, 16, 0, 0, "48-bitLZ7"},
        {"PALETTE", "convert -size 35x20 gradient:red-blue -colors 16 -depth 8 -define png:color-type=3 "
                    "-define png:bit-depth=4",
         3, 4, 16, 16777216, "LZ7"},
        {"GREYA", "convert -size 36x19 gradient:white-black -colorspace Gray -alpha set -channel A -evaluate set 50% "
                  "+channel -depth 8 -define png:color-type=4",
         4, 8, 256, 0, "LZ7GS"},
        {"RGBA", "convert -size 37x18 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel -depth 8 "
                 "-define png:color-type=6",
         6, 8, 0, 16777216, "LZ7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string file = std::string(c.base) + ".PNG";
        shell(tree.path(), std::string(c.make) + " " + file);
        std::istringstream in(
            shell(tree.path(), "identify -format '%w %h %[png:IHDR.color_type] %[png:IHDR.bit_depth]' " + file));
        long w, h;
        int colourType, depth;
        // identify prints a one-word name after the colour type's number. It is read only to reach
        // the depth behind it.
        std::string typeName;
        in >> w >> h >> colourType >> typeName >> depth;
        // The options are a request to convert. If it picked another colour type or depth, the
        // figures in this row would not apply, so the test stops here.
        ASSERT_EQ(colourType, c.colourType);
        ASSERT_EQ(depth, c.depth);
        expectPicture(listOne(tree, c.base, "PNG"), "PNG ", w, h, c.colours, c.colourCount, c.tail);
    }
}

TEST(RealRasterFiles, TargaPlainRunLengthColourMappedAndGrey) {
    REQUIRE_TOOLS("convert", "pamtotga", "tgatoppm");
    TempTree tree;
    const std::string grey = "convert -size 30x10 gradient:white-black -colorspace Gray -depth 8 pgm:-";
    const struct {
        const char* base;
        std::string source;
        const char* options;
        long imageType;
    } cases[] = {
        {"PLAIN", manyColours + std::string(" ppm:-"), "-rgb -norle", 2},
        {"PACKED", manyColours + std::string(" ppm:-"), "-rgb", 10},
        {"MAPPED", fewColours + std::string(" ppm:-"), "-cmap -norle", 1},
        {"GREY", grey, "-mono -norle", 3},
        {"GREYRLE", grey, "-mono", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string file = std::string(c.base) + ".TGA";
        // The options decide the image type: -cmap, -rgb or -mono set the kind of pixels, and
        // -norle turns off the run-length packing that the other rows get.
        shell(tree.path(), c.source + " | pamtotga " + c.options + " > " + file);
        // The order of the redirections matters: standard error goes to the captured output first,
        // and only then is standard output, the converted picture, thrown away.
        const std::string dump = shell(tree.path(), "tgatoppm -headerdump " + file + " 2>&1 >/dev/null");
        const long type = factAfter(dump, "ImgType = ");
        ASSERT_EQ(type, c.imageType) << dump;
        // The dump shows each 16-bit size as two bytes, low and high. A width of 64 is 64 + 256 *
        // 0.
        const long w = factAfter(dump, "Width_lo = ") + 256 * factAfter(dump, "Width_hi = ");
        const long h = factAfter(dump, "Height_lo = ") + 256 * factAfter(dump, "Height_hi = ");
        const long depth = factAfter(dump, "PixelSize = ");
        const long colours = depth < 16 ? 1L << depth : 0;
        // From 16 bits on the count is that of the pixels themselves. Below that a second figure
        // appears only with a colour map and comes from the size of its entries: 24 bits give
        // 16777216. Grey pictures have no map and so no count.
        const long colourCount = colours == 0                         ? 1L << depth
                                 : factAfter(dump, "CoMapType = ") > 0 ? 1L << factAfter(dump, "CoSize = ")
                                                                       : 0;
        // Types 9, 10 and 11 are the run-length forms of types 1, 2 and 3, which is why 11 gets
        // both RLE and GS.
        const std::string compression = type >= 8 && type <= 11 ? "RLE" : "";
        const std::string mark = type == 3 || type == 11 ? "GS" : "";
        expectPicture(listOne(tree, c.base, "TGA"), "TARG", w, h, colours, colourCount, compression + mark);
    }
}

TEST(RealRasterFiles, SunRasterTrueColourAndMapped) {
    REQUIRE_TOOLS("convert", "pnmtorast", "rasttopnm");
    TempTree tree;
    shell(tree.path(), std::string(manyColours) + " ppm:- | pnmtorast > DEEP.RAS 2>/dev/null");
    shell(tree.path(), std::string(fewColours) + " ppm:- | pnmtorast > MAPPED.RAS 2>/dev/null");
    for (const char* base : {"DEEP", "MAPPED"}) {
        SCOPED_TRACE(base);
        std::string dump = shell(tree.path(), "rasttopnm -dumpheader " + std::string(base) + ".RAS 2>&1 >/dev/null");
        // The header line has the form "64w x 64l x 24d" in the midst of other text, so its first
        // unit serves as the anchor.
        const size_t at = dump.find("w x ");
        ASSERT_NE(at, std::string::npos) << dump;
        // Steps back to the blank before the width, so that the scan starts on its first digit.
        // With no blank there, npos + 1 wraps to 0 and the scan starts at the beginning of the
        // dump.
        const size_t line = dump.rfind(' ', at);
        long w = 0, h = 0, depth = 0;
        ASSERT_EQ(std::sscanf(dump.c_str() + line + 1, "%ldw x %ldl x %ldd", &w, &h, &depth), 3) << dump;
        // Unlike a mapped Targa, a mapped Sun raster shows no second figure, so the count is 0
        // here.
        if (depth < 16) expectPicture(listOne(tree, base, "RAS"), "RAS ", w, h, 1L << depth, 0, "");
        else expectPicture(listOne(tree, base, "RAS"), "RAS ", w, h, 0, 1L << depth, "");
    }
}

TEST(RealRasterFiles, IlbmFromPpmtoilbm) {
    REQUIRE_TOOLS("convert", "ppmtoilbm", "ilbmtoppm");
    TempTree tree;
    shell(tree.path(), std::string(fewColours) + " ppm:- | ppmtoilbm > FEW.LBM 2>/dev/null");
    // The -24force option makes ppmtoilbm write 24 planes rather than a form with fewer planes.
    shell(tree.path(), std::string(manyColours) + " ppm:- | ppmtoilbm -24force > DEEP.IFF 2>/dev/null");
    // Hands its results back through references because the ASSERT inside needs a function that
    // returns nothing. A failure there ends the lambda, not the whole test.
    auto facts = [&](const std::string& file, long& w, long& h, long& planes, bool& packed) {
        const std::string report = shell(tree.path(), "ilbmtoppm -verbose " + file + " 2>&1 >/dev/null");
        ASSERT_EQ(std::sscanf(report.c_str() + report.find("dimensions: "), "dimensions: %ldx%ld, %ld planes", &w, &h,
                              &planes),
                  3)
            << report;
        // Whether the rows are packed is the tool's choice, so the expected BRL follows its report
        // instead of being fixed.
        packed = report.find("compression: byterun1") != std::string::npos;
    };
    long w, h, planes;
    bool packed;
    facts("FEW.LBM", w, h, planes, packed);
    expectPicture(listOne(tree, "FEW", "LBM"), "ILBM", w, h, 1L << planes, 0, packed ? "BRL" : "");
    facts("DEEP.IFF", w, h, planes, packed);
    // The call below expects 0 colours and a count, which holds only from 16 planes up.
    ASSERT_EQ(planes, 24);
    expectPicture(listOne(tree, "DEEP", "IFF"), "ILBM", w, h, 0, 1L << planes, packed ? "BRL" : "");
}

TEST(RealRasterFiles, GemImageFromPbmtogemAndATextFileNamedLikeIt) {
    REQUIRE_TOOLS("pbmmake", "pbmtogem", "gemtopnm");
    TempTree tree;
    shell(tree.path(), "pbmmake -g 40 30 | pbmtogem > BW.IMG");
    long w = 0, h = 0;
    // The second line of gemtopnm's output holds width and height, so head and tail cut out just
    // that line. sscanf must find both numbers.
    ASSERT_EQ(std::sscanf(shell(tree.path(), "gemtopnm BW.IMG | head -2 | tail -1").c_str(), "%ld %ld", &w, &h), 2);
    // One plane makes 2^1 = 2 colours, too few bits for a second figure.
    expectPicture(listOne(tree, "BW", "IMG"), "GEM ", w, h, 2, 0, "");
    // Neither a text file nor an empty one has a GEM header.
    tree.file("README.IMG", std::string("This folder holds the disk images.\r\n"));
    tree.file("EMPTY.IMG", std::string());
    EXPECT_EQ(listOne(tree, "README", "IMG").tag, "");
    EXPECT_EQ(listOne(tree, "EMPTY", "IMG").tag, "");
}

namespace {

// The width, height and codec of the first video stream, as ffprobe reports them.
struct Probe {
    long width = -1, height = -1;
    std::string tag, pixelFormat;
};

Probe probeVideo(const std::string& dir, const std::string& file) {
    // The nw=1 setting leaves out the section marks and gives plain key=value lines. Only the
    // entries named here are printed, so "width=" cannot match a longer key such as coded_width.
    const std::string report = shell(dir, "ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=width,height,codec_tag_string,pix_fmt -of default=nw=1 " +
                                              file);
    Probe p;
    p.width = factAfter(report, "width=");
    p.height = factAfter(report, "height=");
    std::istringstream in(report);
    // Goes by the key at the start of each line, so the order in which ffprobe prints them does
    // not matter. The 17 and 8 below are the lengths of the keys with their equals signs.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("codec_tag_string=", 0) == 0) p.tag = line.substr(17);
        if (line.rfind("pix_fmt=", 0) == 0) p.pixelFormat = line.substr(8);
    }
    return p;
}

}  // namespace

TEST(RealVideoFiles, CinepakAvi) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    TempTree tree;
    shell(tree.path(), "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=5 -t 1 -c:v cinepak CLIP.AVI");
    const Probe p = probeVideo(tree.path(), "CLIP.AVI");
    // The expected tag and count hold only for Cinepak with 24-bit colour, so this check and the
    // next make sure that ffmpeg wrote just that.
    ASSERT_EQ(p.tag, "cvid");
    ASSERT_EQ(p.pixelFormat, "rgb24");
    expectPicture(listOne(tree, "CLIP", "AVI"), "AVIC", p.width, p.height, 0, 16777216, "");
}

TEST(RealVideoFiles, AviWithTheSoundStreamFirst) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    TempTree tree;
    // The order of the -map options sets the order of the streams: input 1, the sound, comes
    // first. One channel is needed because the height expected below has no factor for channels.
    shell(tree.path(), "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=5 -f lavfi -i sine=sample_rate=22050 "
                       "-t 1 -map 1:a -map 0:v -c:a pcm_s16le -ac 1 -c:v cinepak SOUND.AVI");
    const std::string report = shell(tree.path(), "ffprobe -v error -select_streams a:0 -show_entries "
                                                  "stream=sample_rate,bits_per_sample -of default=nw=1 SOUND.AVI");
    const long rate = factAfter(report, "sample_rate=");
    const long bits = factAfter(report, "bits_per_sample=");
    // At this rate with 16 bits, the expected line shows 22050 as width, 22050 * 16 / 8 = 44100 as
    // height and 2^16 = 65536 as count.
    ASSERT_EQ(rate, 22050);
    // The fixed offsets then hit the sound format: the rate as width, the bytes per second as height, the sample bits.
    expectPicture(listOne(tree, "SOUND", "AVI"), "AVI ", rate, rate * bits / 8, 0, 1L << bits, "");
}

TEST(RealVideoFiles, QuickTimeMp4AndM4vFromFfmpeg) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    TempTree tree;
    const struct {
        const char* base;
        const char* ext;
        const char* make;
    } cases[] = {
        {"MODERN", "MOV", "-f lavfi -i testsrc=size=176x144:rate=5 -t 1 -c:v mpeg4"},
        {"FAST", "MP4", "-f lavfi -i testsrc=size=320x240:rate=5 -t 1 -c:v mpeg4 -movflags +faststart"},
        // The sound track first: the frame size comes from the second track.
        {"SOUND", "MP4", "-f lavfi -i testsrc=size=208x120:rate=5 -f lavfi -i sine -t 1 -map 1:a -map 0:v -c:v mpeg4"},
        {"ITUNES", "M4V", "-f lavfi -i testsrc=size=160x96:rate=5 -t 1 -c:v mpeg4 -f ipod"},
    };
    // FAST has its moov atom before the media data, as +faststart asks for, while MODERN has it at
    // the end, so both orders are covered. No colours or compression are expected for these files,
    // hence the zeros and the empty tail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string file = std::string(c.base) + "." + c.ext;
        shell(tree.path(), std::string("ffmpeg -v error ") + c.make + " " + file);
        const Probe p = probeVideo(tree.path(), file);
        ASSERT_GT(p.width, 0);
        expectPicture(listOne(tree, c.base, c.ext), "QTM ", p.width, p.height, 0, 0, "");
    }
    const std::string modern = fileBytes(tree.at("MODERN.MOV"));
    // Proves that the file starts with an ftyp atom, so that cutting the front off below really
    // changes the layout.
    ASSERT_EQ(modern.substr(4, 4), "ftyp");
    // The same movie in the older layout, mdat first, lists alike.
    const size_t mdat = modern.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    // An atom's four-byte length stands before its name, so the cut starts 4 bytes ahead of
    // "mdat". The moov atom lies behind the media data in this file and survives the cut. Its
    // offsets into the media data no longer fit, but the frame size does not depend on them.
    tree.file("OLDSTYLE.MOV", modern.substr(mdat - 4));
    expectPicture(listOne(tree, "OLDSTYLE", "MOV"), "QTM ", 176, 144, 0, 0, "");
}
