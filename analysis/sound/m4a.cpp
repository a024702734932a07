// MPEG-4 audio (M4A, M4B, M4P): an ISO media file of an audio brand.
#include <string_view>

#include "analysis/containers/iso_bmff.h"
#include "analysis/frame/analysers.h"

void analyseMpeg4Audio(AnalysisContext& ctx) {
    constexpr size_t majorBrand = 8;
    if (!ctx.matchesText(4, "ftyp")) return;
    static constexpr std::string_view brands[] = {"M4A ", "M4B ", "M4P "};
    for (std::string_view b : brands)
        if (ctx.matchesText(majorBrand, b)) describeIsoSound(ctx, b);
}
