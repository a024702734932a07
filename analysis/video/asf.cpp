// ASF files (WMV and WMA): the header object's file properties and stream
// properties.
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"
#include "analysis/video/clip.h"

namespace {

constexpr uint8_t asfHeaderGuid[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t asfFileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t asfStreamProperties[] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t asfContentDescription[] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t asfAudioStream[] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                      0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr uint8_t asfVideoStream[] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                      0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr size_t asfGuid = 16;
constexpr uint64_t asfFirstObject = 30;
constexpr uint64_t asfObjectHeader = 24;
constexpr size_t asfPlayDuration = 64, asfPreroll = 80;  // 100 ns units; milliseconds
constexpr size_t asfStreamType = 24, asfTypeData = 78;
constexpr size_t asfVideoFourCc = 11 + 16;  // width, height, flags, format size, then BITMAPINFOHEADER's compression
constexpr size_t asfAudioChannels = 2;      // WAVEFORMATEX: format tag, then channels
constexpr int maxAsfObjects = 64;
constexpr CodecName asfCodecs[] = {{"WMV1", "WM1"}, {"WMV2", "WM2"}, {"WMV3", "WM3"}, {"WVC1", "VC1"}, {"MP43", "MP4"}};

uint64_t littleEndian64(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint64_t>(ctx.le32(at + 4)) << 32 | ctx.le32(at);
}

}  // namespace

void analyseAsf(AnalysisContext& ctx) {
    if (!ctx.bytesEqual(0, asfHeaderGuid, sizeof asfHeaderGuid - 1)) return;
    const uint64_t size = ctx.fileSize();
    const uint64_t headerEnd = littleEndian64(ctx, asfGuid) < size ? littleEndian64(ctx, asfGuid) : size;
    double seconds = 0;
    bool video = false, audio = false;
    uint64_t width = 0, height = 0;
    std::string codec, title;
    uint16_t channels = 0;
    uint64_t pos = asfFirstObject;
    for (int k = 0; k < maxAsfObjects && pos < headerEnd && headerEnd - pos >= asfObjectHeader; ++k) {
        const size_t got = loadBuffer(ctx, pos, mediaWindow);
        const uint64_t objectSize = littleEndian64(ctx, asfGuid);
        if (ctx.bytesEqual(0, asfFileProperties, asfGuid - 1)) {
            const double play = static_cast<double>(littleEndian64(ctx, asfPlayDuration)) / 1e7;
            const double preroll = static_cast<double>(littleEndian64(ctx, asfPreroll)) / 1e3;
            seconds = play > preroll ? play - preroll : 0;
        } else if (ctx.bytesEqual(0, asfStreamProperties, asfGuid - 1)) {
            if (ctx.bytesEqual(asfStreamType, asfVideoStream, asfGuid - 1) && !video) {
                video = true;
                width = ctx.le32(asfTypeData);
                height = ctx.le32(asfTypeData + 4);
                codec = ctx.slice(asfTypeData + asfVideoFourCc, 4);
            } else if (ctx.bytesEqual(asfStreamType, asfAudioStream, asfGuid - 1) && !audio) {
                audio = true;
                channels = ctx.le16(asfTypeData + asfAudioChannels);
            }
        } else if (ctx.bytesEqual(0, asfContentDescription, asfGuid - 1)) {
            const size_t length = ctx.le16(asfObjectHeader);
            const size_t text = asfObjectHeader + 10;  // five string lengths, the title's first
            const size_t held = got > text ? got - text : 0;
            title = utf16ToDosText(ctx.slice(text, length < held ? length : held), false);
        }
        if (objectSize < asfObjectHeader) break;  // an object holds at least its own header
        pos += objectSize;
    }
    FileEntry& e = ctx.entry;
    if (video) {
        startMediaPicture(ctx, kindAnimation, "WMV ");
        std::string_view name = codecNamed(codec, asfCodecs, std::size(asfCodecs));
        setClip(e, width, height, name.empty() ? std::string_view(codec).substr(0, 3) : name, seconds);
    } else {
        startMediaSound(e, kindSound, audio ? "WMA " : "ASF ");
        setDescription(e, ctx.cleanDescription(title));
        e.soundInfo = channels;
        e.duration = mediaDuration(seconds);
    }
}
