// ISO media movies (MP4, M4V, M4A, 3GP, 3G2) and QuickTime movies (MOV):
// boxes (atoms) whose movie box "moov" holds a track box per track. The
// brand of the file type box names the family; a file without one is an
// older QuickTime movie. A file whose tracks are all sound lists as sound.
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
constexpr MovieBrand movieBrands[] = {
    {"qt  ", "QTM ", "QTM "}, {"3gp4", "3GP ", "3GPA"}, {"3gp5", "3GP ", "3GPA"}, {"3gp6", "3GP ", "3GPA"},
    {"3gp7", "3GP ", "3GPA"}, {"3ge6", "3GP ", "3GPA"}, {"3gg6", "3GP ", "3GPA"}, {"3g2a", "3G2 ", "3GPA"},
    {"3g2b", "3G2 ", "3GPA"}, {"3g2c", "3G2 ", "3GPA"}, {"M4A ", "MP4 ", "M4A "}, {"M4B ", "MP4 ", "M4B "},
    {"M4P ", "MP4 ", "M4P "},
};
// Every other brand (isom, mp41, mp42, avc1, M4V, dash ...) is an MPEG-4 file.
constexpr MovieBrand mpeg4Brand = {"", "MP4 ", "M4A "};
// QuickTime movies from before the file type box start with one of these;
// those that start with padding or a preview count only when a movie box follows.
constexpr std::string_view quickTimeFirstAtoms[] = {"moov", "mdat"};
constexpr std::string_view quickTimePaddingAtoms[] = {"wide", "free", "skip", "pnot"};
constexpr MovieBrand quickTimeBrand = {"", "QTM ", "QTM "};
constexpr MovieBrand paddedQuickTime = {"", "QTM ", "QTM "};

constexpr CodecName movieCodecs[] = {
    {"avc1", "AVC"}, {"avc3", "AVC"}, {"hvc1", "HEV"}, {"hev1", "HEV"}, {"mp4v", "MP4"}, {"s263", "263"},
    {"h263", "263"}, {"av01", "AV1"}, {"vp09", "VP9"}, {"vp08", "VP8"}, {"mjp2", "MJ2"}, {"jpeg", "MJP"},
    {"mjpa", "MJP"}, {"mjpb", "MJP"}, {"SVQ1", "SV1"}, {"SVQ3", "SV3"}, {"cvid", "CVI"}, {"rle ", "RLE"},
    {"png ", "PNG"}, {"apcn", "PRO"}, {"apch", "PRO"}, {"apcs", "PRO"}, {"apco", "PRO"}, {"ap4h", "PRO"},
    {"mp2v", "M2V"}, {"mp1v", "M1V"},
};
constexpr size_t majorBrand = 8;
constexpr int maxTracks = 64;
constexpr size_t visualEntryWidth = 32, visualEntryHeight = 34;  // after the sample entry's reserved fields
constexpr size_t tkhdMatrix0 = 40, tkhdMatrix1 = 52;  // the display matrix, after times, layer and volume
constexpr size_t tkhdWidth0 = 76, tkhdWidth1 = 88;    // 16.16 fixed-point width, then height

const MovieBrand* brandOf(const AnalysisContext& ctx) {
    if (ctx.matches(4, "ftyp")) {
        for (const MovieBrand& b : movieBrands)
            if (ctx.matches(majorBrand, b.brand)) return &b;
        return &mpeg4Brand;
    }
    for (std::string_view atom : quickTimeFirstAtoms)
        if (ctx.matches(4, atom)) return &quickTimeBrand;
    for (std::string_view atom : quickTimePaddingAtoms)
        if (ctx.matches(4, atom)) return &paddedQuickTime;
    return nullptr;
}

// The track header's display size and whether its matrix turns the picture
// a quarter (a phone held upright: the frames are stored lying).
bool trackHeader(AnalysisContext& ctx, const Box& track, uint64_t& width, uint64_t& height, bool& quarterTurn) {
    Box tkhd;
    if (!findBox(ctx, track.body, track.end, "tkhd", tkhd) || loadBuffer(ctx, tkhd.body, tkhdWidth1 + 8) < tkhdWidth0 + 8)
        return false;
    const bool version1 = ctx.u8(0) == 1;
    const size_t matrix = version1 ? tkhdMatrix1 : tkhdMatrix0;
    quarterTurn = ctx.be32(matrix) == 0 && ctx.be32(matrix + 4) != 0;
    const size_t at = version1 ? tkhdWidth1 : tkhdWidth0;
    width = ctx.be32(at) >> 16;
    height = ctx.be32(at + 4) >> 16;
    return true;
}

// A movie whose tracks name no handler: the first track with a display size.
bool trackWithPicture(AnalysisContext& ctx, const Box& moov, Box& track) {
    uint64_t pos = moov.body;
    for (int k = 0; k < maxTracks && findBox(ctx, pos, moov.end, "trak", track); ++k) {
        uint64_t width = 0, height = 0;
        bool quarterTurn = false;
        if (trackHeader(ctx, track, width, height, quarterTurn) && width != 0 && height != 0) return true;
        pos = track.end;
    }
    return false;
}

}  // namespace

void analyseMovie(AnalysisContext& ctx) {
    const MovieBrand* brand = brandOf(ctx);
    if (!brand) return;
    Box moov, track, entry;
    const bool haveMovie = findBox(ctx, 0, ctx.fileSize(), "moov", moov);
    // Without a movie box a file of another brand is no movie (HEIF, AVIF and
    // JPEG 2000 files are ISO media files too), nor padding that QuickTime starts with.
    if ((brand == &paddedQuickTime || brand == &mpeg4Brand) && !haveMovie) return;
    if (haveMovie && !isoTrackOf(ctx, moov, "vide", track) && isoTrackOf(ctx, moov, "soun", track)) {
        describeIsoSound(ctx, brand->soundTag);
        return;
    }
    startMediaPicture(ctx, kindAnimation, brand->tag);
    FileEntry& e = ctx.entry;
    if (!haveMovie || !(isoTrackOf(ctx, moov, "vide", track) || trackWithPicture(ctx, moov, track))) {
        markUnknown(e, factWidth | factHeight | factColourCount);
        return;
    }
    const double seconds = isoMovieSeconds(ctx, moov);
    uint64_t width = 0, height = 0;
    bool quarterTurn = false;
    const bool header = trackHeader(ctx, track, width, height, quarterTurn);
    std::string_view codec;
    // The coded frame of the sample entry; the track header's size may be scaled by the pixel aspect.
    if (isoSampleEntry(ctx, track, entry) && loadBuffer(ctx, entry.start, visualEntryHeight + 2) == visualEntryHeight + 2) {
        codec = codecNamed(std::string_view(entry.type, 4), movieCodecs, std::size(movieCodecs));
        width = ctx.be16(visualEntryWidth);
        height = ctx.be16(visualEntryHeight);
    } else if (!header) {
        markUnknown(e, factWidth | factHeight);
    }
    if (quarterTurn) std::swap(width, height);
    setClip(e, width, height, codec, seconds);
    if (!(seconds > 0)) markUnknown(e, factColourCount);
}
