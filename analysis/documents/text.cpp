// Documents: plain and source text, page descriptions, hypertext, word
// processors, help files and FidoNet mail.
#include <cstdint>
#include <string>

#include "analysis/frame/analysers.h"

namespace {

// Appends one character; a full description stays as it is.
void appendChar(std::string& description, uint8_t c) {
    if (description.size() < descriptionMax) description.push_back(static_cast<char>(c));
}

// Title copies read only the bytes that the file put into the first 256 bytes of the buffer.
size_t headerLimit(AnalysisContext& ctx) {
    const uint64_t size = ctx.fileSize();
    return size < headerReadSize ? static_cast<size_t>(size) : headerReadSize;
}

constexpr size_t textTestLength = 251;  // bytes of the header that must hold no code 0 to 6
constexpr uint8_t lastBinaryCode = 6;
constexpr size_t titleScanEnd = 100;    // a PostScript title line must start at or before this offset
// HTML and RTF put their titles behind style sheets, meta tags and font
// tables: the title is looked for in the file's first bytes up to this bound.
constexpr size_t markupWindow = 4096;
constexpr int markupStepCap = 64;       // comments and declarations skipped before <html>
constexpr uint8_t utf8Mark[] = {0xEF, 0xBB, 0xBF};

// Text in UTF-16 with its byte-order mark: code units instead of bytes.
bool isUtf16Text(AnalysisContext& ctx, size_t n) {
    const bool little = ctx.byteAt(0) == 0xFF && ctx.byteAt(1) == 0xFE;
    const bool big = ctx.byteAt(0) == 0xFE && ctx.byteAt(1) == 0xFF;
    if (!little && !big) return false;
    for (size_t k = 2; k + 1 < n; k += 2) {
        const uint16_t unit = little ? ctx.wordAt(k) : ctx.bigEndianWordAt(k);
        if (unit <= lastBinaryCode) return false;
    }
    return true;
}

bool isPlainText(AnalysisContext& ctx) {
    const uint64_t size = ctx.fileSize();
    const size_t n = size < textTestLength ? static_cast<size_t>(size) : textTestLength;
    if (isUtf16Text(ctx, n)) return true;
    // A byte the buffer does not hold reads as zero, a binary code.
    const std::string_view bytes = ctx.heldBytes(0, n);
    if (bytes.size() < n) return false;
    for (char c : bytes)
        if (static_cast<uint8_t>(c) <= lastBinaryCode) return false;
    return true;
}

// Reads the file's first bytes up to the markup window into the buffer;
// returns how many the file holds.
size_t readMarkupWindow(AnalysisContext& ctx) { return ctx.readAt(0, 0, markupWindow); }

uint8_t lowerCase(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c; }

// True when the text at k spells `word` in any letter case.
bool matchesWord(const AnalysisContext& ctx, size_t k, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i)
        if (lowerCase(ctx.byteAt(k + i)) != static_cast<uint8_t>(word[i])) return false;
    return true;
}

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The first position at or after k where `end` starts, or `limit`.
size_t findText(const AnalysisContext& ctx, size_t k, size_t limit, std::string_view end) {
    while (k < limit && !ctx.matchesText(k, end)) ++k;
    return k;
}

// An element's start tag "<name>" or "<name attributes>" at k, in any case.
bool isStartTag(const AnalysisContext& ctx, size_t k, std::string_view name) {
    if (ctx.byteAt(k) != '<' || !matchesWord(ctx, k + 1, name)) return false;
    const uint8_t after = ctx.byteAt(k + 1 + name.size());
    return after == '>' || isSpace(after);
}

// Only a file whose first character (after a byte-order mark and white
// space in the header) opens a tag has its window read.
bool startsWithMarkup(const AnalysisContext& ctx) {
    size_t k = ctx.bytesEqual(0, utf8Mark, sizeof utf8Mark - 1) ? sizeof utf8Mark : 0;
    while (k < headerReadSize && isSpace(ctx.byteAt(k))) ++k;
    return ctx.byteAt(k) == '<';
}

// Where <html> starts, after a byte-order mark, white space, comments,
// an XML declaration and the document type; `limit` when it does not.
size_t htmlStart(const AnalysisContext& ctx, size_t limit) {
    size_t k = ctx.bytesEqual(0, utf8Mark, sizeof utf8Mark - 1) ? sizeof utf8Mark : 0;
    for (int step = 0; step < markupStepCap && k < limit; ++step) {
        while (k < limit && isSpace(ctx.byteAt(k))) ++k;
        if (ctx.matchesText(k, "<!--")) k = findText(ctx, k + 4, limit, "-->") + 3;
        else if (ctx.matchesText(k, "<!") || ctx.matchesText(k, "<?")) k = findText(ctx, k + 2, limit, ">") + 1;
        else break;
    }
    return k < limit && isStartTag(ctx, k, "html") ? k : limit;
}

// Appends the character of a title byte, or of a UTF-8 sequence starting
// there, in the DOS code page; returns the bytes taken. Characters beyond
// Latin-1 show as "?".
size_t appendTitleChar(AnalysisContext& ctx, size_t k, std::string& description) {
    const uint8_t c = ctx.byteAt(k);
    size_t length = 1;
    uint32_t point = c;
    if (c >= 0xC2 && c <= 0xF4) {
        length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        point = c & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const uint8_t next = ctx.byteAt(k + i);
            if ((next & 0xC0) != 0x80) {  // not UTF-8: the byte as a Windows character
                length = 1;
                point = c;
                break;
            }
            point = point << 6 | (next & 0x3F);
        }
    }
    const char shown = point < 0x100 ? static_cast<char>(point) : '?';
    description += ctx.mapHighChars(std::string(1, shown));
    return length;
}

// "%!PS-Adobe-3.0": the major version follows the prefix; "%%Title: " lines name the document.
void readPostScriptTitle(AnalysisContext& ctx, FileEntry& e, std::string& description) {
    constexpr size_t versionDigit = 11;
    setTypeTag(e, std::string("PS-") + static_cast<char>(ctx.byteAt(versionDigit)));
    const size_t limit = headerLimit(ctx);
    for (size_t k = 14; k <= titleScanEnd; ++k) {
        if (ctx.byteAt(k) != '%' || !ctx.matchesText(k, "%%Title:")) continue;
        for (k += 9;
             k < limit && ctx.byteAt(k) != '\r' && ctx.byteAt(k) != '\n' && description.size() < descriptionMax; ++k)
            appendChar(description, ctx.byteAt(k));
    }
}

void readHtmlTitle(AnalysisContext& ctx, size_t from, size_t limit, std::string& description) {
    for (size_t k = from; k < limit; ++k) {
        if (!isStartTag(ctx, k, "title")) continue;
        k = findText(ctx, k, limit, ">") + 1;
        // A title spread over lines is joined without its line breaks.
        while (k < limit && ctx.byteAt(k) != '<' && description.size() < descriptionMax) {
            if (ctx.byteAt(k) == '\r' || ctx.byteAt(k) == '\n') ++k;
            else k += appendTitleChar(ctx, k, description);
        }
        return;
    }
}

// RTF keeps its title in the {\info group, behind the font and colour tables.
void readRtfTitle(AnalysisContext& ctx, size_t limit, std::string& description) {
    const size_t k = findText(ctx, 0, limit, "{\\title");
    for (size_t t = k + 8; k < limit && t < limit && ctx.byteAt(t) != '}' && description.size() < descriptionMax; ++t)
        appendChar(description, ctx.byteAt(t));
}

}  // namespace

void analyseText(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    // A DOC file reaches this after the Word analyser: a document it recognised stays recognised,
    // even when the title block it read into the header happens to look like text.
    if (e.kind != kindNone) return;
    if (!isPlainText(ctx)) return;
    e.kind = kindText;
    setTypeTag(e, "PTXT");
    std::string description;
    if (ctx.matchesText(0, "%!PS-Adobe-")) {
        readPostScriptTitle(ctx, e, description);
    } else if (ctx.matchesText(0, "{\\rtf")) {
        setTypeTag(e, "RTF ");
        readRtfTitle(ctx, readMarkupWindow(ctx), description);
    } else if (startsWithMarkup(ctx)) {
        const size_t limit = readMarkupWindow(ctx);
        const size_t html = htmlStart(ctx, limit);
        if (html < limit) {
            setTypeTag(e, "HTML");
            readHtmlTitle(ctx, html, limit, description);
        }
    }
    setDescription(e, ctx.cleanDescription(description));
}

void analyseBtm(AnalysisContext& ctx) {
    // 4DOS keeps compressed batch files behind the bytes EBh BEh.
    if (ctx.bigEndianWordAt(0) != 0xEBBE) {
        analyseText(ctx);
        return;
    }
    FileEntry& e = ctx.entry;
    e.kind = kindText;
    setTypeTag(e, "BTM ");
    setDescription(e, "");
}

namespace {

// A FidoNet message header: the sender's and the addressee's names, the
// subject and the date, each a zero-terminated text in a field of its own.
struct MsgField {
    size_t at, size;
};
constexpr MsgField msgTextFields[] = {{0, 36}, {36, 36}, {72, 72}, {144, 20}};
constexpr size_t msgDate = 144;
constexpr uint64_t msgHeaderSize = 190;

bool isMsgText(const AnalysisContext& ctx, const MsgField& f) {
    for (size_t k = 0; k < f.size; ++k) {
        const uint8_t c = ctx.byteAt(f.at + k);
        if (c == 0) return true;
        if (c < ' ') return false;
    }
    return false;
}

// No signature: the header's texts must be texts and the date must be there.
bool isMsgHeader(const AnalysisContext& ctx) {
    if (ctx.fileSize() < msgHeaderSize || ctx.byteAt(msgDate) == 0) return false;
    for (const MsgField& f : msgTextFields)
        if (!isMsgText(ctx, f)) return false;
    return true;
}

}  // namespace

void analyseMsg(AnalysisContext& ctx) {
    constexpr size_t subject = 72;  // the subject field of a FidoNet message header
    if (!isMsgHeader(ctx)) return;
    FileEntry& e = ctx.entry;
    e.kind = kindText;
    setTypeTag(e, "MSG ");
    setDescription(e, ctx.cleanDescription(ctx.bytesAt(subject, 72)));
}

namespace {

// FidoNet type-2 packet header fields.
constexpr size_t pktOrigNode = 0;
constexpr size_t pktVersion = 18;
constexpr size_t pktOrigNet = 20;
constexpr size_t pktOrigZone = 34;
constexpr size_t pktCapabilityCopy = 40;  // big-endian copy of the capability word
constexpr size_t pktCapability = 44;
constexpr size_t pktPlusZone = 46;
constexpr size_t pktOrigPoint = 50;

}  // namespace

void analysePkt(AnalysisContext& ctx) {
    if (ctx.wordAt(pktVersion) != 2) return;
    FileEntry& e = ctx.entry;
    e.kind = kindText;
    setTypeTag(e, "PKT2");
    std::string address = std::to_string(ctx.wordAt(pktOrigNet)) + "/" + std::to_string(ctx.wordAt(pktOrigNode));
    const uint16_t capability = ctx.wordAt(pktCapability);
    // A zero capability word announces no type 2+ header, even though its copy matches.
    if (capability != 0 && capability == ctx.bigEndianWordAt(pktCapabilityCopy)) {
        setTypeTag(e, "PKT+");
        address = std::to_string(ctx.wordAt(pktPlusZone)) + ":" + address + "." +
                  std::to_string(ctx.wordAt(pktOrigPoint));
    } else if (ctx.wordAt(pktOrigZone) != 0) {
        address = std::to_string(ctx.wordAt(pktOrigZone)) + ":" + address;
    }
    setDescription(e, ctx.cleanDescription(address));
}

namespace {

constexpr size_t secondBlock = 256;  // where reads beyond the header go in the buffer

// Word for DOS: the summary block at W(28) x 128 holds the title between two offsets.
void readWordTitle(AnalysisContext& ctx, FileEntry& e) {
    ctx.seek(uint64_t{ctx.wordAt(28)} * 128);
    const size_t got = ctx.readIntoBuffer(secondBlock, headerReadSize);
    const size_t first = ctx.wordAt(secondBlock), end = ctx.wordAt(secondBlock + 2);
    std::string description;
    // Offsets beyond the bytes read (or past the end of the file) give no title characters.
    for (size_t k = first; k < end && k < got && description.size() < descriptionMax; ++k)
        appendChar(description, ctx.byteAt(secondBlock + k));
    setDescription(e, ctx.cleanDescription(description));
}

// Word for Windows: the title is the third of the length-prefixed strings at the position given.
void readWinWordTitle(AnalysisContext& ctx, FileEntry& e, size_t positionField) {
    ctx.seek(secondBlock);
    ctx.readIntoBuffer(secondBlock, 64);
    ctx.seek(uint64_t{ctx.dwordAt(positionField)} + 2);
    const size_t got = ctx.readIntoBuffer(0, headerReadSize);
    const size_t a = ctx.byteAt(0) + 1u;
    const size_t b = a + ctx.byteAt(a) + 1u;
    std::string description;
    // Only the bytes that this read delivered count; a string that runs past them is cut.
    for (size_t k = b + 1; k <= b + ctx.byteAt(b) && k < got && description.size() < descriptionMax; ++k)
        appendChar(description, ctx.byteAt(k));
    setDescription(e, ctx.cleanDescription(ctx.mapHighChars(description)));
}

}  // namespace

void analyseWordDoc(AnalysisContext& ctx) {
    FileEntry& e = ctx.entry;
    const uint16_t magic = ctx.bigEndianWordAt(0);
    if (magic == 0x31BE) {
        e.kind = kindText;
        setDescription(e, "");
        // Write keeps a non-zero byte at 96 and a zero at 98, where Word for DOS has its page count.
        if (ctx.byteAt(96) != 0 && ctx.byteAt(98) == 0) {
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

namespace {

// Windows help: the internal directory names its files "|SYSTEM", "|CONTEXT", "|TOMAP", ...
void readWindowsHelp(AnalysisContext& ctx, FileEntry& e) {
    e.kind = kindHelp;
    setTypeTag(e, "WHLP");
    setDescription(e, "");
    ctx.seek(uint64_t{ctx.dwordAt(4)} + 55);
    ctx.readIntoBuffer(0, headerReadSize);
    bool hasSystem = false;
    uint64_t titlePosition = 0;
    for (size_t k = 0; k <= 240; ++k) {
        if (ctx.byteAt(k) != '|') continue;
        if (ctx.matchesText(k + 1, "CONTEXT")) setTypeTag(e, "WH31");
        if (ctx.matchesText(k + 1, "TOMAP")) setTypeTag(e, "WH30");
        if (ctx.matchesText(k + 1, "SYSTEM")) {
            hasSystem = true;
            titlePosition = uint64_t{ctx.byteAt(k + 10)} * 65536 + ctx.wordAt(k + 8) + 21;
        }
    }
    if (!hasSystem) return;
    if (e.typeTag == "WH31") titlePosition += 4;
    ctx.seek(titlePosition);
    const size_t got = ctx.readIntoBuffer(0, headerReadSize);
    std::string description;
    for (size_t k = 0; k < descriptionMax && k < got; ++k) appendChar(description, ctx.byteAt(k));
    setDescription(e, ctx.cleanDescription(ctx.mapHighChars(description)));
}

void setHelp(AnalysisContext& ctx, const char* tag, size_t from, size_t length) {
    FileEntry& e = ctx.entry;
    e.kind = kindHelp;
    setTypeTag(e, tag);
    setDescription(e, ctx.cleanDescription(ctx.bytesAt(from, length)));
}

}  // namespace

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
