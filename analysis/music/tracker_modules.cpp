// Tracker modules of the 1990s: Fast Tracker XM, Impulse Tracker, MultiTracker,
// Scream Tracker 2, MED and OctaMED, UltraTracker, Farandole, DSMI AMF,
// PolyTracker and Oktalyzer. Each shows its song title and channel count;
// none of these headers states a playing time.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/context.h"
#include "analysis/frame/media_entry.h"

namespace {

// The song title: raw bytes as the tracker stored them, like the other modules'.
void setTitle(AnalysisContext& ctx, size_t at, size_t length) {
    setDescription(ctx.entry, ctx.cleanDescription(ctx.bytesAt(at, length)));
}

// --- XM ------------------------------------------------------------------------------

constexpr std::string_view xmSignature = "Extended Module: ";
constexpr size_t xmTitle = 17;
constexpr size_t xmTitleLength = 20;
constexpr size_t xmChannels = 68;

// --- IT ------------------------------------------------------------------------------

constexpr size_t itTitle = 4;
constexpr size_t itTitleLength = 26;
constexpr size_t itChannelPan = 0x40;  // 64 bytes; bit 7 marks a channel that is off
constexpr size_t itChannelSlots = 64;

// --- MTM ------------------------------------------------------------------------------

constexpr size_t mtmTitle = 4;
constexpr size_t mtmTitleLength = 20;
constexpr size_t mtmChannels = 33;
constexpr uint8_t mtmMostChannels = 32;

// --- STM ------------------------------------------------------------------------------

constexpr size_t stmTitleLength = 20;
constexpr size_t stmEndOfText = 28;
constexpr size_t stmFileType = 29;
constexpr uint8_t stmModule = 2;
constexpr uint16_t stmChannels = 4;

// --- MED and OctaMED --------------------------------------------------------------------

constexpr size_t medBlockArray = 16;  // BE pointers from the file's start
constexpr size_t medExpansion = 32;
constexpr size_t medExpSongName = 44;
constexpr size_t medExpSongNameLength = 48;

// --- UltraTracker --------------------------------------------------------------------

constexpr std::string_view ultSignature = "MAS_UTrack_V00";
constexpr size_t ultVersion = 14;
constexpr size_t ultTitle = 15;
constexpr size_t ultTitleLength = 32;
constexpr size_t ultTextLines = 47;   // 32-byte lines of text follow the header
constexpr uint64_t ultHeaderLength = 48;
constexpr uint64_t ultTextLine = 32;
constexpr uint64_t ultSample = 64;
constexpr uint64_t ultSampleFrom4 = 66;  // version 4 adds a fine-tune word
constexpr uint64_t ultOrders = 256;

// --- Farandole -----------------------------------------------------------------------

constexpr size_t farTitle = 4;
constexpr size_t farTitleLength = 40;
constexpr size_t farChannelMap = 50;  // 16 bytes, non-zero for a channel in use
constexpr size_t farChannelSlots = 16;

// --- DSMI AMF ---------------------------------------------------------------------------

constexpr size_t amfVersion = 3;
constexpr uint8_t amfFirstVersion = 10;
constexpr uint8_t amfLastVersion = 14;
constexpr size_t amfTitle = 4;
constexpr size_t amfTitleLength = 32;
constexpr size_t amfChannels = 40;

// --- PolyTracker -------------------------------------------------------------------------

constexpr size_t ptmTitleLength = 28;
constexpr size_t ptmChannels = 38;
constexpr size_t ptmSignature = 44;

// --- Oktalyzer -----------------------------------------------------------------------------

constexpr uint64_t oktFirstChunk = 8;
constexpr size_t oktChannelSplits = 4;  // CMOD: one word a channel pair, 1 when it is split in two
constexpr int maxOktChunks = 16;

}  // namespace

void analyseXm(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, xmSignature)) return;
    startMediaSound(ctx.entry, kindMusic, "XM  ");
    setTitle(ctx, xmTitle, xmTitleLength);
    ctx.entry.soundInfo = ctx.wordAt(xmChannels);
}

void analyseImpulse(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "IMPM")) return;
    startMediaSound(ctx.entry, kindMusic, "IT  ");
    setTitle(ctx, itTitle, itTitleLength);
    uint16_t channels = 0;
    for (size_t k = 0; k < itChannelSlots; ++k)
        if (!(ctx.byteAt(itChannelPan + k) & 0x80)) ++channels;
    ctx.entry.soundInfo = channels;
}

void analyseMtm(AnalysisContext& ctx) {
    const uint8_t channels = ctx.byteAt(mtmChannels);
    if (!ctx.matchesText(0, "MTM") || channels == 0 || channels > mtmMostChannels) return;
    startMediaSound(ctx.entry, kindMusic, "MTM ");
    setTitle(ctx, mtmTitle, mtmTitleLength);
    ctx.entry.soundInfo = channels;
}

void analyseStm(AnalysisContext& ctx) {
    if (ctx.byteAt(stmEndOfText) != 0x1A || ctx.byteAt(stmFileType) != stmModule) return;
    startMediaSound(ctx.entry, kindMusic, "STM ");
    setTitle(ctx, 0, stmTitleLength);
    ctx.entry.soundInfo = stmChannels;
}

void analyseMed(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "MMD") || ctx.byteAt(3) < '0' || ctx.byteAt(3) > '3') return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindMusic, ctx.bytesAt(0, 4));
    const bool wideBlocks = ctx.byteAt(3) != '0';  // MMD0 blocks count tracks in a byte, later ones in a word
    const uint32_t expansion = ctx.bigEndianDwordAt(medExpansion);
    const uint32_t blocks = ctx.bigEndianDwordAt(medBlockArray);
    std::string title;
    if (expansion && loadBuffer(ctx, expansion, medExpSongNameLength + 4) >= medExpSongNameLength + 4) {
        const uint32_t name = ctx.bigEndianDwordAt(medExpSongName);
        const uint32_t length = ctx.bigEndianDwordAt(medExpSongNameLength);
        if (name && length) title = ctx.bytesAt(0, loadBuffer(ctx, name, length < descriptionMax ? length : descriptionMax));
    }
    setDescription(e, ctx.cleanDescription(title));
    // The tracks of the first block are the song's channels.
    if (blocks && loadBuffer(ctx, blocks, 4) == 4) {
        const uint32_t first = ctx.bigEndianDwordAt(0);
        if (first && loadBuffer(ctx, first, 2) == 2) e.soundInfo = wideBlocks ? ctx.bigEndianWordAt(0) : ctx.byteAt(0);
    }
}

void analyseUlt(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, ultSignature)) return;
    const uint8_t version = ctx.byteAt(ultVersion);
    if (version < '1' || version > '4') return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindMusic, "ULT ");
    setTitle(ctx, ultTitle, ultTitleLength);
    // Text lines, the sample count and samples, the order list, then channels less one.
    uint64_t pos = ultHeaderLength + ultTextLine * ctx.byteAt(ultTextLines);
    if (loadBuffer(ctx, pos, 1) < 1) return;
    pos += 1 + ctx.byteAt(0) * (version >= '4' ? ultSampleFrom4 : ultSample) + ultOrders;
    if (loadBuffer(ctx, pos, 1) == 1) e.soundInfo = static_cast<uint16_t>(ctx.byteAt(0) + 1);
}

void analyseFarandole(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "FAR\xFE")) return;
    startMediaSound(ctx.entry, kindMusic, "FAR ");
    setTitle(ctx, farTitle, farTitleLength);
    uint16_t channels = 0;
    for (size_t k = 0; k < farChannelSlots; ++k)
        if (ctx.byteAt(farChannelMap + k)) ++channels;
    ctx.entry.soundInfo = channels;
}

void analyseDsmiAmf(AnalysisContext& ctx) {
    const uint8_t version = ctx.byteAt(amfVersion);
    if (!ctx.matchesText(0, "AMF") || version < amfFirstVersion || version > amfLastVersion) return;
    startMediaSound(ctx.entry, kindMusic, "AMF ");
    setTitle(ctx, amfTitle, amfTitleLength);
    ctx.entry.soundInfo = ctx.byteAt(amfChannels);
}

void analysePolyTracker(AnalysisContext& ctx) {
    if (!ctx.matchesText(ptmSignature, "PTMF")) return;
    startMediaSound(ctx.entry, kindMusic, "PTM ");
    setTitle(ctx, 0, ptmTitleLength);
    ctx.entry.soundInfo = ctx.wordAt(ptmChannels);
}

void analyseOktalyzer(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "OKTASONG")) return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindMusic, "OKT ");
    setDescription(e, ctx.cleanDescription(""));  // the format holds no title
    uint64_t pos = oktFirstChunk;
    for (int k = 0; k < maxOktChunks && loadBuffer(ctx, pos, 8 + 2 * oktChannelSplits) >= 8; ++k) {
        if (ctx.matchesText(0, "CMOD")) {
            uint16_t channels = 0;
            for (size_t c = 0; c < oktChannelSplits; ++c) channels += ctx.bigEndianWordAt(8 + 2 * c) ? 2 : 1;
            e.soundInfo = channels;
            return;
        }
        pos += 8 + static_cast<uint64_t>(ctx.bigEndianDwordAt(4));
    }
}
