// 3GPP movies (3GP, 3G2): ISO media boxes with a 3GPP family brand.
#include <cstdint>
#include <string_view>

#include "analysis/containers/iso_bmff.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

struct MovieBrand {
    std::string_view brand;
    std::string_view tag;       // a clip with a picture track
    std::string_view soundTag;  // a file with sound only
};
// MP4 and M4V files are QuickTime's to list; these are the 3GPP family's brands.
constexpr MovieBrand movieBrands[] = {
    {"3gp4", "3GP ", "3GPA"}, {"3gp5", "3GP ", "3GPA"}, {"3gp6", "3GP ", "3GPA"}, {"3gp7", "3GP ", "3GPA"},
    {"3ge6", "3GP ", "3GPA"}, {"3gg6", "3GP ", "3GPA"}, {"3g2a", "3G2 ", "3GPA"}, {"3g2b", "3G2 ", "3GPA"},
    {"3g2c", "3G2 ", "3GPA"},
};
constexpr CodecName movieCodecs[] = {{"avc1", "AVC"}, {"avc3", "AVC"}, {"hvc1", "HEV"}, {"hev1", "HEV"},
                                     {"mp4v", "MP4"}, {"s263", "263"}, {"av01", "AV1"}, {"vp09", "VP9"},
                                     {"vp08", "VP8"}, {"mjp2", "MJ2"}, {"jpeg", "MJP"}};
constexpr size_t tkhdWidth0 = 76, tkhdWidth1 = 88;  // 16.16 fixed-point width, then height
constexpr size_t visualEntryWidth = 32, visualEntryHeight = 34;  // after the sample entry's reserved fields

}  // namespace

void analyseMovie(AnalysisContext& ctx) {
    if (!ctx.matchesText(4, "ftyp")) return;
    const MovieBrand* brand = nullptr;
    for (const MovieBrand& b : movieBrands)
        if (ctx.matchesText(8, b.brand)) brand = &b;
    if (!brand) return;
    Box moov, track, entry, tkhd;
    const bool haveMovie = findBox(ctx, 0, ctx.fileSize(), "moov", moov);
    if (haveMovie && !isoTrackOf(ctx, moov, "vide", track) && isoTrackOf(ctx, moov, "soun", track)) {
        describeIsoSound(ctx, brand->soundTag);
        return;
    }
    startMediaPicture(ctx, kindAnimation, brand->tag);
    if (!haveMovie || !isoTrackOf(ctx, moov, "vide", track)) return;
    const double seconds = isoMovieSeconds(ctx, moov);
    std::string_view codec;
    uint64_t width = 0, height = 0;
    if (isoSampleEntry(ctx, track, entry) && loadBuffer(ctx, entry.start, visualEntryHeight + 2) == visualEntryHeight + 2) {
        codec = codecNamed(std::string_view(entry.type, 4), movieCodecs, std::size(movieCodecs));
        width = ctx.bigEndianWordAt(visualEntryWidth);  // the coded frame; tkhd holds the shown size
        height = ctx.bigEndianWordAt(visualEntryHeight);
    } else if (findBox(ctx, track.body, track.end, "tkhd", tkhd) && loadBuffer(ctx, tkhd.body, tkhdWidth1 + 8) >= tkhdWidth0 + 8) {
        const size_t at = ctx.byteAt(0) == 1 ? tkhdWidth1 : tkhdWidth0;
        width = ctx.bigEndianDwordAt(at) >> 16;
        height = ctx.bigEndianDwordAt(at + 4) >> 16;
    }
    setClip(ctx.entry, width, height, codec, seconds);
}
