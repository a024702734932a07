// HEIF and AVIF pictures: ISO media boxes whose primary item names its
// size and depth among its properties.
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/containers/iso_bmff.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// Identifies a HEIF or AVIF picture by its ftyp brands, then finds the primary item's size and
// depth. The path runs from pitm (the item's number) through ipma (its property numbers) to the
// matching children of ipco. Each load overwrites the shared context buffer, so values must be
// taken out before the next one. Size and colours start as unknown and are cleared as their
// properties are read.
struct HeifBrand {
    std::string_view brand;
    std::string_view tag;
    std::string_view coding;
};
// An empty coding marks a general brand; the coding then comes from an hvcC or av1C property.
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
    const uint32_t ftypSize = ctx.be32(0);
    for (const HeifBrand& b : heifBrands)
        if (ctx.matches(ftypMajorBrand, b.brand)) return &b;
    // Compatible brands start at 16, after the minor version at 12. File order decides between
    // several known ones, not table order.
    for (size_t at = ftypCompatible; at + 4 <= ftypSize && at + 4 <= headerReadSize; at += 4)
        for (const HeifBrand& b : heifBrands)
            if (ctx.matches(at, b.brand)) return &b;
    return nullptr;
}

// The property numbers (from 1) that ipma associates with the item.
std::vector<uint16_t> itemProperties(AnalysisContext& ctx, const Box& ipma, uint32_t item) {
    std::vector<uint16_t> found;
    const size_t end = loadBuffer(ctx, ipma.body, static_cast<size_t>(ipma.end - ipma.body));
    const uint8_t version = ctx.u8(0);
    // The lowest flag bit selects two-byte associations; the version separately selects 16-bit or
    // 32-bit item numbers.
    const bool wideIndex = ctx.u8(3) & 1;
    const uint32_t entries = ctx.be32(4);
    size_t p = 8;
    for (uint32_t k = 0; k < entries && p < end; ++k) {
        const uint32_t id = version < 1 ? ctx.be16(p) : ctx.be32(p);
        p += version < 1 ? 2 : 4;
        const uint8_t count = ctx.u8(p++);
        for (uint8_t a = 0; a < count && p < end; ++a) {
            // The top bit is the "essential" flag, not part of the number: 0x83 means property 3.
            const uint16_t index = wideIndex ? ctx.be16(p) & 0x7FFF : ctx.u8(p) & 0x7F;
            p += wideIndex ? 2 : 1;
            if (id == item) found.push_back(index);
        }
        if (id == item) break;
    }
    return found;
}

}  // namespace

void analyseHeif(AnalysisContext& ctx) {
    if (!ctx.matches(4, "ftyp")) return;
    const HeifBrand* brand = heifBrandOf(ctx);
    if (!brand) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, brand->tag);
    setCompression(e, brand->coding);
    // The primary item's ispe and pixi properties state the size and depth;
    // without them the picture does not say.
    markUnknown(e, factWidth | factHeight | factColours);
    Box meta, pitm, ipco, ipma;
    const uint64_t size = ctx.fileSize();
    if (!findBoxPath(ctx, 0, size, "meta", meta) || !findBox(ctx, meta.body, meta.end, "pitm", pitm) ||
        !findBoxPath(ctx, meta.body, meta.end, "iprp/ipco", ipco) ||
        !findBoxPath(ctx, meta.body, meta.end, "iprp/ipma", ipma))
        return;
    if (loadBuffer(ctx, pitm.body, 8) < 6) return;
    // The item number follows four bytes of version and flags. It is copied out here because
    // itemProperties reloads the buffer.
    const uint32_t primary = ctx.u8(0) == 0 ? ctx.be16(4) : ctx.be32(4);
    const std::vector<uint16_t> wanted = itemProperties(ctx, ipma, primary);
    // Properties are numbered from 1 in the order of ipco's children.
    Box prop;
    uint64_t pos = ipco.body;
    // Every child counts, associated or not, since its position is its number.
    for (uint16_t number = 1; number <= maxProperties && boxAt(ctx, pos, ipco.end, prop); ++number, pos = prop.end) {
        // Tested before the association check, so a codec property belonging to another item, such
        // as a grid's tile, still names the coding.
        if (prop.is("hvcC") && brand->coding.empty()) setCompression(e, "HEV");
        if (prop.is("av1C") && brand->coding.empty()) setCompression(e, "AV1");
        bool associated = false;
        for (uint16_t w : wanted) associated = associated || w == number;
        if (!associated) continue;
        if (prop.is("ispe") && loadBuffer(ctx, prop.body, 12) == 12) {
            setSize(e, ctx.be32(ispeWidth), ctx.be32(ispeHeight));
            e.unknownFacts &= static_cast<uint16_t>(~(factWidth | factHeight));
        } else if (prop.is("pixi") && loadBuffer(ctx, prop.body, 8) > pixiChannels) {
            const uint8_t channels = ctx.u8(pixiChannels);
            // The first channel's depth stands for all, and alpha is left out: four channels of 8
            // bits give 24.
            ctx.setColoursFromBits(ctx.u8(pixiChannels + 1) * (channels >= 3 ? 3u : 1u));
            e.unknownFacts &= static_cast<uint16_t>(~factColours);
            if (channels < 3) setImageMark(e, "GS");
        }
    }
}
