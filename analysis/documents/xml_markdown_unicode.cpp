// XML, Markdown and Unicode texts: the root element, the first heading or
// the first line goes into the description.
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/documents/text_window.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "platform/dos.h"

namespace {

bool textByte(uint8_t c) { return !(c < 0x09 || (c > 0x0D && c < 0x20 && c != 0x1A && c != 0x1B)); }

// Text without the control characters that no text file holds (tabs, line and page breaks pass).
bool looksLikeText(std::string_view bytes) {
    // Eight bytes at a time: only a word holding a byte below 20h (a line break
    // mostly) is looked at byte by byte.
    constexpr uint64_t ones = 0x0101010101010101, highBits = 0x8080808080808080, blank = 0x20 * ones;
    size_t at = 0;
    for (uint64_t word = 0; at + sizeof word <= bytes.size(); at += sizeof word) {
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if (((word - blank) & ~word & highBits) == 0) continue;
        for (size_t k = 0; k < sizeof word; ++k)
            if (!textByte(static_cast<uint8_t>(bytes[at + k]))) return false;
    }
    for (; at < bytes.size(); ++at)
        if (!textByte(static_cast<uint8_t>(bytes[at]))) return false;
    return true;
}

// A window of text cut before a UTF-8 sequence that the window's end splits.
std::string_view wholeUtf8(std::string_view text) {
    size_t end = text.size();
    for (size_t back = 0; back < 3 && end > 0 && (static_cast<uint8_t>(text[end - 1]) & 0xC0) == 0x80; ++back) --end;
    if (end > 0 && static_cast<uint8_t>(text[end - 1]) >= 0xC0) return text.substr(0, end - 1);
    return text;
}

std::string firstLine(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = collapseBlanks(text.substr(at, end - at));
        if (!line.empty()) return line;
        at = end + 1;
    }
    return {};
}

bool replaceablePlainText(const AnalysisContext& ctx) {
    const FileEntry& e = ctx.entry;
    return e.kind == kindNone || (e.kind == kindText && e.typeTag == "PTXT");
}

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

enum class Utf16Order { none, littleEndian, bigEndian };

// UTF-16 without a byte order mark, as some Windows tools write it: no unit
// is zero, and in at least half of them the high byte is (Latin text), in
// one byte order only.
Utf16Order unmarkedUtf16(std::string_view bytes) {
    constexpr size_t unitsMin = 2;
    const size_t units = bytes.size() / 2;
    if (units < unitsMin) return Utf16Order::none;
    // Text of one byte a character holds no zero byte: it is not looked at unit by unit.
    if (!std::memchr(bytes.data(), 0, bytes.size())) return Utf16Order::none;
    size_t zeroHighLe = 0, zeroHighBe = 0;
    for (size_t k = 0; k < units; ++k) {
        const bool low0 = bytes[2 * k] == 0, high0 = bytes[2 * k + 1] == 0;
        if (low0 && high0) return Utf16Order::none;
        zeroHighLe += high0;
        zeroHighBe += low0;
        if (zeroHighLe != 0 && zeroHighBe != 0) return Utf16Order::none;  // zero bytes on both sides: neither order
    }
    if (2 * zeroHighLe >= units && zeroHighBe == 0) return Utf16Order::littleEndian;
    if (2 * zeroHighBe >= units && zeroHighLe == 0) return Utf16Order::bigEndian;
    return Utf16Order::none;
}

// The root element's name: after the declaration, comments, processing instructions and the doctype.
std::string xmlRootName(std::string_view x) {
    size_t at = 0;
    for (int steps = 0; steps < 64; ++steps) {
        at = x.find('<', at);
        if (at == std::string_view::npos || at + 1 >= x.size()) return {};
        const std::string_view rest = x.substr(at);
        size_t end;
        if (rest.substr(0, 4) == "<!--") end = x.find("-->", at);
        else if (rest.substr(0, 2) == "<?") end = x.find("?>", at);
        else if (rest.substr(0, 2) == "<!") {
            const size_t subset = x.find('[', at), close = x.find('>', at);
            end = subset != std::string_view::npos && subset < close ? x.find("]>", subset) : close;
        } else {
            size_t n = at + 1;
            while (n < x.size() && x[n] != ' ' && x[n] != '>' && x[n] != '/' && x[n] != '\t' && x[n] != '\r' && x[n] != '\n') ++n;
            return std::string(x.substr(at + 1, n - at - 1));
        }
        if (end == std::string_view::npos) return {};
        at = end + 1;
    }
    return {};
}

}  // namespace

void analyseXml(AnalysisContext& ctx) {
    const FileWindow w = readWindow(ctx, 0, textWindow);
    if (!entryUnclaimed(ctx)) return;
    std::string text;
    if (w.u8(0) == 0xFF && w.u8(1) == 0xFE) text = utf16ToDosText(w.view().substr(2), false, textWindow);
    else if (w.u8(0) == 0xFE && w.u8(1) == 0xFF) text = utf16ToDosText(w.view().substr(2), true, textWindow);
    else text = std::string(w.view().substr(w.matches(0, utf8Mark) ? utf8Mark.size() : 0));
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text[first] != '<' || !looksLikeText(text)) return;
    const std::string root = xmlRootName(text);
    if (root.empty()) return;
    setDescribedEntry(ctx, kindText, "XML ", utf8ToDosText(root, descriptionMax));
}

void analyseMarkdown(AnalysisContext& ctx) {
    const FileWindow w = readWindow(ctx, 0, textWindow);
    if (!entryUnclaimed(ctx) || !looksLikeText(w.view())) return;
    const std::string_view text = wholeUtf8(w.view().substr(w.matches(0, utf8Mark) ? utf8Mark.size() : 0));
    std::string heading, previous;
    size_t start = 0;
    // A block of metadata between two "---" lines may stand first; it holds no heading.
    if (text.substr(0, 4) == "---\n" || text.substr(0, 5) == "---\r\n") {
        const size_t close = text.find("\n---", 3);
        if (close != std::string_view::npos) start = text.find('\n', close + 4);
        if (start == std::string_view::npos) start = text.size();
    }
    for (size_t at = start; at < text.size() && heading.empty();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = collapseBlanks(text.substr(at, end - at));
        at = end + 1;
        if (line.size() > 1 && line[0] == '#') {
            const size_t marks = line.find_first_not_of('#');
            if (marks <= 6 && marks != std::string::npos && line[marks] == ' ') {
                heading = line.substr(marks + 1);
                const size_t closing = heading.find_last_not_of("# ");
                if (closing != std::string::npos && closing + 1 < heading.size() && heading[closing + 1] == ' ')
                    heading.resize(closing + 1);  // the optional closing marks
            }
        } else if (!previous.empty() && !line.empty() && line.find_first_not_of(line[0] == '=' ? "=" : "-") == std::string::npos &&
                   (line[0] == '=' || line[0] == '-')) {
            heading = previous;  // a line underlined with "=" or "-"
        }
        previous = line;
    }
    setDescribedEntry(ctx, kindText, "MD  ", utf8ToDosText(heading, descriptionMax));
    setTitle(ctx.entry, heading);
}

void analyseUnicodeText(AnalysisContext& ctx) {
    if (!replaceablePlainText(ctx)) return;
    const FileWindow w = readWindow(ctx, 0, textWindow);
    const std::string_view bytes = w.view();
    if (w.u8(0) == 0xFF && w.u8(1) == 0xFE) {
        const std::string text = utf16ToDosText(bytes.substr(2), false, textWindow);
        if (looksLikeText(text)) setDescribedEntry(ctx, kindText, "UT16", firstLine(text));
        return;
    }
    if (w.u8(0) == 0xFE && w.u8(1) == 0xFF) {
        const std::string text = utf16ToDosText(bytes.substr(2), true, textWindow);
        if (looksLikeText(text)) setDescribedEntry(ctx, kindText, "UT16", firstLine(text));
        return;
    }
    if (const Utf16Order order = unmarkedUtf16(bytes); order != Utf16Order::none) {
        const std::string text = utf16ToDosText(bytes, order == Utf16Order::bigEndian, textWindow);
        if (looksLikeText(text)) setDescribedEntry(ctx, kindText, "UT16", firstLine(text));
        return;
    }
    // UTF-8: its mark, or characters beyond ASCII that are all well-formed.
    const std::string_view text = wholeUtf8(bytes);
    const bool marked = w.matches(0, utf8Mark);
    if ((!marked && !holdsHighBytes(text)) || !isValidUtf8(text) || !looksLikeText(text)) return;
    setDescribedEntry(ctx, kindText, "UTF8", utf8ToDosText(firstLine(text), descriptionMax));
}
