// Today's pictures: WebP, Photoshop, netpbm, SGI, Windows metafiles, SVG,
// HEIF and AVIF, JPEG 2000, DirectDraw surfaces, Mac icons and GIMP images.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/frame/analysers.h"
#include "analysis/frame/context.h"
#include "analysis/containers/iso_bmff.h"

namespace {

constexpr uint32_t trueColourBits = 24;
void setSize(FileEntry& e, uint64_t width, uint64_t height) {
    e.width = clampedSize(width);
    e.height = clampedSize(height);
}

// --- WebP ------------------------------------------------------------------------------

constexpr size_t webpChunk = 12;      // the first chunk after "RIFF", size, "WEBP"
constexpr size_t webpChunkData = 20;
constexpr size_t vp8StartCode = 23;   // after the 3-byte frame tag
constexpr size_t vp8Width = 26;
constexpr size_t vp8Height = 28;
constexpr uint8_t vp8lSignature = 0x2F;
constexpr size_t vp8xFlags = 20;
constexpr size_t vp8xWidth = 24;      // canvas size less one, 24 bits each
constexpr size_t vp8xHeight = 27;
constexpr uint8_t vp8xAlpha = 0x10;
constexpr uint8_t vp8xAnimation = 0x02;
constexpr size_t anmfFrameData = 16;  // an animation frame's position, size and timing
constexpr int maxWebpChunks = 32;

// The compression of the first image chunk ("VP8 " lossy, "VP8L" lossless)
// after the extended header, looking inside the first animation frame.
std::string_view webpCoding(AnalysisContext& ctx) {
    uint64_t pos = webpChunk;
    const uint64_t size = ctx.fileSize();
    for (int k = 0; k < maxWebpChunks && pos < size && size - pos >= 8; ++k) {
        if (loadBuffer(ctx, pos, 8 + anmfFrameData + 4) < 8) break;
        if (ctx.matchesText(0, "VP8 ")) return "VP8";
        if (ctx.matchesText(0, "VP8L")) return "VPL";
        if (ctx.matchesText(0, "ANMF")) {
            pos += 8 + anmfFrameData;  // the frame's own chunks follow its header
            continue;
        }
        const uint32_t length = ctx.dwordAt(4);
        pos += 8 + static_cast<uint64_t>(length) + (length & 1);  // chunks are padded to even sizes
    }
    return "";
}

// --- Photoshop -------------------------------------------------------------------------

constexpr size_t psdVersion = 4;
constexpr size_t psdHeight = 14;
constexpr size_t psdWidth = 18;
constexpr size_t psdDepth = 22;
constexpr size_t psdMode = 24;
constexpr uint64_t psdHeaderLength = 26;
enum PsdMode : uint16_t { psdBitmap = 0, psdGrey = 1, psdIndexed = 2, psdRgb = 3, psdCmyk = 4, psdMultichannel = 7,
                          psdDuotone = 8, psdLab = 9 };

// --- netpbm ----------------------------------------------------------------------------

// The whitespace-separated numbers of a netpbm header, "#" comments skipped.
struct NetpbmHeader {
    const AnalysisContext& ctx;
    size_t pos;
    size_t end;

    bool blank(uint8_t c) const { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
    void skipBlanks() {
        while (pos < end) {
            const uint8_t c = ctx.byteAt(pos);
            if (c == '#') {
                while (pos < end && ctx.byteAt(pos) != '\n') ++pos;
            } else if (blank(c)) {
                ++pos;
            } else {
                return;
            }
        }
    }
    std::string word() {
        skipBlanks();
        std::string w;
        while (pos < end && !blank(ctx.byteAt(pos)) && w.size() < 32) w.push_back(static_cast<char>(ctx.byteAt(pos++)));
        return w;
    }
    bool number(uint64_t& v) {
        const std::string w = word();
        if (w.empty() || w.size() > 10) return false;
        v = 0;
        for (char c : w) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        return true;
    }
};

// Colours of `channels` samples of maxval + 1 levels each: the exact count
// where it fits, else none.
void setNetpbmColours(FileEntry& e, uint64_t maxval, unsigned channels) {
    uint64_t count = 1;
    for (unsigned k = 0; k < channels && count <= INT32_MAX; ++k) count *= maxval + 1;
    if (count < 0x10000) e.colours = static_cast<uint16_t>(count);
    else if (count <= INT32_MAX) e.colourCount = static_cast<int32_t>(count);
}

// --- SGI --------------------------------------------------------------------------------

constexpr uint16_t sgiMagic = 474;
constexpr size_t sgiStorage = 2;
constexpr size_t sgiBytesPerChannel = 3;
constexpr size_t sgiWidth = 6;
constexpr size_t sgiHeight = 8;
constexpr size_t sgiChannels = 10;

// --- Windows metafiles -----------------------------------------------------------------

constexpr uint32_t placeableMagic = 0x9AC6CDD7;
constexpr size_t placeableLeft = 6;   // the bounding box: left, top, right, bottom
constexpr size_t placeableInch = 14;  // logical units per inch
constexpr double screenDpi = 96;
constexpr size_t emfSignature = 40;
constexpr size_t emfBounds = 8;       // inclusive device-pixel bounds: left, top, right, bottom

int16_t signedWord(const AnalysisContext& ctx, size_t at) { return static_cast<int16_t>(ctx.wordAt(at)); }
int32_t signedDword(const AnalysisContext& ctx, size_t at) { return static_cast<int32_t>(ctx.dwordAt(at)); }

// --- SVG --------------------------------------------------------------------------------

struct CssUnit {
    std::string_view name;
    double pixels;
};
// CSS units at 96 pixels to the inch.
constexpr CssUnit cssUnits[] = {{"px", 1}, {"pt", 96.0 / 72}, {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54}, {"in", 96}, {"", 1}};

// A length attribute in pixels; false for a relative one (percent, em) or none.
bool svgLength(const std::string& value, double& pixels) {
    size_t k = 0;
    double v = 0, scale = 0;
    bool digits = false;
    while (k < value.size() && value[k] == ' ') ++k;
    for (; k < value.size() && ((value[k] >= '0' && value[k] <= '9') || value[k] == '.'); ++k) {
        if (value[k] == '.') {
            if (scale) return false;
            scale = 1;
            continue;
        }
        digits = true;
        if (scale) scale /= 10, v += (value[k] - '0') * scale;
        else v = v * 10 + (value[k] - '0');
    }
    if (!digits) return false;
    std::string_view unit = std::string_view(value).substr(k);
    while (!unit.empty() && unit.back() == ' ') unit.remove_suffix(1);
    for (const CssUnit& u : cssUnits)
        if (unit == u.name) {
            pixels = v * u.pixels;
            return true;
        }
    return false;
}

// The value of attribute `name` in the tag text, "" when it is missing.
std::string attribute(const std::string& tag, std::string_view name) {
    for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
        const bool startsWord = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\n' || tag[at - 1] == '\t' || tag[at - 1] == '\r');
        size_t k = at + name.size();
        while (k < tag.size() && tag[k] == ' ') ++k;
        if (!startsWord || k >= tag.size() || tag[k] != '=') continue;
        ++k;
        while (k < tag.size() && tag[k] == ' ') ++k;
        if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\'')) return {};
        const size_t close = tag.find(tag[k], k + 1);
        return close == std::string::npos ? std::string() : tag.substr(k + 1, close - k - 1);
    }
    return {};
}

// Rounded pixels; a negative length (or none at all) is 0, one past the
// 16-bit fields as wide as they go, before any conversion can overflow.
uint64_t roundedPixels(double v) { return !(v > 0) ? 0 : v >= UINT16_MAX ? UINT16_MAX : static_cast<uint64_t>(v + 0.5); }

// --- HEIF and AVIF ------------------------------------------------------------------------

struct HeifBrand {
    std::string_view brand;
    std::string_view tag;
    std::string_view coding;
};
constexpr HeifBrand heifBrands[] = {
    {"heic", "HEIC", "HEV"}, {"heix", "HEIC", "HEV"}, {"heim", "HEIC", "HEV"}, {"heis", "HEIC", "HEV"},
    {"avif", "AVIF", "AV1"}, {"avis", "AVIF", "AV1"}, {"mif1", "HEIF", ""},    {"msf1", "HEIF", ""},
};
constexpr size_t ftypMajorBrand = 8;
constexpr size_t ftypCompatible = 16;
constexpr int maxProperties = 64;
constexpr size_t ispeWidth = 4;   // after version and flags
constexpr size_t ispeHeight = 8;
constexpr size_t pixiChannels = 4;

// The brand that names the file: the major brand, else the first compatible one we know.
const HeifBrand* heifBrandOf(const AnalysisContext& ctx) {
    const uint32_t ftypSize = ctx.bigEndianDwordAt(0);
    for (const HeifBrand& b : heifBrands)
        if (ctx.matchesText(ftypMajorBrand, b.brand)) return &b;
    for (size_t at = ftypCompatible; at + 4 <= ftypSize && at + 4 <= headerReadSize; at += 4)
        for (const HeifBrand& b : heifBrands)
            if (ctx.matchesText(at, b.brand)) return &b;
    return nullptr;
}

// The property numbers (from 1) that ipma associates with the item.
std::vector<uint16_t> itemProperties(AnalysisContext& ctx, const Box& ipma, uint32_t item) {
    std::vector<uint16_t> found;
    const size_t end = loadBuffer(ctx, ipma.body, static_cast<size_t>(ipma.end - ipma.body));
    const uint8_t version = ctx.byteAt(0);
    const bool wideIndex = ctx.byteAt(3) & 1;
    const uint32_t entries = ctx.bigEndianDwordAt(4);
    size_t p = 8;
    for (uint32_t k = 0; k < entries && p < end; ++k) {
        const uint32_t id = version < 1 ? ctx.bigEndianWordAt(p) : ctx.bigEndianDwordAt(p);
        p += version < 1 ? 2 : 4;
        const uint8_t count = ctx.byteAt(p++);
        for (uint8_t a = 0; a < count && p < end; ++a) {
            const uint16_t index = wideIndex ? ctx.bigEndianWordAt(p) & 0x7FFF : ctx.byteAt(p) & 0x7F;
            p += wideIndex ? 2 : 1;
            if (id == item) found.push_back(index);
        }
        if (id == item) break;
    }
    return found;
}

// --- JPEG 2000 ------------------------------------------------------------------------------

constexpr uint8_t jp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t j2kStart[] = {0xFF, 0x4F, 0xFF, 0x51};  // start of codestream, then the size marker
constexpr size_t sizXsiz = 8, sizYsiz = 12, sizXOsiz = 16, sizYOsiz = 20, sizComponents = 40, sizFirstDepth = 42;
constexpr size_t ihdrHeight = 0, ihdrWidth = 4, ihdrComponents = 8, ihdrDepth = 10;

// Colours of n components of `depthByte` (bits less one, high bit for signed samples).
void setComponentColours(AnalysisContext& ctx, uint32_t components, uint8_t depthByte) {
    const uint32_t bits = (depthByte & 0x7F) + 1u;
    ctx.setColoursFromBits(bits * (components >= 3 ? 3 : 1));
    if (components < 3) setImageMark(ctx.entry, "GS");
}

// --- DirectDraw surface ----------------------------------------------------------------------

constexpr size_t ddsHeight = 12;
constexpr size_t ddsWidth = 16;
constexpr size_t ddsPixelFlags = 80;
constexpr size_t ddsFourCc = 84;
constexpr size_t ddsRgbBits = 88;
constexpr uint32_t ddsHasFourCc = 0x4;
constexpr uint32_t ddsLuminance = 0x20000;

struct FourCcName {
    std::string_view fourCc;
    std::string_view name;
};
constexpr FourCcName ddsCodings[] = {
    {"DXT1", "DX1"}, {"DXT2", "DX2"}, {"DXT3", "DX3"}, {"DXT4", "DX4"}, {"DXT5", "DX5"}, {"DX10", "D10"},
    {"ATI1", "AT1"}, {"ATI2", "AT2"}, {"BC4U", "BC4"}, {"BC4S", "BC4"}, {"BC5U", "BC5"}, {"BC5S", "BC5"},
};

// --- Mac icons -------------------------------------------------------------------------------

struct IcnsType {
    std::string_view type;
    uint16_t size;
    uint8_t bits;
};
// Icon element types: side in pixels and colour bits (masks are not icons).
constexpr IcnsType icnsTypes[] = {
    {"ICON", 32, 1},  {"ICN#", 32, 1},  {"icm#", 16, 1},  {"ics#", 16, 1},  {"icl4", 32, 4},  {"icl8", 32, 8},
    {"ics4", 16, 4},  {"ics8", 16, 8},  {"is32", 16, 24}, {"il32", 32, 24}, {"ih32", 48, 24}, {"it32", 128, 24},
    {"icp4", 16, 24}, {"icp5", 32, 24}, {"icp6", 64, 24}, {"ic07", 128, 24}, {"ic08", 256, 24}, {"ic09", 512, 24},
    {"ic10", 1024, 24}, {"ic11", 32, 24}, {"ic12", 64, 24}, {"ic13", 256, 24}, {"ic14", 512, 24}, {"ic04", 16, 24},
    {"ic05", 32, 24},
};
constexpr int maxIcnsElements = 64;

// --- GIMP ------------------------------------------------------------------------------------

constexpr size_t xcfVersion = 9;   // "file" or "v" and three digits, after "gimp xcf "
constexpr size_t xcfWidth = 14;
constexpr size_t xcfHeight = 18;
constexpr size_t xcfBaseType = 22;
constexpr size_t xcfPrecision = 26;  // from version 4 on
constexpr uint32_t propEnd = 0, propColourMap = 1, propCompression = 17;
constexpr int maxXcfProperties = 64;
enum XcfBase : uint32_t { xcfRgb = 0, xcfGrey = 1, xcfIndexed = 2 };

}  // namespace

void analyseWebp(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "RIFF") || !ctx.matchesText(8, "WEBP")) return;
    FileEntry& e = ctx.entry;
    std::string_view coding;
    bool alpha = false, animated = false;
    uint64_t width = 0, height = 0;
    if (ctx.matchesText(webpChunk, "VP8 ")) {
        if (ctx.byteAt(vp8StartCode) != 0x9D || ctx.byteAt(vp8StartCode + 1) != 0x01 || ctx.byteAt(vp8StartCode + 2) != 0x2A)
            return;
        coding = "VP8";
        width = ctx.wordAt(vp8Width) & 0x3FFF;  // the top two bits scale the picture
        height = ctx.wordAt(vp8Height) & 0x3FFF;
    } else if (ctx.matchesText(webpChunk, "VP8L")) {
        if (ctx.byteAt(webpChunkData) != vp8lSignature) return;
        // 14 bits of width less one, 14 of height less one, then the alpha bit.
        const uint32_t bits = ctx.dwordAt(webpChunkData + 1);
        coding = "VPL";
        width = (bits & 0x3FFF) + 1;
        height = (bits >> 14 & 0x3FFF) + 1;
        alpha = bits >> 28 & 1;
    } else if (ctx.matchesText(webpChunk, "VP8X")) {
        alpha = ctx.byteAt(vp8xFlags) & vp8xAlpha;
        animated = ctx.byteAt(vp8xFlags) & vp8xAnimation;
        width = ctx.readLE24(vp8xWidth) + 1u;
        height = ctx.readLE24(vp8xHeight) + 1u;
        coding = webpCoding(ctx);
    } else {
        return;
    }
    startMediaPicture(ctx, kindPicture, animated ? "WEBA" : "WEBP");
    setSize(e, width, height);
    ctx.setColoursFromBits(trueColourBits);
    setCompression(e, coding);
    if (alpha) setImageMark(e, "AL");
}

void analysePhotoshop(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "8BPS")) return;
    const uint16_t version = ctx.bigEndianWordAt(psdVersion);
    if (version != 1 && version != 2) return;
    FileEntry& e = ctx.entry;
    const bool large = version == 2;
    startMediaPicture(ctx, kindPicture, large ? "PSB " : "PSD ");
    setSize(e, ctx.bigEndianDwordAt(psdWidth), ctx.bigEndianDwordAt(psdHeight));
    const uint32_t depth = ctx.bigEndianWordAt(psdDepth);
    switch (ctx.bigEndianWordAt(psdMode)) {
    case psdBitmap: e.colours = 2; break;
    case psdGrey:
    case psdDuotone:
        ctx.setColoursFromBits(depth);
        setImageMark(e, "GS");
        break;
    case psdIndexed:
        e.colours = 256;
        e.colourCount = 1 << trueColourBits;  // the palette's colour space, as for palette PNGs
        break;
    case psdCmyk: ctx.setColoursFromBits(4 * depth); break;
    case psdRgb:
    case psdLab:
    case psdMultichannel: ctx.setColoursFromBits(3 * depth); break;
    default: break;
    }
    // Past the colour-mode data, the resources and the layers (a 64-bit length
    // in large documents) the merged image starts with its compression word.
    uint64_t pos = psdHeaderLength;
    for (int section = 0; section < 3; ++section) {
        const bool wide = large && section == 2;
        if (loadBuffer(ctx, pos, 8) < (wide ? 8u : 4u)) return;
        const uint64_t length = wide ? static_cast<uint64_t>(ctx.bigEndianDwordAt(0)) << 32 | ctx.bigEndianDwordAt(4)
                                     : ctx.bigEndianDwordAt(0);
        if (length > ctx.fileSize() - pos) return;
        pos += (wide ? 8 : 4) + length;
    }
    if (loadBuffer(ctx, pos, 2) < 2) return;
    static constexpr std::string_view codings[] = {"   ", "RLE", "ZIP", "ZIP"};
    const uint16_t coding = ctx.bigEndianWordAt(0);
    if (coding < 4) setCompression(e, codings[coding]);
}

void analyseNetpbm(AnalysisContext& ctx) {
    const uint8_t digit = ctx.byteAt(1);
    if (ctx.byteAt(0) != 'P' || digit < '1' || digit > '7') return;
    const uint8_t after = ctx.byteAt(2);
    if (after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '#') return;
    const size_t got = loadBuffer(ctx, 0, mediaWindow);
    NetpbmHeader h{ctx, 2, got};
    static constexpr std::string_view tags[] = {"PBM1", "PGM2", "PPM3", "PBM4", "PGM5", "PPM6", "PAM7"};
    const std::string_view tag = tags[digit - '1'];
    uint64_t width = 0, height = 0, maxval = 1, depth = 0;
    std::string tuple;
    if (tag == "PAM7") {
        // Lines of a keyword and its value, up to ENDHDR.
        for (int k = 0; k < 16; ++k) {
            const std::string key = h.word();
            if (key.empty() || key == "ENDHDR") break;
            if (key == "TUPLTYPE") tuple = h.word();
            else if (key == "WIDTH" && !h.number(width)) return;
            else if (key == "HEIGHT" && !h.number(height)) return;
            else if (key == "DEPTH" && !h.number(depth)) return;
            else if (key == "MAXVAL" && !h.number(maxval)) return;
        }
    } else {
        if (!h.number(width) || !h.number(height)) return;
        if (tag[1] != 'B' && !h.number(maxval)) return;
    }
    if (maxval == 0 || maxval > 0xFFFF) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, tag);
    setSize(e, width, height);
    const bool alpha = tuple.size() > 6 && tuple.compare(tuple.size() - 6, 6, "_ALPHA") == 0;
    unsigned channels = tag[1] == 'P' ? 3 : 1;  // PPM: red, green, blue
    if (tag == "PAM7") {
        const uint64_t colourDepth = alpha && depth > 0 ? depth - 1 : depth;
        channels = static_cast<unsigned>(colourDepth > 3 ? 3 : colourDepth);
    }
    if (tag[1] == 'G' || tuple.rfind("GRAYSCALE", 0) == 0) setImageMark(e, "GS");
    setNetpbmColours(e, maxval, channels);
}

void analyseSgi(AnalysisContext& ctx) {
    const uint8_t bytes = ctx.byteAt(sgiBytesPerChannel);
    if (ctx.bigEndianWordAt(0) != sgiMagic || ctx.byteAt(sgiStorage) > 1 || (bytes != 1 && bytes != 2)) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "SGI ");
    setSize(e, ctx.bigEndianWordAt(sgiWidth), ctx.bigEndianWordAt(sgiHeight));
    const uint16_t channels = ctx.bigEndianWordAt(sgiChannels);
    ctx.setColoursFromBits(8u * bytes * (channels >= 3 ? 3 : 1));
    if (channels < 3) setImageMark(e, "GS");
    if (ctx.byteAt(sgiStorage) == 1) setCompression(e, "RLE");
}

void analyseMetafile(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    if (ctx.dwordAt(0) == placeableMagic) {
        startMediaPicture(ctx, kindPicture, "WMF ");
        const double inch = ctx.wordAt(placeableInch);
        if (inch <= 0) return;
        const double w = signedWord(ctx, placeableLeft + 4) - signedWord(ctx, placeableLeft);
        const double h = signedWord(ctx, placeableLeft + 6) - signedWord(ctx, placeableLeft + 2);
        setSize(e, roundedPixels(w * screenDpi / inch), roundedPixels(h * screenDpi / inch));
    } else if (ctx.dwordAt(0) == 1 && ctx.matchesText(emfSignature, " EMF")) {
        startMediaPicture(ctx, kindPicture, "EMF ");
        const int64_t w = static_cast<int64_t>(signedDword(ctx, emfBounds + 8)) - signedDword(ctx, emfBounds) + 1;
        const int64_t h = static_cast<int64_t>(signedDword(ctx, emfBounds + 12)) - signedDword(ctx, emfBounds + 4) + 1;
        setSize(e, w > 0 ? static_cast<uint64_t>(w) : 0, h > 0 ? static_cast<uint64_t>(h) : 0);
    } else if ((ctx.wordAt(0) == 1 || ctx.wordAt(0) == 2) && ctx.wordAt(2) == 9 &&
               (ctx.wordAt(4) == 0x0300 || ctx.wordAt(4) == 0x0100)) {
        // A metafile without the placeable header states no size.
        startMediaPicture(ctx, kindPicture, "WMF ");
    }
}

void analyseSvg(AnalysisContext& ctx) {
    const size_t got = loadBuffer(ctx, 0, mediaWindow);
    const std::string text = ctx.bytesAt(0, got);
    size_t at = text.find("<svg");
    while (at != std::string::npos && at + 4 < text.size() && text[at + 4] != ' ' && text[at + 4] != '\n' &&
           text[at + 4] != '\r' && text[at + 4] != '\t' && text[at + 4] != '>')
        at = text.find("<svg", at + 1);
    if (at == std::string::npos || at + 4 >= text.size()) return;
    const size_t close = text.find('>', at);
    const std::string tag = text.substr(at, close == std::string::npos ? std::string::npos : close - at);
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "SVG ");
    double w = 0, h = 0;
    const bool sized = svgLength(attribute(tag, "width"), w) && svgLength(attribute(tag, "height"), h);
    if (!sized) {
        // Without absolute sizes the view box gives the picture's own units.
        const std::string box = attribute(tag, "viewBox");
        double vals[4] = {};
        size_t k = 0;
        for (int n = 0; n < 4; ++n) {
            while (k < box.size() && (box[k] == ' ' || box[k] == ',')) ++k;
            const size_t startNumber = k;
            while (k < box.size() && box[k] != ' ' && box[k] != ',') ++k;
            if (!svgLength(box.substr(startNumber, k - startNumber), vals[n])) return;
        }
        w = vals[2];
        h = vals[3];
    }
    setSize(e, roundedPixels(w), roundedPixels(h));
}

void analyseHeif(AnalysisContext& ctx) {
    if (!ctx.matchesText(4, "ftyp")) return;
    const HeifBrand* brand = heifBrandOf(ctx);
    if (!brand) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, brand->tag);
    setCompression(e, brand->coding);
    Box meta, pitm, ipco, ipma;
    const uint64_t size = ctx.fileSize();
    if (!findBoxPath(ctx, 0, size, "meta", meta) || !findBox(ctx, meta.body, meta.end, "pitm", pitm) ||
        !findBoxPath(ctx, meta.body, meta.end, "iprp/ipco", ipco) ||
        !findBoxPath(ctx, meta.body, meta.end, "iprp/ipma", ipma))
        return;
    if (loadBuffer(ctx, pitm.body, 8) < 6) return;
    const uint32_t primary = ctx.byteAt(0) == 0 ? ctx.bigEndianWordAt(4) : ctx.bigEndianDwordAt(4);
    const std::vector<uint16_t> wanted = itemProperties(ctx, ipma, primary);
    // Properties are numbered from 1 in the order of ipco's children.
    Box prop;
    uint64_t pos = ipco.body;
    for (uint16_t number = 1; number <= maxProperties && boxAt(ctx, pos, ipco.end, prop); ++number, pos = prop.end) {
        if (prop.is("hvcC") && brand->coding.empty()) setCompression(e, "HEV");
        if (prop.is("av1C") && brand->coding.empty()) setCompression(e, "AV1");
        bool associated = false;
        for (uint16_t w : wanted) associated = associated || w == number;
        if (!associated) continue;
        if (prop.is("ispe") && loadBuffer(ctx, prop.body, 12) == 12) {
            setSize(e, ctx.bigEndianDwordAt(ispeWidth), ctx.bigEndianDwordAt(ispeHeight));
        } else if (prop.is("pixi") && loadBuffer(ctx, prop.body, 8) > pixiChannels) {
            const uint8_t channels = ctx.byteAt(pixiChannels);
            ctx.setColoursFromBits(ctx.byteAt(pixiChannels + 1) * (channels >= 3 ? 3u : 1u));
            if (channels < 3) setImageMark(e, "GS");
        }
    }
}

void analyseJpeg2000(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    if (ctx.bytesEqual(0, j2kStart, sizeof j2kStart - 1)) {
        startMediaPicture(ctx, kindPicture, "J2K ");
        const uint32_t xs = ctx.bigEndianDwordAt(sizXsiz), ys = ctx.bigEndianDwordAt(sizYsiz);
        const uint32_t xo = ctx.bigEndianDwordAt(sizXOsiz), yo = ctx.bigEndianDwordAt(sizYOsiz);
        setSize(e, xs > xo ? xs - xo : 0, ys > yo ? ys - yo : 0);
        setComponentColours(ctx, ctx.bigEndianWordAt(sizComponents), ctx.byteAt(sizFirstDepth));
        setCompression(e, "DWT");
        return;
    }
    if (!ctx.bytesEqual(0, jp2Signature, sizeof jp2Signature - 1)) return;
    startMediaPicture(ctx, kindPicture, "JP2 ");
    setCompression(e, "DWT");
    Box ihdr;
    if (!findBoxPath(ctx, 0, ctx.fileSize(), "jp2h/ihdr", ihdr) || loadBuffer(ctx, ihdr.body, 14) < 14) return;
    setSize(e, ctx.bigEndianDwordAt(ihdrWidth), ctx.bigEndianDwordAt(ihdrHeight));
    setComponentColours(ctx, ctx.bigEndianWordAt(ihdrComponents), ctx.byteAt(ihdrDepth));
}

void analyseDds(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "DDS ") || ctx.dwordAt(4) != 124) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "DDS ");
    setSize(e, ctx.dwordAt(ddsWidth), ctx.dwordAt(ddsHeight));
    const uint32_t flags = ctx.dwordAt(ddsPixelFlags);
    if (flags & ddsHasFourCc) {
        setCompression(e, ctx.bytesAt(ddsFourCc, 3));
        for (const FourCcName& c : ddsCodings)
            if (ctx.matchesText(ddsFourCc, c.fourCc)) setCompression(e, c.name);
        ctx.setColoursFromBits(trueColourBits);  // the block codings decode to 24-bit colours
    } else {
        const uint32_t bits = ctx.dwordAt(ddsRgbBits);
        ctx.setColoursFromBits(bits > trueColourBits ? trueColourBits : bits);  // alpha bits are no colours
        if (flags & ddsLuminance) setImageMark(e, "GS");
    }
}

void analyseIcns(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "icns")) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "ICNS");
    const uint64_t end = ctx.bigEndianDwordAt(4) < ctx.fileSize() ? ctx.bigEndianDwordAt(4) : ctx.fileSize();
    uint64_t pos = 8;
    const IcnsType* largest = nullptr;
    for (int k = 0; k < maxIcnsElements && pos < end && end - pos >= 8; ++k) {
        loadBuffer(ctx, pos, 8);
        for (const IcnsType& t : icnsTypes)
            if (ctx.matchesText(0, t.type)) {
                if (!largest || t.size > largest->size || (t.size == largest->size && t.bits > largest->bits)) largest = &t;
            }
        const uint32_t length = ctx.bigEndianDwordAt(4);
        if (length < 8) break;  // an element holds at least its own header
        pos += length;
    }
    if (!largest) return;
    setSize(e, largest->size, largest->size);
    ctx.setColoursFromBits(largest->bits);
}

void analyseXcf(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "gimp xcf ")) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "XCF ");
    setSize(e, ctx.bigEndianDwordAt(xcfWidth), ctx.bigEndianDwordAt(xcfHeight));
    const uint32_t base = ctx.bigEndianDwordAt(xcfBaseType);
    int version = 0;
    if (ctx.byteAt(xcfVersion) == 'v')
        for (size_t k = 1; k <= 3; ++k) version = version * 10 + (ctx.byteAt(xcfVersion + k) - '0');
    // From version 7 the precision tells the bits of a channel: 100 8-bit, 200 16-bit, 300 32-bit...
    static constexpr uint32_t precisionBits[] = {0, 8, 16, 32, 0, 16, 32, 64};
    uint32_t bits = 8;
    if (version >= 7 && ctx.bigEndianDwordAt(xcfPrecision) / 100 < 8) bits = precisionBits[ctx.bigEndianDwordAt(xcfPrecision) / 100];
    if (base == xcfGrey) setImageMark(e, "GS");
    if (base == xcfIndexed) e.colours = 256;
    else ctx.setColoursFromBits(base == xcfGrey ? bits : 3 * bits);
    uint64_t pos = xcfPrecision + (version >= 4 ? 4 : 0);
    for (int k = 0; k < maxXcfProperties; ++k) {
        if (loadBuffer(ctx, pos, 12) < 8) break;
        const uint32_t type = ctx.bigEndianDwordAt(0), length = ctx.bigEndianDwordAt(4);
        if (type == propEnd) break;
        if (type == propColourMap && base == xcfIndexed && ctx.bigEndianDwordAt(8) <= 256)
            e.colours = static_cast<uint16_t>(ctx.bigEndianDwordAt(8));
        if (type == propCompression) {
            static constexpr std::string_view codings[] = {"   ", "RLE", "ZIP", "FRC"};
            if (ctx.byteAt(8) < 4) setCompression(e, codings[ctx.byteAt(8)]);
            break;
        }
        pos += 8 + static_cast<uint64_t>(length);
    }
}
