// Pictures made on the spot by cwebp, img2webp, ImageMagick, netpbm,
// heif-enc, avifenc, opj_compress and png2icns (SVG written as text), listed
// by the built program and checked against the size, depth and channels
// that ImageMagick's identify reports for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/made_files.h"
#include "support/run_program.h"

namespace {

// One picture to make and the fixed parts of its line. Size and colours are missing here because
// they come from identify at run time.
struct MadePicture {
    const char* file;
    // The name as the listing shows it. One that does not fit 8.3, such as lossy.webp with its
    // four-letter extension, appears under its short form.
    const char* nameColumns;
    const char* make;         // shell command run in the tree beside rgb.png, grey.png and rgba.png
    const char* tag;
    const char* compression;
    // Two characters: GS on the grey pictures, AL on the WebP with alpha, otherwise blanks.
    const char* mark;
};

struct Identified {
    // A tool that prints nothing leaves these at -1, which the caller's check for a width above 0
    // catches.
    long width = -1, height = -1, depth = -1;
    std::string channels;  // srgb, srgba, gray, ycbcr...
};

// Single quotes keep the shell from touching the format and the [0] after the path, so a path must
// not contain one itself. Error output is dropped; a failure shows only as a width that is not
// positive.
Identified identify(const std::string& path) {
    // The first frame only: animations and multi-layer files report each frame.
    std::istringstream in(firstLineOf("identify -format '%w %h %z %[channels]\\n' '" + path + "[0]' 2>/dev/null"));
    // The fields are read in the order in which the format string prints them.
    Identified id;
    in >> id.width >> id.height >> id.depth >> id.channels;
    return id;
}

// The colour columns for samples of `depth` bits in the tool's channels:
// 2^bits colours below 16 bits, else 0 and 2^bits as the count (blank from 31).
std::string colourInfo(const Identified& id, const MadePicture& c) {
    // Only the start of the channel name is compared, so grey with alpha still counts as one
    // channel, and srgba as three: alpha bits add no colours. Eight-bit srgb gives 24 bits,
    // eight-bit grey gives 8.
    const long bits = id.depth * (id.channels.rfind("gray", 0) == 0 ? 1 : 3);
    // Eight bits give 256 here and 0 in the count; 24 bits give 0 here and 16777216 in the count.
    const long colours = bits < 16 ? 1L << bits : 0;
    // The upper bound also keeps the shift valid where long has 32 bits: three 16-bit channels
    // make 48 bits, and both figures stay 0.
    const long count = bits >= 16 && bits < 31 ? 1L << bits : 0;
    return pictureInfo(id.width, id.height, colours, count, c.compression, c.mark);
}

}  // namespace

TEST(WebPicturesRealFiles, ListedAsIdentifyReportsThem) {
    REQUIRE_TOOLS("convert", "identify", "cwebp", "img2webp", "heif-enc", "avifenc", "opj_compress", "pnmtoplainpnm",
                  "pngtopam", "pgmtopbm");
    // Each command must write exactly the name in the first column, since the touch, the identify
    // call and the expected line all use it. The digit in the netpbm tags is that of the file's
    // own P1 to P7 signature, so plain and raw forms of the same picture differ.
    const MadePicture cases[] = {
        {"lossy.webp", "LOF986~1 WEB ", "cwebp -quiet rgb.png -o lossy.webp", "WEBP", "VP8", "  "},
        {"lossless.webp", "LO15B5~1 WEB ", "cwebp -quiet -lossless rgb.png -o lossless.webp", "WEBP", "VPL", "  "},
        {"alpha.webp", "AL3623~1 WEB ", "cwebp -quiet rgba.png -o alpha.webp", "WEBP", "VP8", "AL"},
        {"moving.webp", "MO53C5~1 WEB ", "img2webp -lossy rgb.png grey.png -o moving.webp", "WEBA", "VP8", "  "},
        {"photo.psd", "PHOTO    PSD ", "convert rgb.png -type TrueColor -compress RLE photo.psd", "PSD ", "RLE", "  "},
        {"grey.psd", "GREY     PSD ", "convert grey.png -type Grayscale -compress RLE grey.psd", "PSD ", "RLE", "GS"},
        {"large.psb", "LARGE    PSB ", "convert rgb.png -type TrueColor -compress RLE large.psb", "PSB ", "RLE", "  "},
        {"plain.pbm", "PLAIN    PBM ", "pngtopam grey.png | pgmtopbm | pnmtoplainpnm > plain.pbm", "PBM1", "", "  "},
        {"plain.pgm", "PLAIN    PGM ", "pngtopam grey.png | pnmtoplainpnm > plain.pgm", "PGM2", "", "GS"},
        {"plain.ppm", "PLAIN    PPM ", "pngtopam rgb.png | pnmtoplainpnm > plain.ppm", "PPM3", "", "  "},
        {"raw.pbm", "RAW      PBM ", "pngtopam grey.png | pgmtopbm > raw.pbm", "PBM4", "", "  "},
        {"raw.pgm", "RAW      PGM ", "pngtopam grey.png > raw.pgm", "PGM5", "", "GS"},
        {"raw.ppm", "RAW      PPM ", "pngtopam rgb.png > raw.ppm", "PPM6", "", "  "},
        {"tuple.pam", "TUPLE    PAM ", "pngtopam -alphapam rgba.png > tuple.pam", "PAM7", "", "  "},
        {"irix.sgi", "IRIX     SGI ", "convert rgb.png -compress RLE irix.sgi", "SGI ", "RLE", "  "},
        {"photo.heic", "PH4DDE~1 HEI ", "heif-enc -q 50 rgb.png -o photo.heic", "HEIC", "HEV", "  "},
        {"photo.avif", "PH372D~1 AVI ", "avifenc -s 10 rgb.png photo.avif", "AVIF", "AV1", "  "},
        {"wave.jp2", "WAVE     JP2 ", "opj_compress -i rgb.png -o wave.jp2", "JP2 ", "DWT", "  "},
        {"grey.jp2", "GREY     JP2 ", "opj_compress -i grey.png -o grey.jp2", "JP2 ", "DWT", "GS"},
        {"stream.j2k", "STREAM   J2K ", "opj_compress -i rgb.png -o stream.j2k", "J2K ", "DWT", "  "},
        {"block.dds", "BLOCK    DDS ", "convert rgb.png -define dds:compression=dxt1 block.dds", "DDS ", "DX1", "  "},
        {"flat.dds", "FLAT     DDS ", "convert rgb.png -define dds:compression=none flat.dds", "DDS ", "", "  "},
    };
    TempTree tree;
    // Width and height differ, so swapped sizes would be noticed. The commands are chained with
    // &&, so one failure fails the whole step, and they must run first because the table's
    // commands read these three files.
    const std::string sources =
        "convert -size 120x80 gradient:red-blue -depth 8 rgb.png && convert -size 120x80 gradient: -depth 8 grey.png && "
        "convert rgb.png -alpha set -channel A -evaluate set 50% +channel rgba.png";
    ASSERT_TRUE(madeInTree(tree, sources));
    for (const MadePicture& c : cases) {
        ASSERT_TRUE(madeInTree(tree, c.make)) << c.make;
        // Comes after the command, since writing the file would give it the current time again.
        tree.touch(c.file);
    }
    // One run lists the whole tree, the three source PNGs included, so each expected line is then
    // looked for by its name columns.
    const RunResult r = runVxdir({}, tree.path());
    ASSERT_EQ(r.code, 0);
    for (const MadePicture& c : cases) {
        SCOPED_TRACE(c.file);
        const Identified id = identify(tree.at(c.file));
        // Without a size from identify there is nothing to compare with, so the test stops here.
        ASSERT_GT(id.width, 0);
        std::string expected = expectedLine(tree, c.file, c.nameColumns, c.tag, colourInfo(id, c));
        // The two-colour formats: black and white, whatever depth the tool names.
        if (std::string(c.tag).rfind("PBM", 0) == 0) expected = expectedLine(tree, c.file, c.nameColumns, c.tag,
                                                                             pictureInfo(id.width, id.height, 2, 0, "", c.mark));
        expectListed(r.out, c.nameColumns, expected);
    }
}

// The size rsvg-convert renders at, CSS's 96 pixels to the inch.
TEST(WebPicturesRealFiles, SvgSizesFromLengthsOrTheViewBox) {
    REQUIRE_TOOLS("identify", "rsvg-convert");
    // The lengths cover four cases: 10cm x 50mm is about 378 x 189 pixels at 96 to the inch, px is
    // taken as it is, 72pt x 36pt is 96 x 48, and without width and height the viewBox gives 300 x
    // 150. The texts also vary what a parser meets: an XML declaration and a comment before the
    // root, single quotes, a line break between attributes, height before width.
    const struct {
        const char* file;
        const char* nameColumns;
        const char* text;
    } cases[] = {
        {"cm.svg", "CM       SVG ",
         "<?xml version=\"1.0\"?>\n<!-- a drawing -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10cm\" "
         "height=\"50mm\"><title>Logo</title></svg>\n"},
        {"px.svg", "PX       SVG ", "<svg xmlns=\"http://www.w3.org/2000/svg\"\n     height='64' width=\"128px\"/>\n"},
        {"points.svg", "POINTS   SVG ", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"72pt\" height=\"36pt\"/>\n"},
        {"view.svg", "VIEW     SVG ", "<svg viewBox=\"0 0 300 150\" xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"},
    };
    TempTree tree;
    for (const auto& c : cases) tree.file(c.file, std::string(c.text));
    // The upper-case pattern has to match lower-case names. The run comes before the PNGs are
    // rendered into the same tree.
    const RunResult r = runVxdir({"*.SVG"}, tree.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string png = tree.at(std::string(c.file) + ".png");
        ASSERT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + tree.at(c.file) + "'").c_str()), 0);
        const Identified id = identify(png);
        // The size is that of the rendered PNG, but its depth is ignored: a drawing has no colour
        // count, so both figures are 0.
        const std::string expected =
            expectedLine(tree, c.file, c.nameColumns, "SVG ", pictureInfo(id.width, id.height, 0, 0, ""));
        expectListed(r.out, c.nameColumns, expected);
    }
}

// Mac icons: the largest icon that icns2png lists, its colour bits less the alpha channel.
TEST(WebPicturesRealFiles, IcnsShowsItsLargestIcon) {
    REQUIRE_TOOLS("convert", "png2icns", "icns2png");
    TempTree tree;
    // Two sizes go into one file, the smaller named first, so an analyser that stopped at the
    // first icon could give the wrong size.
    const std::string make = "cd '" + tree.path() + "' && convert -size 48x48 gradient:red-blue -depth 8 small.png && "
                             "convert -size 128x128 gradient:green-white -depth 8 big.png && "
                             "png2icns apple.icns small.png big.png >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    tree.touch("apple.icns");
    const std::string listing = commandOutput("icns2png -l '" + tree.at("apple.icns") + "'");
    long side = 0, bits = 0;
    // Captures the width and the bits. Entries that do not end in the word icon, such as masks, do
    // not match, nor do type codes with capitals or signs.
    const std::regex icon("'[a-z0-9]{4}' (\\d+)x\\d+ (\\d+)-bit icon");
    // Size and bits are replaced together, so the bits belong to the largest icon; among equal
    // sizes the first one listed stays.
    for (std::sregex_iterator m(listing.begin(), listing.end(), icon), end; m != end; ++m)
        if (std::stol((*m)[1]) > side) side = std::stol((*m)[1]), bits = std::stol((*m)[2]);
    // Still 0 if no line matched, in which case the message shows what the tool printed.
    ASSERT_GT(side, 0) << listing;
    // An icon of 32 bits holds 24 bits of colour and 8 of alpha.
    const long colourBits = bits == 32 ? 24 : bits;
    // The same split as in colourInfo: 24 bits give 0 colours and a count of 16777216.
    const long colours = colourBits < 16 ? 1L << colourBits : 0, count = colourBits < 16 ? 0 : 1L << colourBits;
    // The pattern is the short name, so this also checks that a file called apple.icns is found by
    // it.
    const RunResult r = runVxdir({"AP8352~1.ICN"}, tree.path());
    const std::vector<std::string> lines = outputLines(r.out);
    // The single entry is expected as the fourth line, so the number of lines is checked before
    // indexing.
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[3], expectedLine(tree, "apple.icns", "AP8352~1 ICN ", "ICNS", pictureInfo(side, side, colours, count, "")));
}
