// Tracker modules: Protracker MOD (15 and 31 samples), Composer 669, Scream
// Tracker 2 and 3, Fast Tracker XM, Impulse Tracker, MultiTracker, MED and
// OctaMED, UltraTracker, Farandole, DSMI AMF, PolyTracker and Oktalyzer. Each
// shows its song title and its samples or channels; only MOD states a playing time.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/context.h"
#include "analysis/frame/media_entry.h"
#include "analysis/music/music_entry.h"

namespace {

// The song title: raw bytes as the tracker stored them, like the other modules'.
void setTitleAt(AnalysisContext& ctx, size_t at, size_t length) { setSongTitle(ctx, ctx.slice(at, length)); }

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

// --- MOD -----------------------------------------------------------------------

constexpr size_t modNameLength = 20;
constexpr size_t modArea = 256;
constexpr size_t modAreaRead = 140;
constexpr uint64_t modBase31 = 950;
constexpr uint64_t modBase15 = 470;
constexpr uint8_t modMostOrders = 128;
constexpr size_t modSignature = 130;  // file offset 1080 in a 31-sample module
constexpr size_t modFirstEffect = 136;
constexpr size_t modFirstParameter = 137;
constexpr uint8_t modSetSpeed = 0xF;
constexpr double modDefaultSpeed = 6;
constexpr double modSecondsPerOrder = 1.25;  // per position at speed 1

// A 15-sample module (SoundTracker) has no signature: the name, 15 sample
// headers of 30 bytes (22-byte name, then big-endian words of length,
// finetune and volume bytes, repeat start and length, all in words), the song
// length, a restart byte and 128 orders, then the patterns of 1024 bytes and
// the samples. Text and other files fail one of these fields.
constexpr size_t stSampleHeaders = 20, stSampleHeader = 30, stSampleName = 22, stSamples = 15;
constexpr size_t stSongLength = 470, stOrders = 472, stOrderCount = 128, stPatternsStart = 600;
constexpr uint64_t stPatternLength = 1024;
constexpr uint8_t stMostPatterns = 64, stLoudest = 64, stFinetuneMost = 15;

bool plausibleText(const AnalysisContext& ctx, size_t at, size_t length) {
    for (size_t k = 0; k < length; ++k) {
        const uint8_t c = ctx.u8(at + k);
        if (c != 0 && (c < 0x20 || c == 0x7F)) return false;
    }
    return true;
}

bool plausibleSoundTracker(AnalysisContext& ctx) {
    if (ctx.readAt(0, 0, stPatternsStart) < stPatternsStart || !plausibleText(ctx, 0, modNameLength)) return false;
    uint64_t sampleBytes = 0;
    for (size_t k = 0; k < stSamples; ++k) {
        const size_t h = stSampleHeaders + k * stSampleHeader;
        const uint32_t length = ctx.be16(h + stSampleName);
        const uint32_t repeat = ctx.be16(h + stSampleName + 4), repeatLength = ctx.be16(h + stSampleName + 6);
        if (!plausibleText(ctx, h, stSampleName) || ctx.u8(h + stSampleName + 2) > stFinetuneMost ||
            ctx.u8(h + stSampleName + 3) > stLoudest)
            return false;
        // Early trackers count the repeat start in bytes, later ones in words.
        if (length > 0 && repeat / 2 + repeatLength > length + 1) return false;
        sampleBytes += 2 * uint64_t{length};
    }
    const uint8_t songLength = ctx.u8(stSongLength);
    if (songLength == 0 || songLength > modMostOrders) return false;
    uint8_t patterns = 0;
    for (size_t k = 0; k < stOrderCount; ++k) {
        const uint8_t order = ctx.u8(stOrders + k);
        if (order >= stMostPatterns) return false;
        if (order >= patterns) patterns = static_cast<uint8_t>(order + 1);
    }
    // The patterns and the samples lie within the file.
    return stPatternsStart + patterns * stPatternLength + sampleBytes <= ctx.fileSize();
}

// The area bytes that the last read delivered; the rest reads as zero, so a
// module shorter than its analysis reads has no song length and default speed.
struct ModArea {
    const AnalysisContext& ctx;
    size_t got = 0;
    uint8_t at(size_t k) const { return k < got ? ctx.u8(modArea + k) : 0; }
    bool spells(size_t k, std::string_view text) const {
        return got >= k && got - k >= text.size() && ctx.matches(modArea + k, text);
    }
};

ModArea readModArea(AnalysisContext& ctx, uint64_t base) {
    ctx.seek(base);
    return ModArea{ctx, ctx.readIntoBuffer(modArea, modAreaRead)};
}

// --- 669 and S3M -----------------------------------------------------------------

constexpr size_t s669Message = 2;
constexpr size_t s669Samples = 0x6E;
constexpr size_t s3mSignature = 0x2C;
constexpr size_t s3mNameLength = 28;
constexpr size_t s3mInstruments = 0x22;

}  // namespace

void analyseMod(AnalysisContext& ctx) {
    if (ctx.le16(0) == 0x5A4D) {  // "MZ": a program named .MOD
        analyseExecutable(ctx);
        return;
    }
    // No signature in a 15-sample module: its header must be plausible in every field.
    const std::string name = ctx.slice(0, modNameLength);
    const bool plausible15 = plausibleSoundTracker(ctx);
    const ModArea first = readModArea(ctx, modBase31);
    const bool samples31 = first.spells(modSignature, "M.K.") || first.spells(modSignature, "FLT4");
    if (!samples31 && !plausible15) return;
    const ModArea area = samples31 ? first : readModArea(ctx, modBase15);
    if (area.at(0) == 0 || area.at(0) > modMostOrders) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "MOD ");
    setSongTitle(ctx, name);
    e.soundInfo = samples31 ? 31 : 15;
    const double speed =
        (area.at(modFirstEffect) & 0x0F) == modSetSpeed ? area.at(modFirstParameter) : modDefaultSpeed;
    // At most 128 orders at speed 255: 40,800 s, well within the field.
    e.duration = static_cast<int32_t>(roundedHalfAway(area.at(0) * modSecondsPerOrder * speed));
}

void analyse669(AnalysisContext& ctx) {
    const bool extended = ctx.matches(0, "JN");
    if (!extended && !ctx.matches(0, "if")) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, extended ? "669E" : "669 ");
    setSongTitle(ctx, ctx.slice(s669Message, titleLength));
    e.soundInfo = ctx.u8(s669Samples);
}

void analyseS3m(AnalysisContext& ctx) {
    if (!ctx.matches(s3mSignature, "SCRM")) return;
    FileEntry& e = ctx.entry;
    startMusicEntry(e, "S3M ");
    setSongTitle(ctx, ctx.slice(0, s3mNameLength));
    e.soundInfo = ctx.le16(s3mInstruments);
}

void analyseXm(AnalysisContext& ctx) {
    if (!ctx.matches(0, xmSignature)) return;
    startMediaSound(ctx.entry, kindMusic, "XM  ");
    setTitleAt(ctx, xmTitle, xmTitleLength);
    ctx.entry.soundInfo = ctx.le16(xmChannels);
}

void analyseImpulse(AnalysisContext& ctx) {
    if (!ctx.matches(0, "IMPM")) return;
    startMediaSound(ctx.entry, kindMusic, "IT  ");
    setTitleAt(ctx, itTitle, itTitleLength);
    uint16_t channels = 0;
    for (size_t k = 0; k < itChannelSlots; ++k)
        if (!(ctx.u8(itChannelPan + k) & 0x80)) ++channels;
    ctx.entry.soundInfo = channels;
}

void analyseMtm(AnalysisContext& ctx) {
    const uint8_t channels = ctx.u8(mtmChannels);
    if (!ctx.matches(0, "MTM") || channels == 0 || channels > mtmMostChannels) return;
    startMediaSound(ctx.entry, kindMusic, "MTM ");
    setTitleAt(ctx, mtmTitle, mtmTitleLength);
    ctx.entry.soundInfo = channels;
}

void analyseStm(AnalysisContext& ctx) {
    if (ctx.u8(stmEndOfText) != 0x1A || ctx.u8(stmFileType) != stmModule) return;
    startMediaSound(ctx.entry, kindMusic, "STM ");
    setTitleAt(ctx, 0, stmTitleLength);
    ctx.entry.soundInfo = stmChannels;
}

void analyseMed(AnalysisContext& ctx) {
    if (!ctx.matches(0, "MMD") || ctx.u8(3) < '0' || ctx.u8(3) > '3') return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindMusic, ctx.slice(0, 4));
    const bool wideBlocks = ctx.u8(3) != '0';  // MMD0 blocks count tracks in a byte, later ones in a word
    const uint32_t expansion = ctx.be32(medExpansion);
    const uint32_t blocks = ctx.be32(medBlockArray);
    std::string title;
    if (expansion && loadBuffer(ctx, expansion, medExpSongNameLength + 4) >= medExpSongNameLength + 4) {
        const uint32_t name = ctx.be32(medExpSongName);
        const uint32_t length = ctx.be32(medExpSongNameLength);
        if (name && length) title = ctx.slice(0, loadBuffer(ctx, name, length < titleMax ? length : titleMax));
    }
    setSongTitle(ctx, title);
    // The tracks of the first block are the song's channels.
    if (blocks && loadBuffer(ctx, blocks, 4) == 4) {
        const uint32_t first = ctx.be32(0);
        if (first && loadBuffer(ctx, first, 2) == 2) e.soundInfo = wideBlocks ? ctx.be16(0) : ctx.u8(0);
    }
    if (e.soundInfo == 0) markUnknown(e, factSoundInfo);  // no first block within the file
}

void analyseUlt(AnalysisContext& ctx) {
    if (!ctx.matches(0, ultSignature)) return;
    const uint8_t version = ctx.u8(ultVersion);
    if (version < '1' || version > '4') return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindMusic, "ULT ");
    setTitleAt(ctx, ultTitle, ultTitleLength);
    // Text lines, the sample count and samples, the order list, then channels less one.
    uint64_t pos = ultHeaderLength + ultTextLine * ctx.u8(ultTextLines);
    if (loadBuffer(ctx, pos, 1) == 1) {
        pos += 1 + ctx.u8(0) * (version >= '4' ? ultSampleFrom4 : ultSample) + ultOrders;
        if (loadBuffer(ctx, pos, 1) == 1) e.soundInfo = static_cast<uint16_t>(ctx.u8(0) + 1);
    }
    if (e.soundInfo == 0) markUnknown(e, factSoundInfo);  // the channel byte lies past the file's end
}

void analyseFarandole(AnalysisContext& ctx) {
    if (!ctx.matches(0, "FAR\xFE")) return;
    startMediaSound(ctx.entry, kindMusic, "FAR ");
    setTitleAt(ctx, farTitle, farTitleLength);
    uint16_t channels = 0;
    for (size_t k = 0; k < farChannelSlots; ++k)
        if (ctx.u8(farChannelMap + k)) ++channels;
    ctx.entry.soundInfo = channels;
}

void analyseDsmiAmf(AnalysisContext& ctx) {
    const uint8_t version = ctx.u8(amfVersion);
    if (!ctx.matches(0, "AMF") || version < amfFirstVersion || version > amfLastVersion) return;
    startMediaSound(ctx.entry, kindMusic, "AMF ");
    setTitleAt(ctx, amfTitle, amfTitleLength);
    ctx.entry.soundInfo = ctx.u8(amfChannels);
}

void analysePolyTracker(AnalysisContext& ctx) {
    if (!ctx.matches(ptmSignature, "PTMF")) return;
    startMediaSound(ctx.entry, kindMusic, "PTM ");
    setTitleAt(ctx, 0, ptmTitleLength);
    ctx.entry.soundInfo = ctx.le16(ptmChannels);
}

void analyseOktalyzer(AnalysisContext& ctx) {
    if (!ctx.matches(0, "OKTASONG")) return;
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindMusic, "OKT ");
    setDescription(e, ctx.cleanDescription(""));  // the format holds no title
    uint64_t pos = oktFirstChunk;
    for (int k = 0; k < maxOktChunks && loadBuffer(ctx, pos, 8 + 2 * oktChannelSplits) >= 8; ++k) {
        if (ctx.matches(0, "CMOD")) {
            uint16_t channels = 0;
            for (size_t c = 0; c < oktChannelSplits; ++c) channels += ctx.be16(8 + 2 * c) ? 2 : 1;
            e.soundInfo = channels;
            return;
        }
        pos += 8 + static_cast<uint64_t>(ctx.be32(4));
    }
}
