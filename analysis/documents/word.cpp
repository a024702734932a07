// Word documents for DOS and for Windows: the title of the summary information.
#include <cstdint>
#include <string>

#include "analysis/documents/title_bytes.h"
#include "analysis/frame/analysers.h"

namespace {

constexpr size_t secondBlock = 256;  // where reads beyond the header go in the buffer

// Word for DOS: the summary block at W(28) x 128 holds the title between two offsets.
void readWordTitle(AnalysisContext& ctx, FileEntry& e) {
    ctx.seek(uint64_t{ctx.le16(28)} * 128);
    const size_t got = ctx.readIntoBuffer(secondBlock, headerReadSize);
    const size_t first = ctx.le16(secondBlock), end = ctx.le16(secondBlock + 2);
    std::string description;
    // Offsets beyond the bytes read (or past the end of the file) give no title characters.
    for (size_t k = first; k < end && k < got && description.size() < descriptionMax; ++k)
        appendChar(description, ctx.u8(secondBlock + k));
    setDescription(e, ctx.cleanDescription(description));
}

// Word for Windows: the title is the third of the length-prefixed strings at the position given.
void readWinWordTitle(AnalysisContext& ctx, FileEntry& e, size_t positionField) {
    ctx.seek(secondBlock);
    ctx.readIntoBuffer(secondBlock, 64);
    ctx.seek(uint64_t{ctx.le32(positionField)} + 2);
    const size_t got = ctx.readIntoBuffer(0, headerReadSize);
    const size_t a = ctx.u8(0) + 1u;
    const size_t b = a + ctx.u8(a) + 1u;
    std::string description;
    // Only the bytes that this read delivered count; a string that runs past them is cut.
    for (size_t k = b + 1; k <= b + ctx.u8(b) && k < got && description.size() < descriptionMax; ++k)
        appendChar(description, ctx.u8(k));
    setDescription(e, ctx.cleanDescription(ctx.mapHighChars(description)));
}

}  // namespace

void analyseWordDoc(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    const uint16_t magic = ctx.be16(0);
    if (magic == 0x31BE) {
        e.kind = kindText;
        setDescription(e, "");
        // Write keeps a non-zero byte at 96 and a zero at 98, where Word for DOS has its page count.
        if (ctx.u8(96) != 0 && ctx.u8(98) == 0) {
            setTypeTag(e, "WWRI");
            return;
        }
        setTypeTag(e, "WORD");
        readWordTitle(ctx, e);
    } else if (magic == 0x32BE) {
        e.kind = kindText;
        setTypeTag(e, "WWRI");
        setDescription(e, "");
    } else if (magic == 0x9BA5) {
        e.kind = kindText;
        setTypeTag(e, "WfW1");
        readWinWordTitle(ctx, e, 268);
    } else if (magic == 0xDBA5) {
        e.kind = kindText;
        setTypeTag(e, "WfW2");
        setDescription(e, "");
        readWinWordTitle(ctx, e, 280);
    } else {
        analyseText(ctx);
    }
}
