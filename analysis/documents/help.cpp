// Help files of Windows and OS/2: the title in their system file or header.
#include <cstdint>
#include <string>

#include "analysis/documents/title_bytes.h"
#include "analysis/frame/analysers.h"

namespace {

// Windows help: the internal directory names its files "|SYSTEM", "|CONTEXT", "|TOMAP", ...
void readWindowsHelp(AnalysisContext& ctx, FileEntry& e) {
    e.kind = kindHelp;
    setTypeTag(e, "WHLP");
    setDescription(e, "");
    // The directory's offset comes from the header still in the buffer, so it is taken before the
    // next read replaces those bytes.
    ctx.seek(uint64_t{ctx.le32(4)} + 55);
    ctx.readIntoBuffer(0, headerReadSize);
    bool hasSystem = false;
    uint64_t titlePosition = 0;
    for (size_t k = 0; k <= 240; ++k) {
        if (ctx.u8(k) != '|') continue;
        if (ctx.matches(k + 1, "CONTEXT")) setTypeTag(e, "WH31");
        if (ctx.matches(k + 1, "TOMAP")) setTypeTag(e, "WH30");
        if (ctx.matches(k + 1, "SYSTEM")) {
            hasSystem = true;
            // The 24-bit offset is little-endian after the name and its zero: bytes 34 12 01 (hex)
            // give 70196, plus 21 is 70217.
            titlePosition = uint64_t{ctx.u8(k + 10)} * 65536 + ctx.le16(k + 8) + 21;
        }
    }
    if (!hasSystem) return;
    // Added only after the whole scan, since |CONTEXT may come after |SYSTEM and change the tag.
    if (e.typeTag == "WH31") titlePosition += 4;
    ctx.seek(titlePosition);
    const size_t got = ctx.readIntoBuffer(0, headerReadSize);
    std::string description;
    // Stops at the bytes this read delivered, so a short read adds nothing beyond them to the
    // title.
    for (size_t k = 0; k < descriptionMax && k < got; ++k) appendChar(description, ctx.u8(k));
    setDescription(e, ctx.cleanDescription(ctx.mapHighChars(description)));
}

// Takes the title straight from the loaded header at a fixed place, without seeking.
void setHelp(AnalysisContext& ctx, const char* tag, size_t from, size_t length) {
    FileEntry& e = ctx.entry;
    e.kind = kindHelp;
    setTypeTag(e, tag);
    setDescription(e, ctx.cleanDescription(ctx.slice(from, length)));
}

}  // namespace

// Signatures are compared at offset 0; the fourth byte, 0x10 or 0x01, decides between OHLP and
// OINF. A file matching none goes on to analyseText.
void analyseHelp(AnalysisContext& ctx) {
    const uint8_t windowsHelp[] = {0x3F, 0x5F, 0x03};
    const uint8_t advisorHelp[] = {0x4C, 0x4E, 0x02};
    const uint8_t os2Help[] = {0x48, 0x53, 0x50, 0x10, 0x9B};
    const uint8_t os2Book[] = {0x48, 0x53, 0x50, 0x01, 0x9B};
    constexpr size_t os2Title = 107, os2TitleLength = 21;
    if (ctx.bytesEqual(0, windowsHelp, 2)) readWindowsHelp(ctx, ctx.entry);
    else if (ctx.bytesEqual(0, advisorHelp, 2)) setHelp(ctx, "AHLP", 16, 32);
    else if (ctx.bytesEqual(0, os2Help, 4)) setHelp(ctx, "OHLP", os2Title, os2TitleLength);
    else if (ctx.bytesEqual(0, os2Book, 4)) setHelp(ctx, "OINF", os2Title, os2TitleLength);
    else analyseText(ctx);
}
