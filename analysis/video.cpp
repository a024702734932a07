// Video clips: AVI and QuickTime movies. Neither container is walked: the
// fields are read where a file in the common layout holds them.
#include <string>

#include "analysis/analysers.h"
#include "analysis/frame.h"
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

// QuickTime: "mdat" first, then "moov" starting with "mvhd", then the first
// "trak" starting with "tkhd". Atoms are a BE size and a four-character type.
constexpr size_t atomType = 4;
constexpr size_t innerAtomSize = 8;    // the first atom inside a container atom
constexpr size_t innerAtomType = 12;
constexpr size_t atomHeaderSize = 8;
constexpr size_t movieAtomRead = 64;
constexpr size_t trackAtomRead = 256;
constexpr size_t trackWidth = 92;      // integer halves of the tkhd's 16.16 width and height
constexpr size_t trackHeight = 96;

// Seeks to pos and reads count bytes into the buffer at 0; false when pos
// lies at or past the end of the file, where no atom can start.
bool readAtomAt(AnalysisContext& ctx, uint64_t pos, size_t count) {
    if (pos >= ctx.fileSize()) return false;
    ctx.seek(pos);
    ctx.readIntoBuffer(0, count);
    return true;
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
    e.height = ctx.wordAt(aviHeight);
    ctx.setColoursFromBits(ctx.wordAt(aviBitCount));  // 32 bits or more: colourCount 0, blank
}

void analyseQuickTime(AnalysisContext& ctx) {
    if (!ctx.matchesText(atomType, "mdat")) return;
    ctx.initImageEntry();
    FileEntry& e = ctx.entry;
    e.kind = kindAnimation;
    setTypeTag(e, "QTM ");
    e.width = 0;
    e.height = 0;
    e.colours = 0;
    // Positions are added up in 64 bits so that a huge atom size cannot wrap back into the file.
    uint64_t pos = ctx.bigEndianDwordAt(0);  // the movie data atom's size: where the next atom starts
    if (!readAtomAt(ctx, pos, movieAtomRead)) return;
    if (!ctx.matchesText(atomType, "moov") || !ctx.matchesText(innerAtomType, "mvhd")) return;
    pos += atomHeaderSize + ctx.bigEndianDwordAt(innerAtomSize);  // past moov's header and the whole mvhd
    if (!readAtomAt(ctx, pos, trackAtomRead)) return;
    if (!ctx.matchesText(atomType, "trak") || !ctx.matchesText(innerAtomType, "tkhd")) return;
    e.width = ctx.bigEndianWordAt(trackWidth);
    e.height = ctx.bigEndianWordAt(trackHeight);
}
