// Sampled sound: RIFF WAVE, Creative Voice, IFF sound (8SVX, AIFF) and .snd
// audio. Each works out the playing time from its header fields.
#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/containers/riff_iff.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"
#include "analysis/read/unicode_text.h"

namespace {

// Seconds for `amount` units at `perSecond` units a second; a zero divisor
// gives no time at all rather than a failure.
double secondsOf(double amount, double perSecond) { return perSecond > 0 ? amount / perSecond : 0; }

void startSoundEntry(FileEntry& e, const std::string& tag) {
    e.kind = kindSound;
    setTypeTag(e, tag);
    e.soundInfo = 1;
    e.duration = 0;
    e.sampleRate = 0;
    setDescription(e, "");
}

// --- RIFF WAVE ---------------------------------------------------------------

constexpr size_t riffForm = 8;
constexpr size_t riffFirstChunk = 12;
constexpr size_t fmtFormatTag = 0, fmtChannels = 2, fmtSampleRate = 4, fmtByteRate = 8;  // in "fmt "
constexpr size_t factSamples = 0;    // in "fact": samples of one channel
constexpr size_t ds64DataSize = 8;   // in RF64's "ds64", after the 64-bit RIFF size
constexpr uint16_t wavePcm = 1;
constexpr uint64_t wrappedSizeStep = uint64_t{1} << 32;

struct WaveFacts {
    bool format = false;
    bool data = false;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    double sampleRate = 0;
    double byteRate = 0;
    double factSamples = 0;
    uint64_t largeData = 0;  // RF64: the data size that its 32-bit field cannot hold
    uint64_t dataBytes = 0;
    std::string title;
};

uint64_t qwordAt(const AnalysisContext& ctx, size_t at) { return uint64_t{ctx.le32(at + 4)} << 32 | ctx.le32(at); }

// The bytes of a data chunk: RF64 states them in ds64; a size left unknown
// runs to the end of the file; a size that a writer cut to 32 bits (a WAV
// past 4 GiB) is the rest of the file when the rest matches it modulo 2^32.
uint64_t waveDataBytes(const AnalysisContext& ctx, const Chunk& c, uint64_t largeData) {
    if (largeData > 0) return largeData;
    if (c.statedSize == chunkSizeUnknown) return c.size;
    const uint64_t rest = ctx.fileSize() - c.body;
    if (rest >= wrappedSizeStep && (rest - c.statedSize) % wrappedSizeStep <= 1) return rest - (rest - c.statedSize) % wrappedSizeStep;
    return c.statedSize;
}

// --- Creative Voice File -------------------------------------------------------

constexpr size_t vocMagicLength = 19;
constexpr size_t vocFirstBlock = 0x14;
constexpr size_t vocVersion = 0x16;
constexpr uint16_t vocVersion2 = 0x0114;
constexpr size_t vocArea = 256;     // the block area behind the header
constexpr size_t vocAreaRead = 64;
constexpr size_t vocHeaderLength = 4;  // type byte and 24-bit size
constexpr uint32_t vocMaxBlocks = 65536;  // a walk of empty blocks stops here
constexpr uint8_t vocLastType = 20;    // types from here on end the walk
constexpr uint8_t vocHighestStartType = 10;
constexpr size_t vocTextMax = 32;
constexpr size_t vocPeek = 512;            // the buffer offset of the byte after a block
constexpr uint64_t vocWrapStep = uint64_t{1} << 24;

uint8_t vocData(const AnalysisContext& ctx, size_t k) { return ctx.u8(vocArea + vocHeaderLength + k); }

uint16_t vocWord(const AnalysisContext& ctx, size_t k) { return ctx.le16(vocArea + vocHeaderLength + k); }

// Rate of a time constant: 1 000 000 / (256 - constant), rounded.
double timeConstantRate(uint8_t constant) { return roundedHalfAway(1000000.0 / (256 - constant)); }

// The hundredths of a block, with the divisor the block supplies; a zero
// divisor (no rate known yet, or a frame size of 0) adds nothing.
double hundredthsOf(double amount, double divisor) { return divisor > 0 ? amount * 100 / divisor : 0; }

void addHundredths(double& total, double hundredths) {
    const double rounded = roundedHalfAway(hundredths);
    if (rounded > 0) total += rounded;
}

// A writer that puts a recording of 16 MiB or more into one block leaves
// only the low 24 bits of its size: the block then ends where the data of
// the file ends (before its terminator byte), and the next "block" is no
// block at all.
uint64_t vocBlockSize(AnalysisContext& ctx, uint64_t pos, uint32_t size) {
    const uint64_t end = ctx.fileSize(), next = pos + vocHeaderLength + size;
    if (next >= end) return size;
    ctx.readAt(next, vocPeek, 1);
    if (ctx.u8(vocPeek) < vocLastType) return size;
    const uint64_t rest = end - next, beyond = rest % vocWrapStep;
    return beyond <= 1 && rest >= vocWrapStep ? size + rest - beyond : size;
}

struct VocState {
    double blockTotal = 0;  // hundredths of a second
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

void handleVocBlock(const AnalysisContext& ctx, FileEntry& e, VocState& s, uint8_t type, double size) {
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
        s.extendedRate = roundedHalfAway(256000000.0 / (s.frameFactor * (65536.0 - vocWord(ctx, 0))));
        break;
    case 9:  // new sound data: rate, bits, channels, format
        setPackFactorOfFormat(s, vocWord(ctx, 6));
        e.soundInfo = vocData(ctx, 5);
        s.frameFactor = static_cast<double>(vocData(ctx, 4) / 8) * vocData(ctx, 5);
        s.lastRate = ctx.le32(vocArea + vocHeaderLength);
        addHundredths(s.blockTotal,
                      hundredthsOf(size * s.packFactor * s.repeatCount, s.frameFactor * s.lastRate));
        break;
    default:  // 4 (marker) and 10 to 19 carry no time
        break;
    }
}

// --- IFF FORM sound ----------------------------------------------------------
// The chunks of a FORM are walked through the file: AIFF writers put COMT,
// NAME, ANNO, FVER or APPL before COMM, 8SVX writers ANNO and CHAN between
// VHDR and BODY. Chunks are padded to an even length.

constexpr size_t formType = 8;
constexpr uint64_t formHeader = 12;        // "FORM", size, type
constexpr size_t iffChunkRead = 64;        // the fields taken from a chunk
constexpr size_t iffNameLength = 32;
constexpr size_t svxOneShot = 0, svxRepeat = 4, svxRate = 12;  // in VHDR
constexpr uint32_t svxStereo = 6;          // CHAN: 2 left, 4 right, 6 both
constexpr size_t commChannels = 0, commFrames = 2, commSampleBits = 6, commRate = 8;  // in COMM
constexpr size_t ssndHeader = 8;           // SSND: offset and block size before the samples
constexpr int extendedBias = 16383 + 63;   // exponent bias of the 80-bit rate, with the mantissa as an integer
constexpr size_t macBinaryType = 65;
constexpr size_t macBinaryName = 1;

struct IffSoundFacts {
    bool voiceHeader = false;  // 8SVX VHDR
    bool common = false;       // AIFF COMM
    double samples = 0;        // 8SVX: one-shot and repeat samples of one channel
    double rate = 0;
    uint16_t channels = 1;
    uint16_t sampleBits = 0;
    double frames = 0;         // AIFF: sample frames, from COMM or else from SSND's size
    double soundBytes = 0;
    std::string title;
    bool named = false;
    uint64_t nameAt = 0, nameSize = 0;  // the whole NAME text, read for the catalog
};

// The 80-bit IEEE extended rate of a COMM chunk at offset.
double extendedRate(const AnalysisContext& ctx, size_t offset) {
    const int exponent = ctx.be16(offset) & 0x7FFF;
    const uint64_t mantissa = uint64_t{ctx.be32(offset + 2)} << 32 | ctx.be32(offset + 6);
    if (exponent == 0 || mantissa == 0) return 0;
    return timesPowerOfTwo(static_cast<double>(mantissa), exponent - extendedBias);
}

void takeIffChunk(const AnalysisContext& ctx, IffSoundFacts& f, const Chunk& c, size_t got) {
    const uint64_t size = c.size;
    const size_t d = chunkHeader;
    if (ctx.matches(0, "VHDR")) {
        f.voiceHeader = true;
        f.samples = static_cast<double>(ctx.be32(d + svxOneShot)) + ctx.be32(d + svxRepeat);
        f.rate = ctx.be16(d + svxRate);
    } else if (ctx.matches(0, "CHAN")) {
        f.channels = ctx.be32(d) == svxStereo ? 2 : 1;
    } else if (ctx.matches(0, "COMM")) {
        f.common = true;
        f.channels = ctx.be16(d + commChannels);
        f.frames = ctx.be32(d + commFrames);
        f.sampleBits = ctx.be16(d + commSampleBits);
        f.rate = extendedRate(ctx, d + commRate);
    } else if (ctx.matches(0, "SSND")) {
        f.soundBytes = size > ssndHeader ? size - ssndHeader : 0;
    } else if (ctx.matches(0, "NAME") && !f.named) {
        // At most 32 bytes, no more than the chunk holds (its text need not end in a zero byte).
        f.named = true;
        size_t length = size < iffNameLength ? size : iffNameLength;
        if (got < d + length) length = got > d ? got - d : 0;
        f.title = ctx.slice(d, length);
        f.nameAt = c.body;
        f.nameSize = size;
    }
}

// Walks the chunks of the FORM up to its end, the file's end or BODY (8SVX
// puts every property before its samples).
IffSoundFacts walkIffSound(AnalysisContext& ctx) {
    IffSoundFacts f;
    ChunkWalk walk(ctx, formHeader, formEnd(ctx, true), true, iffChunkRead);
    Chunk c;
    while (walk.next(c) && !c.is("BODY")) takeIffChunk(ctx, f, c, ctx.heldBytes(0, chunkHeader + iffChunkRead).size());
    // A COMM that gives no frame count (a writer that could not seek back) leaves the sound bytes to count them.
    if (f.common && f.frames == 0 && f.channels != 0 && f.sampleBits != 0)
        f.frames = f.soundBytes / (f.channels * ((f.sampleBits + 7u) / 8));
    return f;
}

// --- .snd audio ----------------------------------------------------------------

constexpr size_t auDataOffset = 4;
constexpr size_t auDataSize = 8;
constexpr size_t auEncoding = 14;
constexpr size_t auRate = 16;
constexpr size_t auChannels = 22;
constexpr uint16_t auLinear16 = 3;
constexpr uint32_t auUnknownSize = 0xFFFFFFFF;  // the data run to the end of the file

struct AuEncoding {
    uint16_t encoding;
    uint8_t bytesPerSample;
};
// mu-law, 8-, 16-, 24- and 32-bit linear, float, double, A-law; others count a byte a sample.
constexpr AuEncoding auEncodings[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 8}, {27, 1}};

}  // namespace

void analyseWave(AnalysisContext& ctx) {
    const bool rf64 = ctx.matches(0, "RF64") || ctx.matches(0, "BW64");
    if (!(ctx.matches(0, "RIFF") || rf64) || !ctx.matches(riffForm, "WAVE")) return;
    FileEntry& e = ctx.entry;
    WaveFacts w;
    ChunkWalk walk(ctx, riffFirstChunk, formEnd(ctx, false), false);
    Chunk c;
    while (walk.next(c)) {
        if (c.is("fmt ")) {
            w.format = true;
            w.formatTag = ctx.le16(chunkHeader + fmtFormatTag);
            w.channels = ctx.le16(chunkHeader + fmtChannels);
            w.sampleRate = ctx.le32(chunkHeader + fmtSampleRate);
            w.byteRate = ctx.le32(chunkHeader + fmtByteRate);
        } else if (c.is("ds64")) {
            w.largeData = qwordAt(ctx, chunkHeader + ds64DataSize);
        } else if (c.is("fact")) {
            w.factSamples = ctx.le32(chunkHeader + factSamples);
        } else if (c.is("data")) {
            w.data = true;
            w.dataBytes = waveDataBytes(ctx, c, rf64 ? w.largeData : 0);
            if (w.dataBytes != c.size) walk.resumeAt(c.body + w.dataBytes + (w.dataBytes & 1));
        } else if (c.is("LIST") && ctx.matches(chunkHeader, "INFO")) {
            w.title = riffInfoTitle(ctx, c);
        }
    }
    if (!w.format) return;  // a RIFF WAVE without a format chunk stays unrecognised
    e.kind = kindSound;
    setTypeTag(e, rf64 ? "RF64" : "WAVE");
    e.soundInfo = w.channels;
    e.sampleRate = sampleRateField(w.sampleRate);
    double perSecond = w.byteRate;
    if (perSecond == 0) {
        perSecond = w.sampleRate;
        setTypeTag(e, "WAV*");  // timed at a byte a sample: an estimate
    }
    // A compressed format counts its samples in the fact chunk: its byte rate is an average.
    if (w.formatTag != wavePcm && w.factSamples > 0 && w.sampleRate > 0) e.duration = mediaDuration(w.factSamples / w.sampleRate);
    else if (w.data && perSecond > 0) e.duration = mediaDuration(static_cast<double>(w.dataBytes) / perSecond);
    else markUnknown(e, factDuration);
    setDescription(e, ctx.cleanDescription(w.title));
    setTitle(e, unnamedEncodingAsUtf8(w.title));
}

void analyseVoc(AnalysisContext& ctx) {
    if (!ctx.matches(0, std::string_view("Creative Voice File", vocMagicLength))) return;
    FileEntry& e = ctx.entry;
    startSoundEntry(e, ctx.le16(vocVersion) == vocVersion2 ? "VOC2" : "VOC ");
    VocState s;
    uint64_t pos = ctx.le16(vocFirstBlock);
    ctx.seek(pos);
    ctx.readIntoBuffer(vocArea, vocAreaRead);
    if (ctx.u8(vocArea) > vocHighestStartType) {
        pos %= 256;  // the offset's low byte
        ctx.seek(pos);
        ctx.readIntoBuffer(vocArea, vocAreaRead);
    }
    const uint64_t end = ctx.fileSize();
    // Each block moves pos forward by at least its 4 header bytes.
    for (uint32_t blocks = 0;
         ctx.u8(vocArea) != 0 && ctx.u8(vocArea) < vocLastType && pos < end && blocks < vocMaxBlocks; ++blocks) {
        const uint8_t type = ctx.u8(vocArea);
        const bool samples = type == 1 || type == 2 || type == 9;
        const uint64_t size = samples ? vocBlockSize(ctx, pos, ctx.le24(vocArea + 1)) : ctx.le24(vocArea + 1);
        handleVocBlock(ctx, e, s, type, static_cast<double>(size));
        pos += vocHeaderLength + size;
        ctx.seek(pos);
        ctx.readIntoBuffer(vocArea, vocAreaRead);
    }
    setDescription(e, ctx.cleanDescription(s.text));
    e.duration = mediaDuration(s.blockTotal / 100);
}

void analyseIffSound(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    if (ctx.matches(0, "FORM")) {
        startSoundEntry(e, ctx.slice(formType, 4));
        const bool svx = ctx.matches(formType, "8SVX");
        const bool aiff = ctx.matches(formType, "AIFF") || ctx.matches(formType, "AIFC");
        const IffSoundFacts f = walkIffSound(ctx);
        if (svx && f.voiceHeader) {
            e.soundInfo = f.channels;
            e.sampleRate = sampleRateField(f.rate);
            e.duration = mediaDuration(secondsOf(f.samples, f.rate));  // rate 0: no time
        } else if (aiff && f.common) {
            e.soundInfo = f.channels;
            e.sampleRate = sampleRateField(f.rate);
            e.duration = mediaDuration(secondsOf(f.frames, f.rate));
        }
        setDescription(e, f.named ? ctx.cleanDescription(f.title) : std::string());
        if (f.named) {
            const std::string name = readWindow(ctx, f.nameAt, f.nameSize < titleMax ? static_cast<size_t>(f.nameSize) : titleMax).slice(0, titleMax);
            setTitle(e, unnamedEncodingAsUtf8(name));
        }
    } else if (ctx.matches(macBinaryType, "FSSDJOSH") || ctx.matches(macBinaryType, "FSSDSFX!")) {
        startSoundEntry(e, "MACS");
        const std::string name = ctx.slice(macBinaryName + 1, ctx.u8(macBinaryName));
        setDescription(e, ctx.cleanDescription(name.substr(0, descriptionMax)));
    }
}

void analyseIffSoundForm(AnalysisContext& ctx) {
    if (!ctx.matches(0, "FORM")) return;
    if (ctx.matches(formType, "8SVX") || ctx.matches(formType, "AIFF") || ctx.matches(formType, "AIFC"))
        analyseIffSound(ctx);
}

void analyseAu(AnalysisContext& ctx) {
    if (!ctx.matches(0, ".snd")) return;
    FileEntry& e = ctx.entry;
    startSoundEntry(e, "AU  ");
    e.soundInfo = ctx.be16(auChannels);
    const uint16_t encoding = ctx.be16(auEncoding);
    if (encoding == auLinear16) setTypeTag(e, "AU16");
    double bytesPerSample = 1;
    for (const AuEncoding& known : auEncodings)
        if (known.encoding == encoding) bytesPerSample = known.bytesPerSample;
    double size = ctx.be32(auDataSize);
    if (ctx.be32(auDataSize) == auUnknownSize) {
        const uint64_t start = ctx.be32(auDataOffset), fileSize = ctx.fileSize();
        size = fileSize > start ? static_cast<double>(fileSize - start) : 0;
    }
    e.sampleRate = sampleRateField(ctx.be32(auRate));
    // No channels or no rate leaves the time at 0.
    e.duration = mediaDuration(secondsOf(size, e.soundInfo * bytesPerSample * ctx.be32(auRate)));
}
