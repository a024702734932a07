#include "analysis/sound/id3.h"

#include <span>
#include <string_view>

#include "analysis/frame/file_window.h"
#include "analysis/frame/media_entry.h"
#include "analysis/read/unicode_text.h"

namespace {

// --- ID3v2 tags -------------------------------------------------------------------

// "ID3", version, revision, flags, a 28-bit size in four 7-bit bytes.
constexpr size_t id3HeaderLength = 10;
constexpr size_t id3Version = 3;
constexpr size_t id3Flags = 5;
constexpr size_t id3Size = 6;
constexpr uint8_t id3Unsynchronised = 0x80;
constexpr uint8_t id3ExtendedHeader = 0x40;
constexpr uint8_t id3Footer = 0x10;
constexpr int maxId3Frames = 128;
// Room for a whole title of titleMax bytes in UTF-8 even in UTF-16, after
// the encoding byte, a group byte and a data length.
constexpr size_t titleRead = 2 * titleMax + 8;

uint32_t syncSafe(const AnalysisContext& ctx, size_t at) {
    return static_cast<uint32_t>(ctx.u8(at) & 0x7F) << 21 | static_cast<uint32_t>(ctx.u8(at + 1) & 0x7F) << 14 |
           static_cast<uint32_t>(ctx.u8(at + 2) & 0x7F) << 7 | (ctx.u8(at + 3) & 0x7F);
}

// Undoes unsynchronisation: a zero byte after FFh was inserted by the writer.
std::string resynchronised(std::string_view bytes) {
    std::string out;
    for (size_t k = 0; k < bytes.size(); ++k)
        if (!(bytes[k] == '\0' && k > 0 && static_cast<uint8_t>(bytes[k - 1]) == 0xFF)) out.push_back(bytes[k]);
    return out;
}

// The text of a text frame in UTF-8: an encoding byte, then the text in that encoding.
std::string id3FrameText(const std::string& data) {
    if (data.empty()) return {};
    const std::string_view text = std::string_view(data).substr(1);
    switch (data[0]) {
    case 0: return latin1AsUtf8(text);
    case 1: return utf16WithBomAsUtf8(text);
    case 2: return utf16AsUtf8(text, true);
    case 3: return std::string(text);
    default: return {};
    }
}

// The frames of a tag as a byte source: read from the file, or from a
// window already resynchronised when the whole tag was unsynchronised (2.2, 2.3).
struct Id3Frames {
    uint64_t base = 0;   // file offset of byte 0 of the source
    uint64_t end = 0;    // offset just past the last frame byte
    bool windowed = false;
    FileWindow window;

    FileWindow fetch(AnalysisContext& ctx, uint64_t pos, size_t count) const {
        if (pos >= end) return {};
        if (end - pos < count) count = static_cast<size_t>(end - pos);
        if (windowed) return pos - base < window.size() ? window.part(static_cast<size_t>(pos - base), count) : FileWindow();
        return readWindow(ctx, pos, count);
    }
};

// A big-endian number of the bytes the window holds, of seven bits a byte when sync-safe.
uint32_t bigEndianIn(const FileWindow& w, size_t at, size_t bytes, bool syncSafeBytes) {
    uint32_t v = 0;
    for (size_t k = 0; k < bytes && w.holds(at + k, 1); ++k)
        v = syncSafeBytes ? v << 7 | (w.u8(at + k) & 0x7F) : v << 8 | w.u8(at + k);
    return v;
}

// ID3v1: the last 128 bytes, "TAG" and a 30-byte title padded with blanks or zeros.
constexpr size_t id3v1Title = 3;
constexpr size_t id3v1TitleLength = 30;

}  // namespace

// The tag header in the buffer at 0, read from file offset start.
bool id3TagHere(const AnalysisContext& ctx, uint64_t start, Id3Tag& tag) {
    if (!ctx.matches(0, "ID3") || ctx.u8(id3Version) < 2 || ctx.u8(id3Version) > 4) return false;
    for (size_t k = 0; k < 4; ++k)
        if (ctx.u8(id3Size + k) >= 0x80) return false;
    tag.start = start;
    tag.version = ctx.u8(id3Version);
    tag.flags = ctx.u8(id3Flags);
    tag.bodyEnd = start + id3HeaderLength + syncSafe(ctx, id3Size);
    tag.end = tag.bodyEnd + (tag.version == 4 && (tag.flags & id3Footer) ? id3HeaderLength : 0);
    return true;
}

// TIT2 (TT2 in version 2.2): the song title.
std::string id3Title(AnalysisContext& ctx, const Id3Tag& tag) {
    const bool v22 = tag.version == 2;
    const size_t headerLength = v22 ? 6 : 10;
    const size_t idLength = v22 ? 3 : 4;
    Id3Frames frames;
    frames.end = tag.bodyEnd;
    uint64_t pos = tag.start + id3HeaderLength;
    if (tag.flags & id3ExtendedHeader) {
        if (v22) return {};  // in version 2.2 this flag means a compressed tag
        const FileWindow ext = frames.fetch(ctx, pos, 4);
        // Version 2.4 counts the size field itself, 2.3 does not.
        pos += tag.version == 4 ? bigEndianIn(ext, 0, 4, true) : 4 + static_cast<uint64_t>(bigEndianIn(ext, 0, 4, false));
    }
    if ((tag.flags & id3Unsynchronised) && tag.version < 4) {
        const std::string plain = resynchronised(frames.fetch(ctx, pos, mediaWindow).view());
        frames.window = FileWindow::copyOf(pos, std::span(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
        frames.windowed = true;
        frames.base = pos;
        frames.end = pos + frames.window.size();
    }
    for (int k = 0; k < maxId3Frames; ++k) {
        const FileWindow header = frames.fetch(ctx, pos, headerLength);
        if (header.size() < headerLength || header.u8(0) == 0) break;  // padding follows the last frame
        const uint32_t size = bigEndianIn(header, idLength, v22 ? 3 : 4, tag.version == 4);
        const uint64_t data = pos + headerLength;
        if (header.matches(0, v22 ? "TT2" : "TIT2")) {
            const uint8_t format = v22 ? 0 : header.u8(9);
            std::string text(frames.fetch(ctx, data, size < titleRead ? size : titleRead).view());
            if (tag.version == 3) {
                if (format & 0xC0) return {};  // compressed or encrypted
                if (format & 0x20) text.erase(0, 1);  // group byte
            } else if (tag.version == 4) {
                if (format & 0x0C) return {};  // compressed or encrypted
                if ((format & 0x02) || (tag.flags & id3Unsynchronised)) text = resynchronised(text);
                if (format & 0x01) text.erase(0, text.size() < 4 ? text.size() : 4);  // data length
            }
            return id3FrameText(text);
        }
        pos = data + size;
    }
    return {};
}

bool id3v1At(AnalysisContext& ctx, uint64_t size, std::string& title) {
    if (size < id3v1Length || loadBuffer(ctx, size - id3v1Length, id3v1Length) < id3v1Length || !ctx.matches(0, "TAG"))
        return false;
    std::string text = ctx.text(id3v1Title, id3v1TitleLength);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    title = latin1AsUtf8(text);
    return true;
}
