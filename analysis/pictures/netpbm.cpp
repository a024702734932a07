// Netpbm pictures (PBM, PGM, PPM, PAM): a text header of magic, sizes and maximum value.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"
#include "analysis/pictures/picture_size.h"

namespace {

// The whitespace-separated numbers of a netpbm header, "#" comments skipped.
struct NetpbmHeader {
    const AnalysisContext& ctx;
    size_t pos;
    // Count of bytes really loaded, so a header cut short ends the parse instead of running on.
    size_t end;

    bool blank(uint8_t c) const { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
    void skipBlanks() {
        while (pos < end) {
            const uint8_t c = ctx.u8(pos);
            // The newline that ends a comment is left for the next round, which skips it as a
            // blank.
            if (c == '#') {
                while (pos < end && ctx.u8(pos) != '\n') ++pos;
            } else if (blank(c)) {
                ++pos;
            } else {
                return;
            }
        }
    }
    // Gives an empty string once the bytes run out. A word past 32 characters is cut, and the next
    // call carries on with its rest. A "#" counts as a comment only before a word, so "12#x" is
    // one word.
    std::string word() {
        skipBlanks();
        std::string w;
        while (pos < end && !blank(ctx.u8(pos)) && w.size() < 32) w.push_back(static_cast<char>(ctx.u8(pos++)));
        return w;
    }
    bool number(uint64_t& v) {
        const std::string w = word();
        // Ten digits reach at most 9999999999, so the 64-bit sum below cannot overflow. Leading
        // zeros count towards the ten.
        if (w.empty() || w.size() > 10) return false;
        v = 0;
        for (char c : w) {
            // On this failure v keeps the digits read so far: "12x" leaves 12.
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
    // Stopping past INT32_MAX keeps the product within 64 bits, as the caller limits maxval to
    // 65535. Three channels of maxval 255 give 16777216, stored in colourCount; of maxval 65535
    // they reach 4294967296 and nothing is stored.
    for (unsigned k = 0; k < channels && count <= INT32_MAX; ++k) count *= maxval + 1;
    if (count < 0x10000) e.colours = static_cast<uint16_t>(count);
    else if (count <= INT32_MAX) e.colourCount = static_cast<int32_t>(count);
}

}  // namespace

void analyseNetpbm(AnalysisContext& ctx) {
    const uint8_t digit = ctx.u8(1);
    if (ctx.u8(0) != 'P' || digit < '1' || digit > '7') return;
    const uint8_t after = ctx.u8(2);
    if (after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '#') return;
    const size_t got = loadBuffer(ctx, 0, mediaWindow);
    NetpbmHeader h{ctx, 2, got};
    static constexpr std::string_view tags[] = {"PBM1", "PGM2", "PPM3", "PBM4", "PGM5", "PPM6", "PAM7"};
    const std::string_view tag = tags[digit - '1'];
    // Bitmaps state no maximum, so maxval stays 1, which makes two levels.
    uint64_t width = 0, height = 0, maxval = 1, depth = 0;
    std::string tuple;
    if (tag == "PAM7") {
        // Lines of a keyword and its value, up to ENDHDR.
        for (int k = 0; k < 16; ++k) {
            const std::string key = h.word();
            // An empty word means the loaded bytes are used up.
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
    // Checked before the entry is started, so a refused header leaves it unchanged.
    if (maxval == 0 || maxval > 0xFFFF) return;
    FileEntry& e = ctx.entry;
    startMediaPicture(ctx, kindPicture, tag);
    setSize(e, width, height);
    const bool alpha = tuple.size() > 6 && tuple.compare(tuple.size() - 6, 6, "_ALPHA") == 0;
    unsigned channels = tag[1] == 'P' ? 3 : 1;  // PPM: red, green, blue
    if (tag == "PAM7") {
        // Alpha is no colour: RGB_ALPHA of depth 4 counts 3 channels. The test for 0 keeps the
        // subtraction from wrapping.
        const uint64_t colourDepth = alpha && depth > 0 ? depth - 1 : depth;
        channels = static_cast<unsigned>(colourDepth > 3 ? 3 : colourDepth);
    }
    // Matching the prefix also takes in GRAYSCALE_ALPHA.
    if (tag[1] == 'G' || tuple.rfind("GRAYSCALE", 0) == 0) setImageMark(e, "GS");
    setNetpbmColours(e, maxval, channels);
}
