// Vector pictures: Windows metafiles (placeable WMF, EMF) and SVG, their
// bounds given in pixels at 96 to the inch.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

constexpr uint32_t placeableMagic = 0x9AC6CDD7;
constexpr size_t placeableLeft = 6;   // the bounding box: left, top, right, bottom
constexpr size_t placeableInch = 14;  // logical units per inch
constexpr double screenDpi = 96;
constexpr size_t emfSignature = 40;
constexpr size_t emfBounds = 8;       // inclusive device-pixel bounds: left, top, right, bottom

int16_t signedWord(const AnalysisContext& ctx, size_t at) { return static_cast<int16_t>(ctx.le16(at)); }
int32_t signedDword(const AnalysisContext& ctx, size_t at) { return static_cast<int32_t>(ctx.le32(at)); }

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

}  // namespace

void analyseMetafile(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    if (ctx.le32(0) == placeableMagic) {
        startMediaPicture(ctx, kindPicture, "WMF ");
        const double inch = ctx.le16(placeableInch);
        if (inch <= 0) return;
        const double w = signedWord(ctx, placeableLeft + 4) - signedWord(ctx, placeableLeft);
        const double h = signedWord(ctx, placeableLeft + 6) - signedWord(ctx, placeableLeft + 2);
        setSize(e, roundedPixels(w * screenDpi / inch), roundedPixels(h * screenDpi / inch));
    } else if (ctx.le32(0) == 1 && ctx.matches(emfSignature, " EMF")) {
        startMediaPicture(ctx, kindPicture, "EMF ");
        const int64_t w = static_cast<int64_t>(signedDword(ctx, emfBounds + 8)) - signedDword(ctx, emfBounds) + 1;
        const int64_t h = static_cast<int64_t>(signedDword(ctx, emfBounds + 12)) - signedDword(ctx, emfBounds + 4) + 1;
        setSize(e, w > 0 ? static_cast<uint64_t>(w) : 0, h > 0 ? static_cast<uint64_t>(h) : 0);
    } else if ((ctx.le16(0) == 1 || ctx.le16(0) == 2) && ctx.le16(2) == 9 &&
               (ctx.le16(4) == 0x0300 || ctx.le16(4) == 0x0100)) {
        // A metafile without the placeable header states no size.
        startMediaPicture(ctx, kindPicture, "WMF ");
    }
}

void analyseSvg(AnalysisContext& ctx) {
    const size_t got = loadBuffer(ctx, 0, mediaWindow);
    const std::string text = ctx.slice(0, got);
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
