// Windows of the analysed file, texts from files, and the entries filled from them.
#include "analysis/frame/file_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dos.h"

// The test with holds comes first because substr throws for an offset beyond the view. An empty
// text matches at each offset up to and including the window's size.
bool FileWindow::matches(size_t offset, std::string_view text) const {
    return holds(offset, text.size()) && view().substr(offset, text.size()) == text;
}

// Without a zero byte find returns npos, and the inner substr then keeps the whole piece: from the
// bytes "AB", 0, "CD" offset 0 gives "AB" and offset 3 gives "CD".
std::string FileWindow::text(size_t offset, size_t maxLength) const {
    if (offset >= size_) return {};
    const std::string_view there = view().substr(offset, maxLength);
    return std::string(there.substr(0, there.find('\0')));
}

std::string FileWindow::slice(size_t offset, size_t length) const {
    if (offset >= size_) return {};
    return std::string(view().substr(offset, length));
}

// Bytes E5 8E 26 give 65h + (0Eh << 7) + (26h << 14) = 624485. The limit of ten bytes keeps the
// shift at 63 or less. ok is left alone on success, so one flag that starts as true can cover a
// series of reads; after a failure offset stands behind the bytes already taken.
uint64_t FileWindow::base128(size_t& offset, bool& ok, size_t maxBytes) const {
    uint64_t value = 0;
    for (size_t k = 0; k < maxBytes && k < 10 && offset < size_; ++k) {
        const uint8_t b = held_[offset++];
        value |= static_cast<uint64_t>(b & 0x7F) << (7 * k);
        if ((b & 0x80) == 0) return value;
    }
    ok = false;
    return 0;
}

FileWindow FileWindow::copyOf(uint64_t at, std::span<const uint8_t> bytes) {
    FileWindow w(at, bytes.size());
    std::copy(bytes.begin(), bytes.end(), w.held_.get());
    return w;
}

// from is cut to the window so that subspan stays in range, while the new start uses the offset as
// asked: a part taken beyond the end is empty but still records its file position.
FileWindow FileWindow::part(size_t offset, size_t length) const {
    const size_t from = std::min(offset, size_);
    return copyOf(start + offset, bytes().subspan(from, std::min(length, size_ - from)));
}

size_t FileWindow::find(std::string_view needle, size_t from) const {
    if (from >= size_) return std::string_view::npos;
    return view().find(needle, from);
}

FileWindow readWindow(AnalysisContext& ctx, uint64_t offset, size_t count) {
    const uint64_t size = ctx.fileSize();
    // An empty window reads nothing: no read is made into memory that does not exist.
    if (offset >= size || count == 0) {
        FileWindow none;
        none.start = offset;
        return none;
    }
    if (count > windowMax) count = windowMax;
    // offset is below size here, so the subtraction cannot wrap, whereas offset + count could.
    if (count > size - offset) count = static_cast<size_t>(size - offset);
    FileWindow w(offset, count);
    ctx.seek(offset);
    // A short read leaves the window holding only what the file delivered.
    w.size_ = ctx.readBytes(w.held_.get(), count);
    return w;
}

// Read again rather than taken from the context's buffer, which an analyser
// that ran before may have filled with other bytes of the file.
FileWindow headerWindow(AnalysisContext& ctx) { return readWindow(ctx, 0, headerReadSize); }

FileWindow tailWindow(AnalysisContext& ctx, size_t count) {
    const uint64_t size = ctx.fileSize();
    // The cut has to come before the start is worked out. For a file of 100000 bytes and a count
    // of 80000 it gives start 34464 and the last 65536 bytes; left to readWindow, the start would
    // be 20000 and the window would stop at 85536, short of the file's end.
    if (count > windowMax) count = windowMax;
    return readWindow(ctx, size > count ? size - count : 0, count);
}

namespace {

// Decodes the UTF-8 character at s[i] and moves i past it; an invalid or cut
// sequence moves one byte and gives no character.
bool nextUtf8(std::string_view s, size_t& i, uint32_t& c) {
    // The caller keeps i below s.size(). Each path moves i by at least one, which ends the loops
    // of utf8ToDosText and isValidUtf8.
    const auto b0 = static_cast<uint8_t>(s[i]);
    size_t length = 0;
    uint32_t minimum = 0;
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    }
    // minimum is the smallest value that needs this length. Lead bytes 80h to C1h and F5h to FFh
    // match no branch and leave length 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) length = 2, minimum = 0x80, c = b0 & 0x1Fu;
    else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, minimum = 0x800, c = b0 & 0x0Fu;
    else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, minimum = 0x10000, c = b0 & 0x07u;
    if (length == 0 || s.size() - i < length) {
        ++i;
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is passed, so the byte that broke the sequence is looked at again
            // as a start: E2 41 42 gives one failure, then A and B.
            ++i;
            return false;
        }
        c = c << 6 | (b & 0x3Fu);
    }
    // E0 80 AF decodes to 2Fh, below its minimum of 800h, and ED A0 80 to the surrogate D800h;
    // both fail although each byte has the right form.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += length;
    return true;
}

// The character 20ACh takes the three-byte branch and gives E2 82 AC. A value above 10FFFFh, which
// a numeric reference can spell, appends nothing.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr uint32_t byteOrderMark = 0xFEFF;

}  // namespace

std::string utf8ToDosText(std::string_view utf8, size_t maxChars) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size() && out.size() < maxChars) {
        uint32_t c = 0;
        if (!nextUtf8(utf8, i, c)) out.push_back('?');
        else if (c != byteOrderMark) out.push_back(codePageCharacter(c));
    }
    return out;
}

std::string utf16ToDosText(std::string_view bytes, bool bigEndian, size_t maxChars) {
    std::string out;
    auto unit = [&](size_t at) {
        const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
        return static_cast<uint32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (size_t i = 0; i + 1 < bytes.size() && out.size() < maxChars; i += 2) {
        uint32_t c = unit(i);
        // The length test stands before unit(i + 2), which reads bytes i + 2 and i + 3. The pair
        // D83D DE00 gives 10000h + (3Dh << 10) + 200h = 1F600h.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';  // a surrogate without its partner
        }
        if (c != byteOrderMark) out.push_back(codePageCharacter(c));
    }
    return out;
}

std::string latin1ToDosText(std::string_view latin1, size_t maxChars) {
    std::string out;
    for (size_t i = 0; i < latin1.size() && out.size() < maxChars; ++i)
        out.push_back(codePageCharacter(static_cast<uint8_t>(latin1[i])));
    return out;
}

bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    uint32_t c = 0;
    while (i < text.size())
        if (!nextUtf8(text, i, c)) return false;
    return true;
}

std::string collapseBlanks(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            // White space is only remembered here and written when another character follows, so
            // none is left at the end; while out is empty it is forgotten, so none stands at the
            // start.
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(ch);
    }
    return out;
}

namespace {

// Resolves the predefined entities and numeric character references of XML text.
std::string xmlUnescape(std::string_view text) {
    static constexpr struct {
        std::string_view name;
        char value;
    } entities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // The names include their semicolon, so "&amp" without one stays as written. Replaced text
        // is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
        const std::string_view rest = text.substr(i + 1);
        bool done = false;
        for (const auto& e : entities)
            if (rest.substr(0, e.name.size()) == e.name) {
                out.push_back(e.value);
                i += e.name.size();
                done = true;
                break;
            }
        if (done) continue;
        const size_t end = rest.find(';');
        constexpr size_t referenceMax = 8;  // "#x10FFFF"
        // end is the length of the reference before its semicolon. At most 8 leaves room for seven
        // decimal or six hexadecimal digits, so c cannot overflow. "&#x41;" has end 4; i moves by
        // 5 and the loop adds the last step.
        if (!rest.empty() && rest[0] == '#' && end != std::string_view::npos && end <= referenceMax) {
            const bool hex = end > 1 && (rest[1] == 'x' || rest[1] == 'X');
            uint32_t c = 0;
            bool digits = end > (hex ? 2u : 1u);
            for (size_t k = hex ? 2 : 1; k < end && digits; ++k) {
                const char d = rest[k];
                if (d >= '0' && d <= '9') c = c * (hex ? 16 : 10) + static_cast<uint32_t>(d - '0');
                else if (hex && d >= 'a' && d <= 'f') c = c * 16 + static_cast<uint32_t>(d - 'a' + 10);
                else if (hex && d >= 'A' && d <= 'F') c = c * 16 + static_cast<uint32_t>(d - 'A' + 10);
                else digits = false;
            }
            if (digits) {
                appendUtf8(out, c);
                i += end + 1;
                continue;
            }
        }
        out.push_back('&');
    }
    return out;
}

}  // namespace

std::string xmlElementText(std::string_view xml, std::string_view tag) {
    const std::string open = "<" + std::string(tag);
    for (size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after >= xml.size()) break;
        const char next = xml[after];
        // The character after the name must end it, or a search for "title" would stop at
        // "<titles>".
        if (next != '>' && next != ' ' && next != '/' && next != '\t' && next != '\r' && next != '\n') continue;
        const size_t close = xml.find('>', after);
        if (close == std::string_view::npos) break;
        if (xml[close - 1] == '/') return {};  // an empty element
        const size_t end = xml.find("</" + std::string(tag), close);
        if (end == std::string_view::npos) break;
        return xmlUnescape(xml.substr(close + 1, end - close - 1));
    }
    return {};
}

bool entryUnclaimed(const AnalysisContext& ctx) { return ctx.entry.kind == kindNone; }

int32_t percentSaved(uint64_t original, uint64_t packed) {
    if (original == 0) return 0;
    // 1000 bytes packed to 250 give 75, and 100 grown to 150 give -50. The comparison with
    // lowestRatio is made on the double, before the cast, because converting a value outside the
    // range of int32_t is undefined.
    const double ratio = roundedHalfAway(100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    // The column holds four characters and a blank before them: an archive twice its contents or more shows -99.
    return ratio < static_cast<double>(lowestRatio) ? lowestRatio : static_cast<int32_t>(ratio);
}

uint32_t memberCount(uint64_t count) {
    return count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(count);
}

std::string shortSize(uint64_t bytes) {
    static const char units[] = {'K', 'M', 'G', 'T', 'P'};
    if (bytes < 10000) return std::to_string(bytes);
    uint64_t value = bytes;
    for (char unit : units) {
        // Each step rounds up: 10000 bytes become 10K, and 10240000 bytes reach 10000 in the first
        // step, one too many for four digits, so they go on to 10M.
        value = (value + 1023) / 1024;
        if (value < 10000) return std::to_string(value) + unit;
    }
    return std::to_string(value) + 'E';
}

void setArchiveEntry(FileEntry& e, const std::string& tag, uint64_t members, uint64_t original, uint64_t packed,
                     const std::string& method) {
    e.kind = kindArchive;
    setTypeTag(e, tag);
    e.fileCount = memberCount(members);
    e.ratio = percentSaved(original, packed);
    setMethod(e, method);
}

void setDescribedEntry(AnalysisContext& ctx, uint8_t kind, const std::string& tag, const std::string& description) {
    FileEntry& e = ctx.entry;
    e.kind = kind;
    setTypeTag(e, tag);
    // An analyser that ran before may have set these for the same file; left alone, they would
    // stand beside the new kind.
    e.versionMinor = 0;
    e.versionMajor = 0;
    e.programFlags = 0;
    setDescription(e, ctx.cleanDescription(description));
}
