// Raw AAC in ADTS frames and Dolby AC-3 streams: frames with a header of
// their own and nothing around them. ADTS frames state their length, so the
// frames are walked within a bound; AC-3 has a constant bit rate, so the
// file's size gives the time.
#include <cstdint>
#include <string>

#include "analysis/frame/analysers.h"
#include "analysis/frame/media_entry.h"

namespace {

// --- ADTS ----------------------------------------------------------------------
// 12 bits of sync, MPEG version, layer 00, no-CRC bit; profile, 4 bits of rate
// index, 3 of channel configuration, then 13 bits of frame length.
constexpr size_t adtsHeader = 7;
constexpr double adtsSamples = 1024;  // per raw data block
constexpr uint32_t adtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
constexpr int maxAdtsWindows = 64;    // 256 KB of frames read at most
constexpr int maxAdtsFrames = 65536;

struct AdtsFrame {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint32_t length = 0;
    uint32_t blocks = 1;
};

bool adtsFrameAt(const AnalysisContext& ctx, size_t at, AdtsFrame& f) {
    if (ctx.u8(at) != 0xFF || (ctx.u8(at + 1) & 0xF6) != 0xF0) return false;
    const uint8_t rateIndex = ctx.u8(at + 2) >> 2 & 0x0F;
    if (rateIndex >= std::size(adtsRates)) return false;
    f.rate = adtsRates[rateIndex];
    const uint8_t config = static_cast<uint8_t>((ctx.u8(at + 2) & 1) << 2 | ctx.u8(at + 3) >> 6);
    f.channels = config == 7 ? 8 : config;  // configuration 7 is 7.1; 0 is stated in the stream itself
    f.length = (ctx.u8(at + 3) & 3u) << 11 | static_cast<uint32_t>(ctx.u8(at + 4)) << 3 | ctx.u8(at + 5) >> 5;
    f.blocks = (ctx.u8(at + 6) & 3u) + 1;
    return f.length >= adtsHeader;
}

// --- AC-3 -------------------------------------------------------------------------
// 0B77h, CRC, 2 bits of rate code and 6 of frame size code, 5 bits of
// stream id (8 or less for AC-3), 3 of mode, then the channel mode.
constexpr uint32_t ac3Rates[3] = {48000, 44100, 32000};
constexpr uint16_t ac3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint8_t ac3ModeChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint8_t ac3LastStreamId = 10;

// Bits read from the buffer, the most significant first.
struct BitReader {
    const AnalysisContext& ctx;
    size_t bit = 0;
    uint32_t take(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k, ++bit) v = v << 1 | (ctx.u8(bit / 8) >> (7 - bit % 8) & 1u);
        return v;
    }
};

}  // namespace

void analyseAdts(AnalysisContext& ctx) {
    AdtsFrame first;
    if (!adtsFrameAt(ctx, 0, first)) return;
    // The next frame must follow where the first one's length puts it.
    const uint64_t size = ctx.fileSize();
    if (first.length + adtsHeader <= size) {
        AdtsFrame next;
        if (loadBuffer(ctx, first.length, adtsHeader) < adtsHeader || !adtsFrameAt(ctx, 0, next) || next.rate != first.rate) return;
    }
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, "AAC ");
    setDescription(e, ctx.cleanDescription(""));
    e.soundInfo = first.channels;
    if (first.channels == 0) markUnknown(e, factSoundInfo);
    uint64_t pos = 0, blocks = 0, bytes = 0;
    bool complete = false;
    uint64_t windowStart = 0;
    size_t got = 0;
    int windows = 0;
    for (int k = 0; k < maxAdtsFrames; ++k) {
        if (pos + adtsHeader > size) {
            complete = true;
            break;
        }
        if (pos + adtsHeader > windowStart + got) {
            if (windows++ == maxAdtsWindows) break;
            windowStart = pos;
            got = loadBuffer(ctx, pos, mediaWindow);
        }
        AdtsFrame f;
        if (!adtsFrameAt(ctx, static_cast<size_t>(pos - windowStart), f)) {
            complete = true;  // what follows the last frame is no frame
            break;
        }
        blocks += f.blocks;
        bytes += f.length;
        pos += f.length;
    }
    double allBlocks = static_cast<double>(blocks);
    if (!complete && bytes > 0) {
        // Past the bound: the average frame of those walked, marked as an estimate.
        allBlocks = allBlocks * static_cast<double>(size) / static_cast<double>(bytes);
        setTypeTag(e, "AAC*");
    }
    e.duration = mediaDuration(allBlocks * adtsSamples / first.rate);
}

void analyseAc3(AnalysisContext& ctx) {
    if (ctx.be16(0) != 0x0B77) return;
    BitReader r{ctx, 32};
    const uint32_t rateCode = r.take(2), sizeCode = r.take(6), streamId = r.take(5);
    if (rateCode >= std::size(ac3Rates) || sizeCode / 2 >= std::size(ac3BitRates) || streamId > ac3LastStreamId) return;
    r.take(3);  // bit stream mode
    const uint32_t mode = r.take(3);
    if ((mode & 1) && mode != 1) r.take(2);  // centre mix level
    if (mode & 4) r.take(2);                 // surround mix level
    if (mode == 2) r.take(2);                // Dolby surround mode
    const uint32_t lfe = r.take(1);
    FileEntry& e = ctx.entry;
    startMediaSound(e, kindSound, "AC3 ");
    setDescription(e, ctx.cleanDescription(""));
    e.soundInfo = static_cast<uint16_t>(ac3ModeChannels[mode] + lfe);
    e.duration = mediaDuration(static_cast<double>(ctx.fileSize()) * 8 / (ac3BitRates[sizeCode / 2] * 1000.0));
}
