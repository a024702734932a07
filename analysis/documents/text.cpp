// Plain and source text, PostScript, HTML and RTF with their titles, and
// 4DOS batch files (BTM).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/documents/title_bytes.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/read/unicode_text.h"
#include "platform/dos.h"

namespace {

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
    const bool little = ctx.u8(0) == 0xFF && ctx.u8(1) == 0xFE;
    const bool big = ctx.u8(0) == 0xFE && ctx.u8(1) == 0xFF;
    if (!little && !big) return false;
    for (size_t k = 2; k + 1 < n; k += 2) {
        const uint16_t unit = little ? ctx.le16(k) : ctx.be16(k);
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
        if (lowerCase(ctx.u8(k + i)) != static_cast<uint8_t>(word[i])) return false;
    return true;
}

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The first position at or after k where `end` starts, or `limit`.
size_t findText(const AnalysisContext& ctx, size_t k, size_t limit, std::string_view end) {
    while (k < limit && !ctx.matches(k, end)) ++k;
    return k;
}

// An element's start tag "<name>" or "<name attributes>" at k, in any case.
bool isStartTag(const AnalysisContext& ctx, size_t k, std::string_view name) {
    if (ctx.u8(k) != '<' || !matchesWord(ctx, k + 1, name)) return false;
    const uint8_t after = ctx.u8(k + 1 + name.size());
    return after == '>' || isSpace(after);
}

// Only a file whose first character (after a byte-order mark and white
// space in the header) opens a tag has its window read.
bool startsWithMarkup(const AnalysisContext& ctx) {
    size_t k = ctx.bytesEqual(0, utf8Mark, sizeof utf8Mark - 1) ? sizeof utf8Mark : 0;
    while (k < headerReadSize && isSpace(ctx.u8(k))) ++k;
    return ctx.u8(k) == '<';
}

// Where <html> starts, after a byte-order mark, white space, comments,
// an XML declaration and the document type; `limit` when it does not.
size_t htmlStart(const AnalysisContext& ctx, size_t limit) {
    size_t k = ctx.bytesEqual(0, utf8Mark, sizeof utf8Mark - 1) ? sizeof utf8Mark : 0;
    for (int step = 0; step < markupStepCap && k < limit; ++step) {
        while (k < limit && isSpace(ctx.u8(k))) ++k;
        if (ctx.matches(k, "<!--")) k = findText(ctx, k + 4, limit, "-->") + 3;
        else if (ctx.matches(k, "<!") || ctx.matches(k, "<?")) k = findText(ctx, k + 2, limit, ">") + 1;
        else break;
    }
    return k < limit && isStartTag(ctx, k, "html") ? k : limit;
}

// Appends the character of a title byte, or of a UTF-8 sequence starting
// there, in the DOS code page; returns the bytes taken. Characters beyond
// Latin-1 show as "?".
size_t appendTitleChar(AnalysisContext& ctx, size_t k, std::string& description) {
    const uint8_t c = ctx.u8(k);
    size_t length = 1;
    uint32_t point = c;
    if (c >= 0xC2 && c <= 0xF4) {
        length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        point = c & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const uint8_t next = ctx.u8(k + i);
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
void readPostScriptTitle(AnalysisContext& ctx, FileEntry& e, std::string& description, std::string& title) {
    constexpr size_t versionDigit = 11;
    setTypeTag(e, std::string("PS-") + static_cast<char>(ctx.u8(versionDigit)));
    const size_t limit = headerLimit(ctx);
    std::string bytes;
    for (size_t k = 14; k <= titleScanEnd; ++k) {
        if (ctx.u8(k) != '%' || !ctx.matches(k, "%%Title:")) continue;
        for (k += 9; k < limit && ctx.u8(k) != '\r' && ctx.u8(k) != '\n'; ++k) {
            appendChar(description, ctx.u8(k));
            bytes.push_back(static_cast<char>(ctx.u8(k)));
        }
    }
    title = unnamedEncodingAsUtf8(bytes);
}

// The character of a title's byte or UTF-8 sequence in UTF-8: a byte that
// starts no sequence is a Windows character, as the listing takes it.
void appendTitleUtf8(AnalysisContext& ctx, size_t k, size_t length, std::string& title) {
    const uint8_t c = ctx.u8(k);
    if (length > 1) {
        title += ctx.slice(k, length);
    } else if (c < 0x80) {
        title.push_back(static_cast<char>(c));
    } else {
        constexpr uint32_t replacementCharacter = 0xFFFD;  // a byte that code page 1252 leaves undefined
        const uint32_t unicode = unicodeOfWindowsText(c);
        appendUtf8(title, unicode != 0 ? unicode : replacementCharacter);
    }
}

void readHtmlTitle(AnalysisContext& ctx, size_t from, size_t limit, std::string& description, std::string& title) {
    for (size_t k = from; k < limit; ++k) {
        if (!isStartTag(ctx, k, "title")) continue;
        k = findText(ctx, k, limit, ">") + 1;
        // A title spread over lines is joined without its line breaks.
        while (k < limit && ctx.u8(k) != '<' && title.size() < titleMax) {
            if (ctx.u8(k) == '\r' || ctx.u8(k) == '\n') {
                ++k;
                continue;
            }
            std::string shown;
            const size_t length = appendTitleChar(ctx, k, shown);
            if (description.size() < descriptionMax) description += shown;
            appendTitleUtf8(ctx, k, length, title);
            k += length;
        }
        return;
    }
}

// RTF keeps its title in the {\info group, behind the font and colour
// tables and the style sheet, which can be long: the title group is looked
// for in windows through the file's first bytes up to this bound.
constexpr uint64_t rtfInfoBound = 256 * 1024;
constexpr size_t rtfWindowOverlap = 16;  // a group name split by a window's end is found in the next
constexpr size_t rtfTitleRead = 256;

void readRtfTitle(AnalysisContext& ctx, std::string& description) {
    constexpr std::string_view titleGroup = "{\\title";
    for (uint64_t at = 0; at < rtfInfoBound && at < ctx.fileSize(); at += windowMax - rtfWindowOverlap) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(windowMax, rtfInfoBound - at));
        const FileWindow w = readWindow(ctx, at, wanted);
        const size_t title = w.find(titleGroup);
        if (title == std::string_view::npos) {
            // The end of the file, or the document's body begun: the information group comes before it.
            if (w.size() < wanted || w.find("\\pard") != std::string_view::npos) return;
            continue;
        }
        // The group's name and the blank after it, then the text up to the closing brace.
        const std::string text = readWindow(ctx, at + title + titleGroup.size() + 1, rtfTitleRead).slice(0, rtfTitleRead);
        for (size_t t = 0; t < text.size() && text[t] != '}'; ++t) appendChar(description, static_cast<uint8_t>(text[t]));
        return;
    }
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
    std::string description, title;
    if (ctx.matches(0, "%!PS-Adobe-")) {
        readPostScriptTitle(ctx, e, description, title);
    } else if (ctx.matches(0, "{\\rtf")) {
        setTypeTag(e, "RTF ");
        readRtfTitle(ctx, description);
    } else if (startsWithMarkup(ctx)) {
        const size_t limit = readMarkupWindow(ctx);
        const size_t html = htmlStart(ctx, limit);
        if (html < limit) {
            setTypeTag(e, "HTML");
            readHtmlTitle(ctx, html, limit, description, title);
        }
    }
    setDescription(e, ctx.cleanDescription(description));
    setTitle(e, title);
}

void analyseBtm(AnalysisContext& ctx) {
    // 4DOS keeps compressed batch files behind the bytes EBh BEh.
    if (ctx.be16(0) != 0xEBBE) {
        analyseText(ctx);
        return;
    }
    FileEntry& e = ctx.entry;
    e.kind = kindText;
    setTypeTag(e, "BTM ");
    setDescription(e, "");
}
