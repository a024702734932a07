// GIMP pictures (XCF): the header and its property list.
#include <cstdint>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

constexpr size_t xcfVersion = 9;   // "file" or "v" and three digits, after "gimp xcf "
constexpr size_t xcfWidth = 14;
constexpr size_t xcfHeight = 18;
constexpr size_t xcfBaseType = 22;
constexpr size_t xcfPrecision = 26;  // from version 4 on
constexpr uint32_t propEnd = 0, propColourMap = 1, propCompression = 17;
constexpr int maxXcfProperties = 64;
enum XcfBase : uint32_t { xcfRgb = 0, xcfGrey = 1, xcfIndexed = 2 };

}  // namespace

void analyseXcf(AnalysisContext& ctx) {
    if (!ctx.matches(0, "gimp xcf ")) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, "XCF ");
    setSize(e, ctx.be32(xcfWidth), ctx.be32(xcfHeight));
    const uint32_t base = ctx.be32(xcfBaseType);
    // "file" leaves this at 0, while "v011" goes through 0 and 1 to 11.
    int version = 0;
    if (ctx.u8(xcfVersion) == 'v')
        for (size_t k = 1; k <= 3; ++k) version = version * 10 + (ctx.u8(xcfVersion + k) - '0');
    // From version 7 the precision tells the bits of a channel: 100 8-bit, 200 16-bit, 300 32-bit...
    static constexpr uint32_t precisionBits[] = {0, 8, 16, 32, 0, 16, 32, 64};
    uint32_t bits = 8;
    // Dividing by 100 drops the finer distinction: 150 gives index 1, so 8 bits. A quotient of 8
    // or more would lie outside the table and keeps the default of 8.
    if (version >= 7 && ctx.be32(xcfPrecision) / 100 < 8) bits = precisionBits[ctx.be32(xcfPrecision) / 100];
    if (base == xcfGrey) setImageMark(e, "GS");
    if (base == xcfIndexed) e.colours = 256;
    else ctx.setColoursFromBits(base == xcfGrey ? bits : 3 * bits);
    // The property list starts at byte 30 when the precision field is present and at 26 when it is
    // not.
    uint64_t pos = xcfPrecision + (version >= 4 ? 4 : 0);
    for (int k = 0; k < maxXcfProperties; ++k) {
        // Each load replaces the buffer, so the header fields must be read before this loop;
        // offsets now count from the property's start. Fewer than 8 bytes cannot hold a type and a
        // length.
        if (loadBuffer(ctx, pos, 12) < 8) break;
        const uint32_t type = ctx.be32(0), length = ctx.be32(4);
        if (type == propEnd) break;
        if (type == propColourMap && base == xcfIndexed && ctx.be32(8) <= 256)
            e.colours = static_cast<uint16_t>(ctx.be32(8));
        if (type == propCompression) {
            static constexpr std::string_view codings[] = {"   ", "RLE", "ZIP", "FRC"};
            if (ctx.u8(8) < 4) setCompression(e, codings[ctx.u8(8)]);
            break;
        }
        // The sum is made in 64 bits, so a length near 4 GiB cannot wrap round to an earlier
        // property.
        pos += 8 + static_cast<uint64_t>(length);
    }
}
