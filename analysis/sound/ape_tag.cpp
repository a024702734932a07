/*
 * Looks for the title from the back of the tag: the footer gives the size, the size gives where
 * the items start, and one window of items is walked until a key matches.
 */
#include "analysis/sound/ape_tag.h"

#include <string_view>

#include "analysis/frame/file_window.h"

namespace {

constexpr size_t apeFooter = 32;
constexpr size_t apeTagSize = 12, apeItemCount = 16;  // in the footer, after "APETAGEX" and the version
constexpr size_t apeItemHeader = 8;                   // value size and flags
constexpr uint32_t apeMostItems = 256;

bool keyIsTitle(std::string_view key) {
    constexpr std::string_view title = "title";
    if (key.size() != title.size()) return false;
    // Setting bit 0x20 folds ASCII capitals, so 'T' (0x54) compares as 't' (0x74).
    for (size_t k = 0; k < key.size(); ++k)
        if ((key[k] | 0x20) != title[k]) return false;
    return true;
}

}  // namespace

bool apeTagTitle(AnalysisContext& ctx, uint64_t end, std::string& title) {
    if (end < apeFooter) return false;
    const FileWindow footer = readWindow(ctx, end - apeFooter, apeFooter);
    if (!footer.holds(0, apeFooter) || footer.view().substr(0, 8) != "APETAGEX") return false;
    // The size counts the items and the footer; the items are read in one window.
    const uint32_t size = footer.le32(apeTagSize);
    // Keeps both subtractions below from wrapping around.
    if (size < apeFooter || size > end) return false;
    const size_t items = size - apeFooter < windowMax ? size - apeFooter : windowMax;
    const FileWindow w = readWindow(ctx, end - size, items);
    size_t p = 0;
    for (uint32_t k = 0; k < footer.le32(apeItemCount) && k < apeMostItems && w.holds(p, apeItemHeader); ++k) {
        const uint32_t valueSize = w.le32(p);
        const std::string_view rest = w.view().substr(p + apeItemHeader);
        const size_t keyEnd = rest.find('\0');
        if (keyEnd == std::string_view::npos) break;
        // substr stops at the window's end, so a title reaching past it is cut short, not refused.
        const std::string_view value = rest.substr(keyEnd + 1, valueSize);
        if (keyIsTitle(rest.substr(0, keyEnd))) {
            title = std::string(value);
            return true;
        }
        if (value.size() < valueSize) break;
        // An "Artist" item with a 5-byte value advances p by 8 + 6 + 1 + 5 = 20.
        p += apeItemHeader + keyEnd + 1 + valueSize;
    }
    // A tag without a title item still counts as found, and title stays untouched.
    return true;
}
