// Sampled sound: RIFF WAVE, Creative Voice, IFF sound (8SVX, AIFF) and .snd
// audio. Each works out the playing time from its header fields.
#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/analysers.h"
#include "analysis/frame.h"

namespace {

constexpr double longestTenths = 32768;  // 3276.8 s, the longest time duration can hold

// Minus the time in tenths of a second, rounded halves away from zero.
int16_t negativeTenths(double tenths) {
    const double rounded = std::round(tenths);
    if (!(rounded > 0)) return 0;
    // A time beyond 3276.8 s is stored as 3276.8 s, the most the field holds.
    if (rounded >= longestTenths) return INT16_MIN;
    return static_cast<int16_t>(-static_cast<int32_t>(rounded));
}

// Tenths of a second for `amount` units at `perSecond` units a second.
// A zero divisor gives no time at all rather than a failure.
double tenthsOf(double amount, double perSecond) { return perSecond > 0 ? amount * 10 / perSecond : 0; }

void startSoundEntry(FileEntry& e, const std::string& tag) {
    e.kind = kindSound;
    setTypeTag(e, tag);
    e.soundInfo = 1;
    e.duration = 0;
    setDescription(e, "");
}

// --- RIFF WAVE ---------------------------------------------------------------

constexpr size_t riffSize = 4;
constexpr size_t riffForm = 8;
constexpr size_t riffFirstChunk = 12;
constexpr size_t chunkSize = 4;
constexpr size_t listType = 8;
constexpr size_t fmtChannels = 10;
constexpr size_t fmtSampleRate = 12;
constexpr size_t fmtByteRate = 16;

// --- Creative Voice File -------------------------------------------------------

constexpr size_t vocMagicLength = 19;
constexpr size_t vocFirstBlock = 0x14;
constexpr size_t vocVersion = 0x16;
constexpr uint16_t vocVersion2 = 0x0114;
constexpr size_t vocArea = 256;     // the block area behind the header
constexpr size_t vocAreaRead = 64;
constexpr size_t vocHeaderLength = 4;  // type byte and 24-bit size
constexpr uint8_t vocLastType = 20;    // types from here on end the walk
constexpr uint8_t vocHighestStartType = 10;
constexpr size_t vocTextMax = 32;

uint8_t vocData(const AnalysisContext& ctx, size_t k) { return ctx.byteAt(vocArea + vocHeaderLength + k); }

uint16_t vocWord(const AnalysisContext& ctx, size_t k) {
    return static_cast<uint16_t>(vocData(ctx, k) | vocData(ctx, k + 1) << 8);
}

// Rate of a time constant: 1 000 000 / (256 - constant), rounded.
double timeConstantRate(uint8_t constant) { return std::round(1000000.0 / (256 - constant)); }

// The hundredths of a block, with the divisor the block supplies; a zero
// divisor (no rate known yet, or a frame size of 0) adds nothing.
double hundredthsOf(double amount, double divisor) { return divisor > 0 ? amount * 100 / divisor : 0; }

// blockTotal saturates at 65535 hundredths (655.35 s), the most its 16 bits hold.
void addHundredths(uint16_t& total, double hundredths) {
    const double rounded = std::round(hundredths);
    if (!(rounded > 0)) return;
    if (rounded >= static_cast<double>(UINT16_MAX - total)) {
        total = UINT16_MAX;
        return;
    }
    total = static_cast<uint16_t>(total + static_cast<uint16_t>(rounded));
}

struct VocState {
    uint16_t blockTotal = 0;  // hundredths of a second
    double packFactor = 1;
    double repeatCount = 1;
    double frameFactor = 1;
    bool extended = false;
    double lastRate = 0;      // 0 until a block names a rate
    double extendedRate = 0;
    std::string text;
};

// Sample bytes per byte of data for the format word of a type 9 block.
void setPackFactorOfFormat(VocState& s, uint16_t format) {
    static const struct {
        uint16_t format;
        double factor;
    } factors[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1}, {0x0200, 4}};
    for (const auto& f : factors)
        if (f.format == format) s.packFactor = f.factor;
}

void handleVocBlock(AnalysisContext& ctx, FileEntry& e, VocState& s, uint8_t type, double size) {
    switch (type) {
    case 1:  // sound data: time constant, packing
        if (vocData(ctx, 1) < 3) s.packFactor = vocData(ctx, 1) + 1;
        s.lastRate = s.extended ? s.extendedRate : timeConstantRate(vocData(ctx, 0));
        addHundredths(s.blockTotal,
                      hundredthsOf(size * s.packFactor * s.repeatCount, s.frameFactor * s.lastRate));
        break;
    case 2:  // continuation at the last rate
        addHundredths(s.blockTotal, hundredthsOf(size * s.packFactor * s.repeatCount, s.lastRate));
        break;
    case 3:  // silence: length, time constant
        s.lastRate = timeConstantRate(vocData(ctx, 2));
        addHundredths(s.blockTotal, hundredthsOf(s.repeatCount * vocWord(ctx, 0), s.lastRate));
        break;
    case 5:  // text
        for (size_t k = 0; s.text.size() < vocTextMax && vocData(ctx, k) != 0; ++k)
            s.text.push_back(static_cast<char>(vocData(ctx, k)));
        break;
    case 6:  // repeat start: count
        s.repeatCount = vocWord(ctx, 0);
        break;
    case 7:  // repeat end
        s.repeatCount = 1;
        break;
    case 8:  // extended: time constant, packing, mode
        s.extended = true;
        s.frameFactor = vocData(ctx, 3) + 1;
        e.soundInfo = static_cast<uint16_t>(vocData(ctx, 3) + 1);
        s.extendedRate = std::round(256000000.0 / (s.frameFactor * (65536.0 - vocWord(ctx, 0))));
        break;
    case 9:  // new sound data: rate, bits, channels, format
        setPackFactorOfFormat(s, vocWord(ctx, 6));
        e.soundInfo = vocData(ctx, 5);
        s.frameFactor = static_cast<double>(vocData(ctx, 4) / 8) * vocData(ctx, 5);
        s.lastRate = ctx.dwordAt(vocArea + vocHeaderLength);
        addHundredths(s.blockTotal,
                      hundredthsOf(size * s.packFactor * s.repeatCount, s.frameFactor * s.lastRate));
        break;
    default:  // 4 (marker) and 10 to 19 carry no time
        break;
    }
}

// --- IFF FORM sound ----------------------------------------------------------

constexpr size_t formType = 8;
constexpr size_t formFirstChunkSize = 16;
constexpr size_t formHeaderData = 20;
constexpr size_t svxOneShot = 20;
constexpr size_t svxRepeat = 24;
constexpr size_t svxRate = 32;
constexpr size_t aiffChannels = 20;
constexpr size_t aiffFrames = 22;
constexpr size_t aiffExponentHigh = 28;
constexpr size_t aiffExponentLow = 29;
constexpr size_t aiffMantissaTop = 30;
constexpr uint8_t aiffUsualExponent = 0x40;
constexpr int aiffExponentBias = 14;
constexpr size_t iffHeaderWindow = 256;  // only chunks in the first bytes are seen
constexpr size_t iffNameLength = 32;
constexpr size_t macBinaryType = 65;
constexpr size_t macBinaryName = 1;

// The NAME text: at most 32 bytes, no more than the chunk holds (its text
// need not end in a zero byte), and cut where the first 256 bytes end.
std::string iffNameAt(AnalysisContext& ctx, size_t pos, int32_t size) {
    const size_t text = pos + 8;
    if (text >= iffHeaderWindow || size <= 0) return {};
    size_t length = static_cast<size_t>(size) < iffNameLength ? static_cast<size_t>(size) : iffNameLength;
    if (length > iffHeaderWindow - text) length = iffHeaderWindow - text;
    return ctx.bytesAt(text, length);
}

std::string iffTitle(AnalysisContext& ctx) {
    int64_t pos = formHeaderData + static_cast<int64_t>(ctx.bigEndianDwordAt(formFirstChunkSize));
    while (pos < static_cast<int64_t>(iffHeaderWindow)) {
        const size_t at = static_cast<size_t>(pos);
        const int32_t size = static_cast<int32_t>(ctx.bigEndianDwordAt(at + 4));
        if (ctx.matchesText(at, "NAME")) return ctx.cleanDescription(iffNameAt(ctx, at, size));
        if (ctx.matchesText(at, "BODY")) break;
        const int64_t next = pos + 8 + size;
        if (next <= pos) break;  // a size of -8 or less would not move the walk forward
        pos = next;
    }
    return {};
}

// --- .snd audio ----------------------------------------------------------------

constexpr size_t auDataSize = 8;
constexpr size_t auEncoding = 14;
constexpr size_t auRate = 16;
constexpr size_t auChannels = 22;
constexpr uint16_t auLinear16 = 3;

}  // namespace

void analyseWave(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "RIFF") || !ctx.matchesText(riffForm, "WAVE")) return;
    FileEntry& e = ctx.entry;
    bool recognised = false;
    double byteRate = 0;  // unknown until a "fmt " chunk
    std::string title;
    const int64_t limit = static_cast<int32_t>(ctx.dwordAt(riffSize));
    const uint64_t end = ctx.fileSize();
    int64_t pos = riffFirstChunk;
    // The walk also ends at the end of the file: nothing lies beyond it.
    while (pos < limit && static_cast<uint64_t>(pos) < end) {
        ctx.seek(static_cast<uint64_t>(pos));
        ctx.readIntoBuffer(0, headerReadSize);
        const int32_t size = static_cast<int32_t>(ctx.dwordAt(chunkSize));
        if (ctx.matchesText(0, "fmt ")) {
            recognised = true;
            e.kind = kindSound;
            setTypeTag(e, "WAVE");
            e.soundInfo = ctx.wordAt(fmtChannels);
            byteRate = ctx.dwordAt(fmtByteRate);
            if (byteRate == 0) {
                byteRate = ctx.dwordAt(fmtSampleRate);
                setTypeTag(e, "WAV*");
            }
        } else if (ctx.matchesText(0, "data")) {
            // A data chunk before "fmt " or with no rate at all has no time.
            e.duration = negativeTenths(tenthsOf(static_cast<uint32_t>(size), byteRate));
        } else if (ctx.matchesText(0, "LIST") && ctx.matchesText(listType, "INFO")) {
            // The list cannot reach past the end of the file.
            const uint64_t room = end - static_cast<uint64_t>(pos);
            const uint32_t listSize = static_cast<uint64_t>(static_cast<uint32_t>(size)) > room
                                          ? static_cast<uint32_t>(room)
                                          : static_cast<uint32_t>(size);
            title = ctx.readRiffTitle(static_cast<uint32_t>(pos), listSize).substr(0, descriptionMax);
        }
        const int64_t next = pos + static_cast<int64_t>(size) + 8;
        if (next <= pos) break;  // a size of -8 or less would not move the walk forward
        pos = next;
    }
    if (recognised) setDescription(e, ctx.cleanDescription(title));
}

void analyseVoc(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, std::string_view("Creative Voice File", vocMagicLength))) return;
    FileEntry& e = ctx.entry;
    startSoundEntry(e, ctx.wordAt(vocVersion) == vocVersion2 ? "VOC2" : "VOC ");
    VocState s;
    uint64_t pos = ctx.wordAt(vocFirstBlock);
    ctx.seek(pos);
    ctx.readIntoBuffer(vocArea, vocAreaRead);
    if (ctx.byteAt(vocArea) > vocHighestStartType) {
        pos %= 256;  // the offset's low byte
        ctx.seek(pos);
        ctx.readIntoBuffer(vocArea, vocAreaRead);
    }
    const uint64_t end = ctx.fileSize();
    // Each block moves pos forward by at least its 4 header bytes.
    while (ctx.byteAt(vocArea) != 0 && ctx.byteAt(vocArea) < vocLastType && pos < end) {
        const uint32_t size = ctx.readLE24(vocArea + 1);
        handleVocBlock(ctx, e, s, ctx.byteAt(vocArea), size);
        pos += vocHeaderLength + size;
        ctx.seek(pos);
        ctx.readIntoBuffer(vocArea, vocAreaRead);
    }
    setDescription(e, ctx.cleanDescription(s.text));
    e.duration = negativeTenths(s.blockTotal / 10.0);
}

void analyseIffSound(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    if (ctx.matchesText(0, "FORM")) {
        startSoundEntry(e, ctx.bytesAt(formType, 4));
        if (ctx.matchesText(formType, "8SVX")) {
            const double samples =
                static_cast<double>(ctx.bigEndianDwordAt(svxOneShot)) + ctx.bigEndianDwordAt(svxRepeat);
            e.duration = negativeTenths(tenthsOf(samples, ctx.bigEndianWordAt(svxRate)));  // rate 0: no time
        } else if (ctx.matchesText(formType, "AIFF")) {
            e.soundInfo = ctx.bigEndianWordAt(aiffChannels);
            if (ctx.byteAt(aiffExponentHigh) == aiffUsualExponent) {
                // The rate is the mantissa's top 16 bits times 2^(exponent - 14), for
                // every exponent byte: above 14 it still holds, only the low bits are lost.
                const double rate = std::ldexp(static_cast<double>(ctx.bigEndianWordAt(aiffMantissaTop)),
                                               ctx.byteAt(aiffExponentLow) - aiffExponentBias);
                e.duration = negativeTenths(tenthsOf(ctx.bigEndianDwordAt(aiffFrames), rate));  // mantissa 0: no time
            }
        }
        setDescription(e, iffTitle(ctx));
    } else if (ctx.matchesText(macBinaryType, "FSSDJOSH") || ctx.matchesText(macBinaryType, "FSSDSFX!")) {
        startSoundEntry(e, "MACS");
        const std::string name = ctx.bytesAt(macBinaryName + 1, ctx.byteAt(macBinaryName));
        setDescription(e, ctx.cleanDescription(name.substr(0, descriptionMax)));
    }
}

void analyseAu(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, ".snd")) return;
    FileEntry& e = ctx.entry;
    startSoundEntry(e, "AU  ");
    e.soundInfo = ctx.bigEndianWordAt(auChannels);
    double rate = ctx.bigEndianDwordAt(auRate);
    if (ctx.bigEndianWordAt(auEncoding) == auLinear16) {
        rate *= 2;
        setTypeTag(e, "AU16");
    }
    // No channels or no rate leaves the time at 0.
    e.duration = negativeTenths(tenthsOf(ctx.bigEndianDwordAt(auDataSize), e.soundInfo * rate));
}
