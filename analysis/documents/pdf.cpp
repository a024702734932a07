// PDF documents: startxref leads to the cross-reference sections (classic
// tables or, from PDF 1.5 on, compressed cross-reference streams), which
// give the offset of every object or the object stream that holds it. The
// trailer names the catalog, whose page tree counts the pages, and the
// document information, whose title goes into the description; the XMP
// dc:title stands in when there is no such title.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/documents/pdf_syntax.h"
#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/read/inflate.h"

namespace {

constexpr size_t pdfWindow = 16 * 1024;   // read at the file's start and at its end
constexpr size_t pdfObjectWindow = 4096;  // read at an object's offset
constexpr size_t xrefEntrySize = 20;
constexpr size_t xrefSubsectionsMax = 64;
constexpr int xrefSectionsMax = 16;       // /Prev links followed at most
constexpr int objectStreamDepthMax = 2;   // a /Length or /Title reference inside a looked-up object
constexpr size_t xrefFieldsMax = 3;
constexpr uint64_t xrefFieldBytesMax = 8;

enum class XrefKind : uint8_t { free = 0, inFile = 1, inObjectStream = 2 };

struct XrefEntry {
    XrefKind kind = XrefKind::free;
    uint64_t offsetOrStream = 0;  // file offset, or the number of the object stream
    uint64_t index = 0;           // the object's place in its object stream
};

// Undoes the PNG predictors (10 to 15) that cross-reference streams use:
// rows of `columns` bytes, each led by its filter byte.
bool unpredict(std::string& data, size_t columns) {
    if (columns == 0) return false;
    std::string out;
    std::string previous(columns, '\0');
    for (size_t row = 0; row + columns + 1 <= data.size(); row += columns + 1) {
        const uint8_t filter = static_cast<uint8_t>(data[row]);
        std::string line = data.substr(row + 1, columns);
        for (size_t k = 0; k < columns; ++k) {
            const int left = k > 0 ? static_cast<uint8_t>(line[k - 1]) : 0;
            const int up = static_cast<uint8_t>(previous[k]);
            const int upLeft = k > 0 ? static_cast<uint8_t>(previous[k - 1]) : 0;
            int add = 0;
            if (filter == 1) add = left;
            else if (filter == 2) add = up;
            else if (filter == 3) add = (left + up) / 2;
            else if (filter == 4) {
                const int p = left + up - upLeft, pa = p > left ? p - left : left - p, pb = p > up ? p - up : up - p,
                          pc = p > upLeft ? p - upLeft : upLeft - p;
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            } else if (filter != 0) {
                return false;
            }
            line[k] = static_cast<char>(static_cast<uint8_t>(line[k]) + add);
        }
        out += line;
        previous = line;
    }
    data = std::move(out);
    return true;
}

// The numbers of a direct array after a key, at most `max` of them.
std::vector<uint64_t> numberArray(std::string_view dict, std::string_view key, size_t max) {
    std::vector<uint64_t> values;
    size_t at = afterKey(dict, key);
    if (at == std::string_view::npos) return values;
    at = skipBlanks(dict, at);
    if (at >= dict.size() || dict[at] != '[') return values;
    ++at;
    for (uint64_t v = 0; values.size() < max && pdfNumber(dict, at, v);) values.push_back(v);
    return values;
}

class PdfFile {
public:
    PdfFile(AnalysisContext& ctx) : ctx_(ctx), start_(readWindow(ctx, 0, pdfWindow)), tail_(tailWindow(ctx, pdfWindow)) {
        readSections();
    }

    // The reference of a trailer key from the newest section that has it.
    uint64_t trailerReference(std::string_view key) const {
        for (const Section& s : sections_)
            if (const uint64_t n = pdfReference(s.trailer, key)) return n;
        if (!sections_.empty()) return 0;
        // Without readable sections: the latest mention in the two windows.
        for (const FileWindow* w : {&tail_, &start_}) {
            const std::string_view v = w->view();
            for (size_t at = lastOf(v, key); at != std::string_view::npos; at = lastOf(v, key, at))
                if (const uint64_t n = pdfReference(v, key, at)) return n;
        }
        return 0;
    }

    bool trailerNames(std::string_view key) const {
        for (const Section& s : sections_)
            if (afterKey(s.trailer, key) != std::string_view::npos) return true;
        for (const FileWindow* w : {&tail_, &start_})
            if (sections_.empty() && afterKey(w->view(), key) != std::string_view::npos) return true;
        return false;
    }

    // The text of object n: its dictionary or value, up to "endobj" or "stream".
    std::string object(uint64_t n, int depth = 0) {
        const XrefEntry e = entryOf(n);
        if (e.kind == XrefKind::inFile) {
            const FileWindow w = readWindow(ctx_, e.offsetOrStream, pdfObjectWindow);
            const std::string head = std::to_string(n) + " ";
            if (w.matches(0, head)) return objectText(w.view(), 0);
        }
        if (e.kind == XrefKind::inObjectStream && depth < objectStreamDepthMax) return streamedObject(n, e, depth);
        // Not found through the sections: the latest definition in the two windows.
        const std::string head = std::to_string(n) + " 0 obj";
        for (const FileWindow* w : {&tail_, &start_}) {
            const std::string_view v = w->view();
            for (size_t at = lastOf(v, head); at != std::string_view::npos; at = lastOf(v, head, at))
                if (at == 0 || !isDigit(static_cast<uint8_t>(v[at - 1]))) return objectText(v, at);
        }
        return {};
    }

    // The data of stream object n, which never lies in an object stream.
    std::string streamOf(uint64_t n) {
        const XrefEntry e = entryOf(n);
        return e.kind == XrefKind::inFile ? streamAt(e.offsetOrStream) : std::string();
    }

    // The data of the stream object at a file offset, inflated when Flate
    // compressed and bounded by the largest window.
    std::string streamAt(uint64_t offset, int depth = 0) {
        const FileWindow w = readWindow(ctx_, offset, windowMax);
        const std::string_view v = w.view();
        const size_t keyword = v.find("stream");
        if (keyword == std::string_view::npos) return {};
        const std::string_view dict = v.substr(0, keyword);
        uint64_t length = 0;
        if (!pdfNumberAfter(dict, "/Length", length) || pdfReference(dict, "/Length")) {
            // An indirect length: the number that the object holds.
            const uint64_t ref = pdfReference(dict, "/Length");
            size_t at = 0;
            const std::string lengthObject = ref && depth < objectStreamDepthMax ? object(ref, depth + 1) : std::string();
            const size_t obj = lengthObject.find("obj");
            at = obj == std::string::npos ? 0 : obj + 3;
            if (!pdfNumber(lengthObject, at, length)) return {};
        }
        size_t data = keyword + 6;
        if (data < v.size() && v[data] == '\r') ++data;
        if (data < v.size() && v[data] == '\n') ++data;
        if (data > v.size() || length > v.size() - data) return {};
        std::string bytes(v.substr(data, static_cast<size_t>(length)));
        if (afterKey(dict, "/Filter") == std::string_view::npos) return bytes;
        std::string out;
        if (afterKey(dict, "/FlateDecode") == std::string_view::npos || !inflateBounded(bytes, true, inflatedMax, out))
            return {};
        uint64_t predictor = 0, columns = 1;
        if (pdfNumberAfter(dict, "/Predictor", predictor) && predictor >= 10) {
            pdfNumberAfter(dict, "/Columns", columns);
            if (columns > inflatedMax || !unpredict(out, static_cast<size_t>(columns))) return {};
        }
        return out;
    }

private:
    struct Section {
        std::string trailer;         // the trailer dictionary, or the cross-reference stream's
        FileWindow table;            // a classic table
        std::string rows;            // a stream's decoded rows
        std::vector<uint64_t> widths, index;
    };

    static std::string objectText(std::string_view v, size_t at) {
        size_t end = v.find("endobj", at);
        const size_t stream = v.find("stream", at);
        if (stream < end) end = stream;
        return std::string(v.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    }

    // startxref, then each section's /Prev, newest first.
    void readSections() {
        const std::string_view t = tail_.view();
        const size_t mark = lastOf(t, "startxref");
        uint64_t offset = 0;
        size_t after = mark + 9;
        if (mark == std::string_view::npos || !pdfNumber(t, after, offset)) return;
        std::vector<uint64_t> seen;
        for (int k = 0; k < xrefSectionsMax; ++k) {
            for (uint64_t s : seen)
                if (s == offset) return;  // a /Prev loop
            seen.push_back(offset);
            Section s;
            const FileWindow w = readWindow(ctx_, offset, windowMax);
            uint64_t hybrid = 0;  // a classic table's companion stream for the objects in object streams
            if (w.matches(0, "xref")) {
                const size_t trailer = w.find("trailer");
                if (trailer != std::string_view::npos) {
                    const std::string_view rest = w.view().substr(trailer);
                    s.trailer = std::string(rest.substr(0, rest.find("startxref")));
                }
                s.table = w.part(0, trailer == std::string_view::npos ? w.size() : trailer);
                pdfNumberAfter(s.trailer, "/XRefStm", hybrid);
            } else if (!readStreamSection(w, offset, s)) {
                return;
            }
            const std::string prev = s.trailer;
            sections_.push_back(std::move(s));
            Section companion;
            if (hybrid != 0 && readStreamSection(readWindow(ctx_, hybrid, pdfObjectWindow), hybrid, companion))
                sections_.push_back(std::move(companion));
            if (!pdfNumberAfter(prev, "/Prev", offset)) return;
        }
    }

    // A cross-reference stream at a file offset, whose first bytes w holds.
    bool readStreamSection(const FileWindow& w, uint64_t offset, Section& s) {
        s.trailer = objectText(w.view(), 0);
        if (afterKey(s.trailer, "/XRef") == std::string_view::npos) return false;
        s.rows = streamAt(offset);
        s.widths = numberArray(s.trailer, "/W", xrefFieldsMax);
        s.index = numberArray(s.trailer, "/Index", 2 * xrefSubsectionsMax);
        uint64_t size = 0;
        if (s.index.empty() && pdfNumberAfter(s.trailer, "/Size", size)) s.index = {0, size};
        return true;
    }

    XrefEntry entryOf(uint64_t n) const {
        for (const Section& s : sections_) {
            XrefEntry e;
            if ((s.table.size() > 0 ? tableEntry(s, n, e) : streamEntry(s, n, e)) && e.kind != XrefKind::free) return e;
        }
        return {};
    }

    static bool tableEntry(const Section& s, uint64_t n, XrefEntry& e) {
        const std::string_view x = s.table.view();
        size_t at = 4;
        for (size_t sub = 0; sub < xrefSubsectionsMax; ++sub) {
            uint64_t first = 0, count = 0;
            if (!pdfNumber(x, at, first) || !pdfNumber(x, at, count)) return false;
            at = skipBlanks(x, at);
            if (n >= first && n - first < count) {
                size_t entry = at + static_cast<size_t>(n - first) * xrefEntrySize;
                uint64_t offset = 0, generation = 0;
                if (!pdfNumber(x, entry, offset) || !pdfNumber(x, entry, generation)) return false;
                entry = skipBlanks(x, entry);
                e.kind = entry < x.size() && x[entry] == 'n' ? XrefKind::inFile : XrefKind::free;
                e.offsetOrStream = offset;
                return true;
            }
            if (count > (x.size() - at) / xrefEntrySize) return false;
            at += static_cast<size_t>(count) * xrefEntrySize;
        }
        return false;
    }

    static bool streamEntry(const Section& s, uint64_t n, XrefEntry& e) {
        if (s.widths.size() != xrefFieldsMax) return false;
        uint64_t rowSize = 0;
        for (uint64_t w : s.widths) {
            if (w > xrefFieldBytesMax) return false;
            rowSize += w;
        }
        if (rowSize == 0) return false;
        uint64_t row = 0;  // rows of the subsections before
        for (size_t k = 0; k + 1 < s.index.size(); k += 2, row += s.index[k - 1]) {
            if (n < s.index[k] || n - s.index[k] >= s.index[k + 1]) continue;
            const uint64_t at = (row + n - s.index[k]) * rowSize;
            if (row > s.rows.size() || rowSize > s.rows.size() || at > s.rows.size() - rowSize) return false;
            uint64_t fields[xrefFieldsMax] = {1, 0, 0};  // a type field of width 0 means type 1
            size_t p = static_cast<size_t>(at);
            for (size_t f = 0; f < xrefFieldsMax; ++f) {
                if (s.widths[f] == 0) continue;
                fields[f] = 0;
                for (uint64_t b = 0; b < s.widths[f]; ++b) fields[f] = fields[f] << 8 | static_cast<uint8_t>(s.rows[p++]);
            }
            e.kind = fields[0] <= 2 ? static_cast<XrefKind>(fields[0]) : XrefKind::free;
            e.offsetOrStream = fields[1];
            e.index = fields[2];
            return true;
        }
        return false;
    }

    // Object n from its object stream: the stream's header pairs object
    // numbers with offsets from /First.
    std::string streamedObject(uint64_t n, const XrefEntry& e, int depth) {
        const XrefEntry home = entryOf(e.offsetOrStream);
        if (home.kind != XrefKind::inFile) return {};
        const std::string dict = objectText(readWindow(ctx_, home.offsetOrStream, pdfObjectWindow).view(), 0);
        uint64_t count = 0, first = 0;
        if (!pdfNumberAfter(dict, "/N", count) || !pdfNumberAfter(dict, "/First", first)) return {};
        const std::string data = streamAt(home.offsetOrStream, depth + 1);
        size_t at = 0;
        uint64_t number = 0, offset = 0, begin = 0;
        bool found = false;
        for (uint64_t k = 0; k < count && pdfNumber(data, at, number) && pdfNumber(data, at, offset); ++k) {
            if (found) return slice(data, first + begin, first + offset);
            if (number == n) found = true, begin = offset;
        }
        return found ? slice(data, first + begin, data.size()) : std::string();
    }

    static std::string slice(const std::string& data, uint64_t from, uint64_t to) {
        if (from >= data.size() || to <= from) return {};
        return data.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }

    AnalysisContext& ctx_;
    FileWindow start_, tail_;
    std::vector<Section> sections_;
};

// The value of a string key, an indirect string object followed once.
std::string stringValue(PdfFile& pdf, const std::string& dict, std::string_view key) {
    const size_t at = afterKey(dict, key);
    if (at == std::string::npos) return {};
    if (const uint64_t ref = pdfReferenceAt(dict, at)) {
        const std::string value = pdf.object(ref);
        const size_t obj = value.find("obj");
        return obj == std::string::npos ? std::string() : pdfText(pdfString(value, obj + 3));
    }
    return pdfText(pdfString(dict, at));
}

// The dc:title of the catalog's XMP metadata stream, in UTF-8.
std::string xmpTitle(PdfFile& pdf, const std::string& catalog) {
    const uint64_t metadata = pdfReference(catalog, "/Metadata");
    if (metadata == 0) return {};
    const std::string title = xmlElementText(xmlElementText(pdf.streamOf(metadata), "dc:title"), "rdf:li");
    return collapseBlanks(title);
}

}  // namespace

void analysePdf(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "%PDF-")) return;
    PdfFile pdf(ctx);
    std::string text = h.slice(5, 3);
    uint8_t versionMajor = 0, versionMinor = 0;
    if (text.size() != 3 || !isDigit(h.u8(5)) || h.u8(6) != '.' || !isDigit(h.u8(7))) {
        text.clear();
    } else {
        versionMajor = static_cast<uint8_t>(h.u8(5) - '0');
        versionMinor = static_cast<uint8_t>(h.u8(7) - '0');
    }
    // The page tree's root counts the pages; the document information holds the title.
    std::string catalog;
    bool pagesKnown = false;
    uint64_t count = 0;
    if (const uint64_t root = pdf.trailerReference("/Root")) {
        catalog = pdf.object(root);
        if (const uint64_t pages = pdfReference(catalog, "/Pages")) {
            pagesKnown = pdfNumberAfter(pdf.object(pages), "/Count", count);
            if (pagesKnown) text += " " + std::to_string(count) + "p";
        }
    }
    // The strings of an encrypted document are cipher bytes: its title is not shown.
    const bool encrypted = pdf.trailerNames("/Encrypt");
    std::string title;
    if (encrypted) {
        text += " encrypted";
    } else {
        if (const uint64_t info = pdf.trailerReference("/Info")) title = collapseBlanks(stringValue(pdf, pdf.object(info), "/Title"));
        if (title.empty()) title = xmpTitle(pdf, catalog);
        if (!title.empty()) text += " " + utf8ToDosText(title, pdfStringMax);
    }
    setDescribedEntry(ctx, kindText, "PDF ", collapseBlanks(text));
    FileEntry& e = ctx.entry;
    setTitle(e, title);
    e.formatVersionMajor = versionMajor;
    e.formatVersionMinor = versionMinor;
    e.pages = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
    if (!pagesKnown) markUnknown(e, factPages);
    e.encryption = encrypted ? encryptionPresent : encryptionNone;
}
