// Video clips: AVI and QuickTime movies. Neither container is walked: the
// fields are read where a file in the common layout holds them.
#include <string>

#include "analysis/frame/analysers.h"
#include "console/national.h"

namespace {

// AVI: RIFF header, LIST hdrl with a 56-byte avih, LIST strl with a 56-byte
// strh, then the strf chunk holding the first stream's BITMAPINFOHEADER.
constexpr size_t aviFormType = 8;
constexpr size_t aviStreamType = 108;
constexpr size_t aviStreamHandler = 112;
constexpr size_t aviWidth = 176;
constexpr size_t aviHeight = 180;
constexpr size_t aviBitCount = 186;

struct CodecMark {
    const char* handler;
    char mark;
};

// The fourth character of the tag for the codecs the listing names.
constexpr CodecMark aviCodecMarks[] = {
    {"ULTI", 'U'}, {"MSVC", 'M'}, {"MRLE", 'M'}, {"RT21", 'I'}, {"IV31", 'I'}, {"IV32", 'I'}, {"CVID", 'C'},
};

// QuickTime and its family (MP4, M4V): atoms of a 32-bit BE size (1: a
// 64-bit size follows the type; 0: to the end of what holds it) and a
// four-character type. The movie atom "moov" may stand anywhere among the
// top-level atoms; its track atoms "trak" each begin with a track header.
constexpr size_t atomType = 4;
constexpr size_t atomLargeSize = 8;
constexpr uint64_t atomHeaderSize = 8, largeAtomHeaderSize = 16;
constexpr size_t atomRead = 16;
constexpr int atomCap = 256;          // atoms looked at on each level
constexpr size_t trackHeaderRead = 104;
constexpr size_t trackHeaderVersion = 8;
constexpr size_t trackWidth = 84, trackHeight = 88;   // 16.16 fixed point, in a version 0 header
constexpr size_t trackVersion1Shift = 12;             // version 1 has 64-bit times and duration
// The types a movie file may start with.
constexpr const char* firstAtomTypes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};

struct Atom {
    uint64_t start = 0, body = 0, end = 0;
};

// The first atom of `type` among those from pos to limit; the buffer then holds its header.
bool findAtom(AnalysisContext& ctx, uint64_t pos, uint64_t limit, const char* type, Atom& found) {
    for (int step = 0; step < atomCap && pos < limit && limit - pos >= atomHeaderSize; ++step) {
        ctx.readAt(pos, 0, atomRead);
        const uint32_t size = ctx.bigEndianDwordAt(0);
        Atom a{pos, pos + atomHeaderSize, limit};
        if (size == 1) {
            const uint64_t large = uint64_t{ctx.bigEndianDwordAt(atomLargeSize)} << 32 | ctx.bigEndianDwordAt(atomLargeSize + 4);
            a.body = pos + largeAtomHeaderSize;
            if (large < largeAtomHeaderSize) return false;  // would not move on
            a.end = large < limit - pos ? pos + large : limit;
        } else if (size != 0) {
            if (size < atomHeaderSize) return false;
            a.end = size < limit - pos ? pos + size : limit;
        }
        if (ctx.matchesText(atomType, type)) {
            found = a;
            return true;
        }
        pos = a.end;
    }
    return false;
}

}  // namespace

void analyseAvi(AnalysisContext& ctx) {
    if (!ctx.matchesText(0, "RIFF") || !ctx.matchesText(aviFormType, "AVI ")) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    e.kind = kindAnimation;
    std::string tag = "AVI ";
    if (ctx.matchesText(aviStreamType, "vids")) {
        const std::string handler = upperCaseNational(ctx.bytesAt(aviStreamHandler, 4));
        for (const CodecMark& codec : aviCodecMarks)
            if (handler == codec.handler) tag[3] = codec.mark;
    }
    setTypeTag(e, tag);
    // Read whatever the stream is; another layout gives whatever bytes lie here.
    e.width = ctx.wordAt(aviWidth);
    // A negative height marks frames stored top-down.
    const auto height = static_cast<int32_t>(ctx.dwordAt(aviHeight));
    e.height = static_cast<uint16_t>(height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height));
    ctx.setColoursFromBits(ctx.wordAt(aviBitCount));  // 32 bits or more: colourCount 0, blank
}

void analyseQuickTime(AnalysisContext& ctx) {
    bool known = false;
    for (const char* type : firstAtomTypes) known = known || ctx.matchesText(atomType, type);
    if (!known) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    e.kind = kindAnimation;
    setTypeTag(e, "QTM ");
    e.width = 0;
    e.height = 0;
    e.colours = 0;
    Atom movie, track, header;
    if (!findAtom(ctx, 0, ctx.fileSize(), "moov", movie)) return;
    // The first track with a picture (sound tracks have no width) gives the frame size.
    uint64_t pos = movie.body;
    for (int step = 0; step < atomCap && findAtom(ctx, pos, movie.end, "trak", track); ++step) {
        pos = track.end;
        if (!findAtom(ctx, track.body, track.end, "tkhd", header)) continue;
        ctx.readAt(header.start, 0, trackHeaderRead);
        const size_t shift = ctx.byteAt(trackHeaderVersion) == 1 ? trackVersion1Shift : 0;
        e.width = ctx.bigEndianWordAt(trackWidth + shift);
        e.height = ctx.bigEndianWordAt(trackHeight + shift);
        if (e.width != 0 && e.height != 0) return;
    }
}
