// PDF documents: the trailer or cross-reference stream leads to the
// document information, whose title goes into the description.
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

constexpr size_t pdfWindow = 16 * 1024;    // read at the file's start and at its end
constexpr size_t pdfObjectWindow = 4096;   // read at an object's offset
constexpr size_t pdfStringMax = 512;       // bytes of a string decoded at most
constexpr size_t xrefEntrySize = 20;
constexpr size_t xrefSubsectionsMax = 64;

bool isPdfDelimiter(uint8_t c) {
    return c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')' || c == '%' ||
           c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The offset just after a name key such as "/Title" (not a longer name that starts with it).
size_t afterKey(std::string_view text, std::string_view key, size_t from = 0) {
    for (size_t at = text.find(key, from); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const size_t end = at + key.size();
        if (end >= text.size() || isPdfDelimiter(static_cast<uint8_t>(text[end]))) return end;
    }
    return std::string_view::npos;
}

size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n' || text[at] == '\t'))
        ++at;
    return at;
}

// A decimal number at `at`; moves at past it.
bool pdfNumber(std::string_view text, size_t& at, uint64_t& value) {
    at = skipBlanks(text, at);
    const size_t start = at;
    value = 0;
    while (at < text.size() && isDigit(static_cast<uint8_t>(text[at])) && at - start < 12)
        value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    return at > start;
}

// The object number of a reference "N G R" after a key; 0 when there is none.
uint64_t pdfReference(std::string_view text, std::string_view key, size_t from = 0) {
    size_t at = afterKey(text, key, from);
    uint64_t number = 0, generation = 0;
    if (at == std::string_view::npos || !pdfNumber(text, at, number) || !pdfNumber(text, at, generation)) return 0;
    at = skipBlanks(text, at);
    return at < text.size() && text[at] == 'R' ? number : 0;
}

// A literal "(...)" or hexadecimal "<...>" string at `at`, its escapes resolved.
std::string pdfString(std::string_view text, size_t at) {
    std::string out;
    at = skipBlanks(text, at);
    if (at >= text.size()) return out;
    if (text[at] == '<') {
        int high = -1;
        for (++at; at < text.size() && text[at] != '>' && out.size() < pdfStringMax; ++at) {
            const char c = text[at];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) continue;
            if (high < 0) high = digit;
            else out.push_back(static_cast<char>(high * 16 + digit)), high = -1;
        }
        if (high >= 0) out.push_back(static_cast<char>(high * 16));
        return out;
    }
    if (text[at] != '(') return out;
    int depth = 1;
    for (++at; at < text.size() && out.size() < pdfStringMax; ++at) {
        char c = text[at];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) break;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++at >= text.size()) break;
        c = text[at];
        static const std::string_view escapes = "n\nr\rt\tb\bf\f";
        const size_t e = escapes.find(c);
        if (e != std::string_view::npos && e % 2 == 0) {
            out.push_back(escapes[e + 1]);
        } else if (c >= '0' && c <= '7') {
            int value = 0;
            for (int k = 0; k < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++k) value = value * 8 + (text[at++] - '0');
            --at;
            out.push_back(static_cast<char>(value));
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;  // a line continued
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A PDF text string: UTF-16 after its byte order mark, UTF-8 after its mark, else PDFDocEncoding
// (which is Latin-1 for the characters titles use).
std::string pdfText(const std::string& s) {
    if (s.size() >= 2 && static_cast<uint8_t>(s[0]) == 0xFE && static_cast<uint8_t>(s[1]) == 0xFF)
        return utf16ToDosText(std::string_view(s).substr(2), true, pdfStringMax);
    if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) return utf8ToDosText(s, pdfStringMax);
    return latin1ToDosText(s, pdfStringMax);
}

struct PdfFile {
    AnalysisContext& ctx;
    FileWindow start, tail;
    FileWindow table;  // the cross-reference table that startxref names, read once
    bool tableRead = false;

    // The offset of object n from the classic cross-reference table that startxref names.
    uint64_t tableOffset(uint64_t n) {
        if (!tableRead) {
            tableRead = true;
            const std::string_view t = tail.view();
            const size_t mark = t.rfind("startxref");
            uint64_t xref = 0;
            size_t after = mark + 9;
            if (mark != std::string_view::npos && pdfNumber(t, after, xref)) table = readWindow(ctx, xref, windowMax);
        }
        const std::string_view x = table.view();
        if (x.substr(0, 4) != "xref") return 0;
        size_t at = 4;
        for (size_t sub = 0; sub < xrefSubsectionsMax; ++sub) {
            uint64_t first = 0, count = 0;
            if (!pdfNumber(x, at, first) || !pdfNumber(x, at, count)) return 0;
            at = skipBlanks(x, at);
            if (n >= first && n - first < count) {
                size_t entry = at + static_cast<size_t>(n - first) * xrefEntrySize;
                uint64_t offset = 0;
                return pdfNumber(x, entry, offset) ? offset : 0;
            }
            if (count > (x.size() - at) / xrefEntrySize) return 0;
            at += static_cast<size_t>(count) * xrefEntrySize;
        }
        return 0;
    }

    // The text of object n from "n 0 obj" to "endobj": found through the table, else in the two windows.
    std::string object(uint64_t n) {
        const std::string head = std::to_string(n) + " 0 obj";
        const uint64_t offset = tableOffset(n);
        if (offset != 0) {
            const FileWindow w = readWindow(ctx, offset, pdfObjectWindow);
            if (w.matches(0, head)) return objectText(w.view(), 0);
        }
        for (const FileWindow* w : {&tail, &start}) {
            const std::string_view v = w->view();
            for (size_t at = v.rfind(head); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : v.rfind(head, at - 1))
                if (at == 0 || !isDigit(static_cast<uint8_t>(v[at - 1]))) return objectText(v, at);
        }
        return {};
    }

    static std::string objectText(std::string_view v, size_t at) {
        const size_t end = v.find("endobj", at);
        return std::string(v.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    }

    // True when either window names the key (an encryption dictionary is
    // named only by a trailer or a cross-reference stream).
    bool names(std::string_view key) const {
        for (const FileWindow* w : {&tail, &start})
            if (afterKey(w->view(), key) != std::string_view::npos) return true;
        return false;
    }

    // The trailer's (or cross-reference stream's) reference for a key, the latest first.
    uint64_t trailerReference(std::string_view key) const {
        for (const FileWindow* w : {&tail, &start}) {
            const std::string_view v = w->view();
            for (size_t at = v.rfind(key); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : v.rfind(key, at - 1))
                if (const uint64_t n = pdfReference(v, key, at)) return n;
        }
        return 0;
    }
};

}  // namespace

void analysePdf(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "%PDF-")) return;
    PdfFile pdf{ctx, readWindow(ctx, 0, pdfWindow), tailWindow(ctx, pdfWindow), {}, false};
    std::string text = h.slice(5, 3);
    if (text.size() != 3 || !isDigit(h.u8(5)) || h.u8(6) != '.' || !isDigit(h.u8(7))) text.clear();
    // The page tree's root counts the pages; the document information holds the title. Either is
    // missing when it lies in a compressed object stream.
    if (const uint64_t root = pdf.trailerReference("/Root")) {
        const std::string catalog = pdf.object(root);
        if (const uint64_t pages = pdfReference(catalog, "/Pages")) {
            const std::string tree = pdf.object(pages);
            size_t at = afterKey(tree, "/Count");
            uint64_t count = 0;
            if (at != std::string::npos && pdfNumber(tree, at, count)) text += " " + std::to_string(count) + "p";
        }
    }
    // The strings of an encrypted document are cipher bytes: its title is not shown.
    const bool encrypted = pdf.names("/Encrypt");
    if (encrypted) text += " encrypted";
    else if (const uint64_t info = pdf.trailerReference("/Info")) {
        const std::string dictionary = pdf.object(info);
        const size_t at = afterKey(dictionary, "/Title");
        if (at != std::string::npos) {
            const std::string title = collapseBlanks(pdfText(pdfString(dictionary, at)));
            if (!title.empty()) text += " " + title;
        }
    }
    setDescribedEntry(ctx, kindText, "PDF ", collapseBlanks(text));
}
