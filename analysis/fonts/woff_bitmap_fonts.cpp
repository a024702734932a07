// Fonts: web fonts (WOFF, WOFF2), X11 bitmap fonts (PCF, BDF) and
// Linux console fonts (PSF 1 and 2). The font's name goes into the description.
#include <algorithm>
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"
#include "analysis/read/brotli.h"
#include "analysis/read/inflate.h"

namespace {

// --- WOFF ----------------------------------------------------------------------------

constexpr size_t woffTableCount = 12;
constexpr size_t woffDirectory = 44;
constexpr size_t woffEntrySize = 20;
constexpr size_t woffTablesMax = 1024;
constexpr size_t woffEntryOffset = 4, woffEntryPacked = 8, woffEntryOriginal = 12;

// The naming table: records of platform, encoding, language, name id, length and offset.
constexpr size_t nameCount = 2;
constexpr size_t nameStorage = 4;
constexpr size_t nameRecords = 6;
constexpr size_t nameRecordSize = 12;
constexpr uint16_t platformMacintosh = 1, platformWindows = 3;
constexpr uint16_t nameFullName = 4, nameFamily = 1;

// The full name (else the family name), from a Windows record in UTF-16 or a Macintosh one.
std::string fontFullName(const FileWindow& table) {
    std::string best;
    int bestRank = 0;
    const size_t records = table.be16(nameCount);
    const size_t storage = table.be16(nameStorage);
    for (size_t r = 0; r < records && table.holds(nameRecords + r * nameRecordSize, nameRecordSize); ++r) {
        const size_t at = nameRecords + r * nameRecordSize;
        const uint16_t platform = table.be16(at), id = table.be16(at + 6);
        const std::string text = table.slice(storage + table.be16(at + 10), table.be16(at + 8));
        const int rank = (id == nameFullName ? 2 : id == nameFamily ? 1 : 0) * 2 + (platform == platformWindows);
        if (rank <= bestRank || (platform != platformWindows && platform != platformMacintosh) || text.empty()) continue;
        bestRank = rank;
        best = platform == platformWindows ? utf16ToDosText(text, true, descriptionMax) : latin1ToDosText(text, descriptionMax);
    }
    return best;
}

// --- WOFF2 ---------------------------------------------------------------------------
// A 48-byte header, then a directory of variable-length entries: flags (a
// known table's index in 6 bits, 63 for a tag that follows, and the
// transform version), the original length and, for transformed tables, the
// transformed length, both as big-endian base-128 numbers. One Brotli stream
// of all tables, in directory order, follows.

constexpr size_t woff2Flavor = 4, woff2TableCount = 12, woff2PackedSize = 20, woff2Directory = 48;
constexpr uint8_t woff2TagIndexMask = 0x3F, woff2OwnTag = 0x3F;
constexpr uint8_t woff2IndexGlyf = 10, woff2IndexLoca = 11, woff2IndexName = 5;
constexpr uint8_t woff2NullTransformOfGlyf = 3;
constexpr size_t woff2DirectoryMax = 16 * 1024;

// A big-endian base-128 number of at most five bytes; ok becomes false past the window or on a leading zero.
uint64_t base128BigEndian(const FileWindow& w, size_t& at, bool& ok) {
    uint64_t v = 0;
    for (int k = 0; k < 5; ++k) {
        if (!w.holds(at, 1) || (k == 0 && w.u8(at) == 0x80)) break;
        const uint8_t b = w.u8(at++);
        v = v << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) return v;
    }
    ok = false;
    return 0;
}

// The name table of a WOFF2 font, decoded from its Brotli stream; empty when
// it cannot be reached within the bounds.
std::string woff2NameTable(AnalysisContext& ctx, const FileWindow& h) {
    if (h.matches(woff2Flavor, "ttcf")) return {};  // a collection's directory follows: not read here
    const size_t tables = std::min<size_t>(h.be16(woff2TableCount), woffTablesMax);
    const FileWindow dir = readWindow(ctx, woff2Directory, woff2DirectoryMax);
    size_t at = 0;
    uint64_t decodedAt = 0;
    bool ok = true;
    for (size_t k = 0; k < tables && ok; ++k) {
        const uint8_t flags = dir.u8(at++);
        const uint8_t index = flags & woff2TagIndexMask, version = flags >> 6;
        if (index == woff2OwnTag) at += 4;
        const uint64_t original = base128BigEndian(dir, at, ok);
        const bool glyfOrLoca = index == woff2IndexGlyf || index == woff2IndexLoca;
        const bool transformed = glyfOrLoca ? version != woff2NullTransformOfGlyf : version != 0;
        const uint64_t stored = transformed ? base128BigEndian(dir, at, ok) : original;
        if (!ok) return {};
        if (index == woff2IndexName) {
            // The rest of the directory is walked only to find where the packed stream starts.
            for (size_t j = k + 1; j < tables && ok; ++j) {
                const uint8_t f = dir.u8(at++);
                if ((f & woff2TagIndexMask) == woff2OwnTag) at += 4;
                const uint8_t i = f & woff2TagIndexMask, v = f >> 6;
                base128BigEndian(dir, at, ok);
                if ((i == woff2IndexGlyf || i == woff2IndexLoca) ? v != woff2NullTransformOfGlyf : v != 0)
                    base128BigEndian(dir, at, ok);
            }
            if (!ok) return {};
            const uint64_t packedStart = woff2Directory + at;
            auto read = [&ctx, packedStart](uint64_t offset, uint8_t* dst, size_t n) {
                ctx.seek(packedStart + offset);
                return ctx.readBytes(dst, n);
            };
            std::string table;
            brotliSlice(read, h.be32(woff2PackedSize), decodedAt, static_cast<size_t>(std::min<uint64_t>(original, windowMax)), table);
            return table;
        }
        decodedAt += stored;
    }
    return {};
}

// --- PCF -----------------------------------------------------------------------------

constexpr uint32_t pcfProperties = 1;
constexpr size_t pcfTablesMax = 64;
constexpr size_t pcfTocEntry = 16;
constexpr uint32_t pcfBigEndianBytes = 0x04;  // format bit: numbers are most significant byte first
constexpr size_t pcfPropertySize = 9;          // name offset, string flag, value
constexpr size_t pcfPropertiesMax = 1024;

// --- PSF -----------------------------------------------------------------------------

constexpr uint8_t psf1Glyphs512 = 0x01;
constexpr uint8_t psf1UnicodeTable = 0x02;
constexpr uint32_t psf2UnicodeTable = 0x01;

std::string glyphText(uint64_t glyphs, uint64_t width, uint64_t height, bool unicode) {
    return std::to_string(glyphs) + " glyphs " + std::to_string(width) + "x" + std::to_string(height) +
           (unicode ? " Unicode" : "");
}

}  // namespace

void analyseWoff(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx)) return;
    if (h.matches(0, "wOF2")) {
        const std::string table = woff2NameTable(ctx, h);
        const FileWindow w = FileWindow::copyOf(0, {reinterpret_cast<const uint8_t*>(table.data()), table.size()});
        setDescribedEntry(ctx, kindFont, "WOF2", fontFullName(w));
        return;
    }
    if (!h.matches(0, "wOFF")) return;
    const size_t tables = h.be16(woffTableCount) < woffTablesMax ? h.be16(woffTableCount) : woffTablesMax;
    const FileWindow directory = readWindow(ctx, woffDirectory, tables * woffEntrySize);
    std::string name;
    for (size_t k = 0; k < tables; ++k) {
        const size_t at = k * woffEntrySize;
        if (!directory.matches(at, "name")) continue;
        const uint32_t packed = directory.be32(at + woffEntryPacked), original = directory.be32(at + woffEntryOriginal);
        const std::string bytes = readWindow(ctx, directory.be32(at + woffEntryOffset), packed).slice(0, packed);
        std::string table;
        if (packed == original) table = bytes;
        // A table that would inflate beyond the cap is refused: the font is listed without its name.
        else if (packed > original || !inflateBounded(bytes, true, original, table)) break;
        // The inflated table, read through the same bounded readers.
        const FileWindow w = FileWindow::copyOf(0, {reinterpret_cast<const uint8_t*>(table.data()), table.size()});
        name = fontFullName(w);
        break;
    }
    setDescribedEntry(ctx, kindFont, "WOFF", name);
}

// TrueType collections: "ttcf", a version, the font count and an offset per
// font to its table directory (as in a TrueType file: tables at 12, 16 bytes each).
void analyseTrueTypeCollection(AnalysisContext& ctx) {
    constexpr size_t fontCountAt = 8, firstFontAt = 12, directoryTables = 4, directoryEntries = 12, entrySize = 16;
    constexpr size_t entryOffset = 8, entryLength = 12;
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "ttcf") || h.be32(fontCountAt) == 0) return;
    const uint32_t fonts = h.be32(fontCountAt);
    const FileWindow dir = readWindow(ctx, h.be32(firstFontAt), windowMax);
    const size_t tables = std::min<size_t>(dir.be16(directoryTables), woffTablesMax);
    std::string name;
    for (size_t k = 0; k < tables; ++k) {
        const size_t at = directoryEntries + k * entrySize;
        if (!dir.matches(at, "name")) continue;
        name = fontFullName(readWindow(ctx, dir.be32(at + entryOffset), dir.be32(at + entryLength)));
        break;
    }
    setDescribedEntry(ctx, kindFont, "TTC ", std::to_string(fonts) + (fonts == 1 ? " font: " : " fonts: ") + name);
}

void analysePcf(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx) || !h.matches(0, "\x01" "fcp")) return;
    const size_t count = h.le32(4) < pcfTablesMax ? h.le32(4) : pcfTablesMax;
    const FileWindow toc = readWindow(ctx, 8, count * pcfTocEntry);
    std::string family;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = k * pcfTocEntry;
        if (toc.le32(at) != pcfProperties) continue;
        const FileWindow t = readWindow(ctx, toc.le32(at + 12), toc.le32(at + 8));
        const bool big = t.le32(0) & pcfBigEndianBytes;
        auto u32 = [&](size_t offset) { return big ? t.be32(offset) : t.le32(offset); };
        const size_t props = u32(4) < pcfPropertiesMax ? u32(4) : pcfPropertiesMax;
        const size_t padding = (props & 3) ? 4 - (props & 3) : 0;
        const size_t strings = 8 + props * pcfPropertySize + padding + 4;
        for (size_t p = 0; p < props; ++p) {
            const size_t prop = 8 + p * pcfPropertySize;
            if (t.text(strings + u32(prop), 32) == "FAMILY_NAME" && t.u8(prop + 4) != 0)
                family = latin1ToDosText(t.text(strings + u32(prop + 5), descriptionMax), descriptionMax);
        }
        break;
    }
    setDescribedEntry(ctx, kindFont, "PCF ", family);
}

void analyseBdf(AnalysisContext& ctx) {
    const FileWindow w = readWindow(ctx, 0, 4096);
    if (!entryUnclaimed(ctx) || !w.matches(0, "STARTFONT ")) return;
    std::string family;
    const size_t at = w.find("\nFAMILY_NAME ");
    if (at != std::string_view::npos) {
        const std::string line = w.slice(at + 13, 128);
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) family = latin1ToDosText(line.substr(open + 1, close - open - 1), descriptionMax);
    }
    setDescribedEntry(ctx, kindFont, "BDF ", family);
}

void analysePsf(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!entryUnclaimed(ctx)) return;
    if (h.u8(0) == 0x36 && h.u8(1) == 0x04) {
        const uint8_t mode = h.u8(2);
        setDescribedEntry(ctx, kindFont, "PSF1", glyphText(mode & psf1Glyphs512 ? 512 : 256, 8, h.u8(3), mode & psf1UnicodeTable));
    } else if (h.le32(0) == 0x864AB572) {
        setDescribedEntry(ctx, kindFont, "PSF2", glyphText(h.le32(16), h.le32(28), h.le32(24), h.le32(12) & psf2UnicodeTable));
    }
}
