// PCX, BMP, ICO and TIFF files made on the spot by netpbm, ImageMagick and
// the libtiff tools, listed by the built program and checked against what
// the tools themselves report about the files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// Runs a shell command in dir; returns its standard output and error together.
std::string shell(const std::string& dir, const std::string& command) {
    return commandOutput("cd '" + dir + "' && (" + command + ") 2>&1");
}

// The first number after `label` in a tool's report; -1 when it is missing.
long fact(const std::string& report, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(report, m, std::regex(label + "\\s*(\\d+)"))) return -1;
    return std::stol(m[1]);
}

// The picture columns of a listed file, read from its line in the normal listing.
struct Listed {
    std::string tag;
    long width = -1, height = -1, colours = -1, colourCount = 0;
    long depth = 0;  // a depth of 31 bits and more, shown as "48-bit" in the count's place
    std::string compression;
};

Listed listed(const TempTree& tree, const std::string& name) {
    const RunResult r = runVxdir({name}, tree.path());
    Listed l;
    const std::string base = name.substr(0, name.find('.'));
    for (const std::string& line : outputLines(r.out)) {
        // name, extension, size, date and time take 39 columns; the tag and picture fields follow.
        if (line.compare(0, base.size() + 1, base + " ") != 0 || line.size() < 79) continue;
        const std::string info = line.substr(39);
        l.tag = info.substr(1, 4);
        l.width = std::stol(info.substr(5, 6));
        l.height = std::stol(info.substr(13, 4));
        l.colours = std::stol(info.substr(19, 4));
        const std::string count = info.substr(23, 10);
        if (count.ends_with("-bit")) l.depth = std::stol(count);
        else l.colourCount = count.find_first_not_of(' ') == std::string::npos ? 0 : std::stol(count);
        l.compression = info.substr(35, 3);
    }
    return l;
}

// Colour columns for a depth of n bits: 2^n colours up to 15 bits, else 0 and 2^n as the count.
long coloursOf(long bits) { return bits < 16 ? 1L << bits : 0; }
long countOf(long bits) { return bits < 16 ? 0 : 1L << bits; }

// A 32 × 32 picture of more than 256 colours, and the same cut to 256.
void makeGradients(const TempTree& tree) {
    shell(tree.path(), "pamgradient red green blue white 32 32 | pamtopnm > grad.ppm");
    shell(tree.path(), "pnmquant 256 grad.ppm > grad256.ppm");
}

}  // namespace

TEST(PicturesRealFiles, PcxFromNetpbm) {
    REQUIRE_TOOLS("pamgradient", "pnmquant", "ppmtopcx", "pcxtoppm");
    TempTree tree;
    makeGradients(tree);
    shell(tree.path(), "ppmtopcx -24bit grad.ppm > TRUE.PCX; ppmtopcx grad256.ppm > PALETTE.PCX");
    for (const char* name : {"TRUE.PCX", "PALETTE.PCX"}) {
        const std::string report = shell(tree.path(), std::string("pcxtoppm -verbose ") + name + " >/dev/null");
        const long bits = fact(report, "BitsPerPixel:") * fact(report, "Planes:");
        const Listed l = listed(tree, name);
        EXPECT_EQ(l.tag, "PCX" + std::to_string(fact(report, "Version:"))) << name;
        EXPECT_EQ(l.width, fact(report, "Xmax:") - fact(report, "Xmin:") + 1) << name;
        EXPECT_EQ(l.height, fact(report, "Ymax:") - fact(report, "Ymin:") + 1) << name;
        EXPECT_EQ(l.colours, coloursOf(bits)) << name;
        EXPECT_EQ(l.colourCount, countOf(bits)) << name;
        EXPECT_EQ(l.compression, "RLE") << name;  // ppmtopcx always run-length encodes
    }
    EXPECT_EQ(listed(tree, "TRUE.PCX").colourCount, 16777216);
}

TEST(PicturesRealFiles, WindowsAndOs2BitmapsFromNetpbm) {
    REQUIRE_TOOLS("pamgradient", "pnmquant", "ppmpat", "ppmtobmp", "bmptopnm");
    TempTree tree;
    makeGradients(tree);
    shell(tree.path(), "ppmpat -g2 45 29 > few.ppm");
    shell(tree.path(), "ppmtobmp -windows grad.ppm > WIN24.BMP; ppmtobmp -windows grad256.ppm > WIN8.BMP;"
                       "ppmtobmp -os2 few.ppm > OS2.BMP; ppmtobmp -os2 grad.ppm > OS224.BMP");
    const struct {
        const char* name;
        const char* tag;
        const char* bmpClass;
    } files[] = {
        {"WIN24.BMP", "BMPW", "Windows"}, {"WIN8.BMP", "BMPW", "Windows"},
        {"OS2.BMP", "BMPO", "OS/2"},      {"OS224.BMP", "BMPO", "OS/2"},
    };
    for (const auto& f : files) {
        const std::string report = shell(tree.path(), std::string("bmptopnm -verbose ") + f.name + " >/dev/null");
        ASSERT_NE(report.find(std::string("Class of BMP: ") + f.bmpClass), std::string::npos) << report;
        const long bits = fact(report, "Bits per pixel in raster:");
        const Listed l = listed(tree, f.name);
        EXPECT_EQ(l.tag, f.tag) << f.name;
        EXPECT_EQ(l.width, fact(report, "Width:")) << f.name;
        EXPECT_EQ(l.height, fact(report, "Height:")) << f.name;
        EXPECT_EQ(l.colours, coloursOf(bits)) << f.name;
        EXPECT_EQ(l.colourCount, countOf(bits)) << f.name;
        EXPECT_EQ(l.compression, "   ") << f.name;
    }
}

TEST(PicturesRealFiles, WindowsIcons) {
    REQUIRE_TOOLS("pamgradient", "pnmquant", "pamscale", "ppmpat", "ppmtowinicon", "winicontopam");
    TempTree tree;
    makeGradients(tree);
    shell(tree.path(), "ppmpat -g2 32 32 > few.ppm");
    // 16 colours are written in the directory entry; 256 are written there as 0 and come from the bit count.
    shell(tree.path(), "ppmtowinicon few.ppm > FEW.ICO; ppmtowinicon grad256.ppm > MANY.ICO");
    for (const char* name : {"FEW.ICO", "MANY.ICO"}) {
        const std::string report = shell(tree.path(), std::string("winicontopam -verbose ") + name + " >/dev/null");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(report, m, std::regex("image +0: BMP +(\\d+) x +(\\d+) x +(\\d+)"))) << report;
        const Listed l = listed(tree, name);
        EXPECT_EQ(l.tag, "ICOW") << name;
        EXPECT_EQ(l.width, std::stol(m[1])) << name;
        EXPECT_EQ(l.height, std::stol(m[2])) << name;
        EXPECT_EQ(l.colours, coloursOf(std::stol(m[3]))) << name;
        EXPECT_EQ(l.colourCount, 0) << name;
    }

    REQUIRE_TOOLS("convert", "identify");
    shell(tree.path(), "convert grad.ppm TRUE.ICO");
    const std::string size = shell(tree.path(), "identify -format '%w %h' TRUE.ICO");
    const Listed l = listed(tree, "TRUE.ICO");
    EXPECT_EQ(l.tag, "ICOW");
    EXPECT_EQ(std::to_string(l.width) + " " + std::to_string(l.height), size);
    // A 32-bit icon shows its depth, as a 32-bit bitmap does.
    EXPECT_EQ(l.colours, 0);
    EXPECT_EQ(l.colourCount, 0);
    EXPECT_EQ(l.depth, 32);
}

TEST(PicturesRealFiles, BitFieldAndTopDownBitmapsFromImageMagick) {
    REQUIRE_TOOLS("convert", "identify");
    TempTree tree;
    shell(tree.path(), "convert -size 40x30 gradient:red-blue -define bmp:subtype=RGB565 B565.BMP;"
                       "convert -size 41x29 gradient:red-blue -alpha set -define bmp:format=bmp4 B32.BMP;"
                       "convert -size 42x28 gradient:red-blue -type TrueColor -define bmp:format=bmp3 B24.BMP");
    // No common tool writes a top-down bitmap; the same picture with its height negated is one.
    std::string bytes = commandOutput("cat '" + tree.at("B24.BMP") + "'");
    const long height = static_cast<unsigned char>(bytes[22]) | static_cast<unsigned char>(bytes[23]) << 8;
    const uint32_t negated = 0u - static_cast<uint32_t>(height);
    for (int k = 0; k < 4; ++k) bytes[22 + k] = static_cast<char>(negated >> (8 * k));
    tree.file("TOPDOWN.BMP", bytes);
    const struct {
        const char* name;
        const char* tag;
        long bits;
    } files[] = {{"B565.BMP", "BMP2", 16}, {"B32.BMP", "BMP2", 32}, {"B24.BMP", "BMPW", 24}, {"TOPDOWN.BMP", "BMPW", 24}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string report = shell(tree.path(), std::string("identify -format '%w %h %[compression] %z:%[channels]' ") + f.name);
        const Listed l = listed(tree, f.name);
        EXPECT_EQ(l.tag, f.tag);
        EXPECT_EQ(std::to_string(l.width) + " " + std::to_string(l.height), report.substr(0, report.find(' ', report.find(' ') + 1)));
        EXPECT_EQ(l.colours, coloursOf(f.bits));
        EXPECT_EQ(l.colourCount, f.bits < 32 ? countOf(f.bits) : 0);
        EXPECT_EQ(l.depth, f.bits < 32 ? 0 : f.bits);
        // Bit fields (compression 3) are uncompressed pixels.
        EXPECT_EQ(l.compression, "   ") << report;
    }
}

// Whether the icon's first image, the one the listing shows, is a whole PNG
// file: the directory's first entry gives the image's offset, and a PNG image
// starts with the PNG signature where a bitmap image starts with its header.
bool firstIconImageIsPng(const TempTree& tree, const std::string& name) {
    const std::string bytes = commandOutput("cat '" + tree.at(name) + "'");
    constexpr size_t firstEntryOffset = 6 + 12;  // the directory header, then the entry's offset field
    if (bytes.size() < firstEntryOffset + 4) return false;
    uint32_t offset = 0;
    for (int k = 3; k >= 0; --k) offset = offset << 8 | static_cast<unsigned char>(bytes[firstEntryOffset + k]);
    return offset < bytes.size() && bytes.compare(offset, 4, "\x89PNG") == 0;
}

TEST(PicturesRealFiles, TrueColourAndPngCompressedIcons) {
    REQUIRE_TOOLS("convert", "identify", "icotool");
    TempTree tree;
    // A 24-bit bitmap icon; icons that ImageMagick writes, whose 256-pixel
    // image is a PNG or a bitmap depending on its version; and an icon whose
    // image icotool stores as a raw PNG file (-r) whatever its version.
    shell(tree.path(), "convert -size 32x32 gradient:red-blue -alpha off PNG24:small.png && "
                       "icotool -c -b 24 -o TRUE24.ICO small.png;"
                       "convert -size 256x256 gradient:red-blue -define icon:auto-resize=256,48 PALETTE.ICO;"
                       "convert -size 256x256 plasma:fractal -alpha set -define icon:auto-resize=256 RGBA.ICO;"
                       "convert -size 256x256 plasma:fractal -alpha set PNG32:big.png && "
                       "icotool -c -r big.png -o RAWPNG.ICO");
    ASSERT_TRUE(firstIconImageIsPng(tree, "RAWPNG.ICO"));
    for (const char* name : {"TRUE24.ICO", "PALETTE.ICO", "RGBA.ICO", "RAWPNG.ICO"}) {
        SCOPED_TRACE(name);
        const std::string listing = shell(tree.path(), std::string("icotool -l ") + name);
        const long bits = fact(listing, "--bit-depth=");
        const std::string size = shell(tree.path(), std::string("identify -format '%w %h\\n' ") + name);
        const Listed l = listed(tree, name);
        EXPECT_EQ(l.tag, "ICOW");
        EXPECT_EQ(std::to_string(l.width) + " " + std::to_string(l.height), size.substr(0, size.find('\n')));
        EXPECT_EQ(l.colours, coloursOf(bits)) << listing;
        EXPECT_EQ(l.colourCount, bits < 32 ? countOf(bits) : 0) << listing;
        EXPECT_EQ(l.depth, bits < 32 ? 0 : bits) << listing;
        EXPECT_EQ(l.compression, firstIconImageIsPng(tree, name) ? "LZ7" : "   ");
    }
}

TEST(PicturesRealFiles, TiffInBothByteOrdersAndSeveralCompressions) {
    REQUIRE_TOOLS("pamgradient", "pnmtotiff", "pbmmake", "tiffcp", "tiffinfo", "tiffdump");
    TempTree tree;
    shell(tree.path(), "pamgradient red green blue white 48 40 | pamtopnm | pnmtotiff > rgb.tif");
    shell(tree.path(), "pbmmake -g 40 30 | pnmtotiff > bw.tif");
    const struct {
        const char* source;
        const char* order;        // tiffcp's byte-order option
        const char* compression;  // tiffcp's -c
        const char* scheme;       // tiffinfo's name for it
        const char* shown;        // the listing's compression column
    } files[] = {
        {"rgb.tif", "-L", "none", "None", "   "},
        {"rgb.tif", "-B", "none", "None", "   "},
        {"rgb.tif", "-L", "lzw", "LZW", "LZW"},
        {"rgb.tif", "-B", "lzw", "LZW", "LZW"},
        {"rgb.tif", "-L", "packbits", "PackBits", "BRL"},
        {"rgb.tif", "-B", "packbits", "PackBits", "BRL"},
        {"rgb.tif", "-L", "zip", "AdobeDeflate", "LZ7"},
        {"rgb.tif", "-B", "jpeg", "JPEG", "DCT"},
        {"bw.tif", "-B", "g3", "CCITT Group 3", "Fx3"},
        {"bw.tif", "-L", "g4", "CCITT Group 4", "Fx4"},
    };
    int n = 0;
    for (const auto& f : files) {
        const std::string name = "T" + std::to_string(++n) + ".TIF";
        shell(tree.path(), std::string("tiffcp ") + f.order + " -c " + f.compression + " " + f.source + " " + name);
        const std::string info = shell(tree.path(), "tiffinfo " + name);
        const std::string dump = shell(tree.path(), "tiffdump " + name);
        ASSERT_NE(info.find(std::string("Compression Scheme: ") + f.scheme), std::string::npos) << info;
        const bool bigEndian = dump.find("<big-endian>") != std::string::npos;
        ASSERT_EQ(bigEndian, std::string(f.order) == "-B") << dump;
        const long samples = fact(info, "Samples/Pixel:");
        const long bits = fact(info, "Bits/Sample:") * (samples < 1 ? 1 : samples);
        const Listed l = listed(tree, name);
        const std::string what = name + " " + f.order + " " + f.compression;
        EXPECT_EQ(l.tag, bigEndian ? "TIFM" : "TIFF") << what;
        EXPECT_EQ(l.width, fact(info, "Image Width:")) << what;
        EXPECT_EQ(l.height, fact(info, "Image Length:")) << what;
        EXPECT_EQ(l.colours, coloursOf(bits)) << what;
        EXPECT_EQ(l.colourCount, countOf(bits)) << what;
        EXPECT_EQ(l.compression, f.shown) << what;
    }
}
