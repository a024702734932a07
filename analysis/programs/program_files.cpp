// Program-related files other than MZ executables: COM programs, program
// information files, NetWare modules, device drivers, Windows program
// groups, Turbo Pascal units and object modules.
#include <algorithm>

#include "analysis/frame/analysers.h"
#include "analysis/programs/exe.h"

namespace {

constexpr uint16_t mzSignature = 0x5A4D;  // "MZ"

constexpr uint16_t pif2Size = 369;
constexpr size_t pif2Mark = 367;
constexpr uint16_t pif2MarkValue = 0x60E0;
constexpr uint16_t pif3Size = 545;
constexpr size_t pif3Mark = 369;
constexpr uint16_t pif3MarkValue = 0x494D;  // "MI"
constexpr uint16_t dvpSize = 416;
constexpr uint16_t pifReadLimit = 1024;
constexpr size_t pifTitle = 2;
constexpr size_t pifTitleLength = 31;  // the 30-character title and the byte after it

constexpr size_t nlmDescription = 0x82;
constexpr size_t vapHeaderParagraphs = 0x08;
constexpr size_t vapDescription = 0x22;
constexpr size_t groupNameOffset = 0x16;
constexpr size_t groupNameLength = 32;
constexpr size_t unitVersion = 3;
constexpr size_t unitNamePointer = 8;
constexpr size_t unitNameRead = 64;
constexpr uint8_t objTranslatorHeader = 0x80;
constexpr size_t objModuleName = 3;

// Sets the fields every recognised program-related file shares.
void recognise(AnalysisContext& ctx, uint8_t kind, const std::string& tag, const std::string& description) {
    FileEntry& entry = ctx.entry;
    entry.kind = kind;
    setTypeTag(entry, tag);
    setDescription(entry, description);
    entry.versionMinor = 0;
    entry.versionMajor = 0;
    entry.programFlags = 0;
}

// A length-prefixed text in the first bytes that the frame read; a file
// shorter than the text gives only the bytes that it holds.
std::string headerText(AnalysisContext& ctx, size_t offset) {
    const uint64_t inFile = std::min<uint64_t>(ctx.fileSize(), headerReadSize);
    if (offset >= inFile) return {};
    return lengthPrefixedAt(ctx, offset).substr(0, inFile - offset - 1);
}

}  // namespace

void analyseCom(AnalysisContext& ctx) {
    if (ctx.fileSize() == 0) return;  // any bytes may be a program, but no bytes are none
    if (ctx.le16(0) == mzSignature) {
        analyseExecutable(ctx);
        return;
    }
    recognise(ctx, kindProgram, "COM ", "");
}

void analysePif(AnalysisContext& ctx) {
    FileEntry& entry = ctx.entry;
    setTypeTag(entry, "");
    const uint16_t size = static_cast<uint16_t>(ctx.fileSize());
    if (size > headerReadSize && size < pifReadLimit) {
        ctx.seek(headerReadSize);
        ctx.readIntoBuffer(headerReadSize, size - headerReadSize);
    }
    std::string tag;
    if (size == pif2Size && ctx.le16(pif2Mark) == pif2MarkValue) tag = "PIF2";
    else if (size == pif3Size && ctx.le16(pif3Mark) == pif3MarkValue) tag = "PIF3";
    else if (size == dvpSize) tag = "DVP ";
    else return;
    std::string title = ctx.slice(pifTitle, pifTitleLength);
    if (tag == "PIF3") title = ctx.mapHighChars(title);  // Windows 3 titles are in the Windows character set
    recognise(ctx, kindProgramInfo, tag, ctx.cleanDescription(title));
}

void analyseNlm(AnalysisContext& ctx) {
    if (!ctx.matches(0, "NetWare Loadable Module")) return;
    recognise(ctx, kindProgram, "NLM ",
              ctx.cleanDescription(headerText(ctx, nlmDescription).substr(0, descriptionMax)));
}

void analyseVap(AnalysisContext& ctx) {
    if (ctx.le16(0) != mzSignature) return;
    ctx.readAt(static_cast<uint16_t>(ctx.le16(vapHeaderParagraphs) * 16), 0, headerReadSize);
    if (!ctx.matches(0, "NWProc")) return;
    std::string text;
    for (size_t k = 0; k < descriptionMax && ctx.u8(vapDescription + k) >= 0x20; ++k)
        text.push_back(static_cast<char>(ctx.u8(vapDescription + k)));
    recognise(ctx, kindProgram, "VAP ", ctx.cleanDescription(text));
}

void analyseDriver(AnalysisContext& ctx) {
    if (ctx.le16(0) == mzSignature) {
        analyseExecutable(ctx);
        return;
    }
    std::string list = readDriverChain(ctx, 0).substr(0, descriptionMax);
    if (list.empty()) return;
    if (list.size() == ctx.descriptionWidth()) list.replace(list.size() - 2, 2, "..");  // the list was cut
    else list.back() = ' ';                                                           // the last device's bar
    recognise(ctx, kindProgram, "DDEV", ctx.cleanDescription(list));
}

void analyseGroup(AnalysisContext& ctx) {
    if (!ctx.matches(0, "PMC")) return;
    // A name beyond the end of the file reads as zero: an empty description.
    ctx.readAt(ctx.le16(groupNameOffset), 0, groupNameLength);
    recognise(ctx, kindProgramInfo, "WGRP", ctx.cleanDescription(ctx.mapHighChars(ctx.slice(0, groupNameLength))));
}

void analyseUnit(AnalysisContext& ctx) {
    if (!ctx.matches(0, "TPU")) return;
    const uint8_t version = ctx.u8(unitVersion);
    std::string tag = "TPU ";
    switch (version) {
    case '5': tag = "TPU5"; break;
    case '6': tag = "TP55"; break;
    case '9': tag = "TPU6"; break;
    case 'Q': tag = "TPU7"; break;
    default: break;
    }
    uint16_t pos = static_cast<uint16_t>(ctx.le16(unitNamePointer) + 3);
    if (version < '6') --pos;  // units before 5.5 keep their name one byte earlier
    // A name beyond the end of the file reads as zero: an empty description.
    ctx.readAt(pos, 0, unitNameRead);
    recognise(ctx, kindUnit, tag, ctx.cleanDescription(lengthPrefixedAt(ctx, 0)));
}

void analyseObj(AnalysisContext& ctx) {
    if (ctx.u8(0) != objTranslatorHeader) return;
    recognise(ctx, kindUnit, "OBJ ", ctx.cleanDescription(headerText(ctx, objModuleName)));
}
