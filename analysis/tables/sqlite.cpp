// SQLite 3 databases: the 100-byte file header, then page 1, the root of the
// schema table, whose rows name the tables, indexes, views and triggers.
#include <string>
#include <string_view>

#include "analysis/frame/analysers.h"
#include "analysis/frame/file_window.h"

namespace {

constexpr std::string_view sqliteSignature{"SQLite format 3\0", 16};
constexpr size_t pageSizeAt = 16;         // BE16; 1 stands for 65536
constexpr uint32_t pageSizeOfOne = 65536;
constexpr size_t schemaPageAt = 100;      // page 1's b-tree header follows the file header
constexpr uint8_t tableLeafPage = 0x0D;   // a leaf: the whole schema is on page 1
constexpr size_t cellCountAt = 3;         // in the b-tree header
constexpr size_t cellPointersAt = 8;      // a leaf's header is 8 bytes
constexpr size_t varintMax = 9;

// A big-endian base-128 number of at most nine bytes (the ninth gives 8 bits).
uint64_t varint(const FileWindow& w, size_t& at) {
    uint64_t v = 0;
    for (size_t k = 0; k < varintMax; ++k) {
        const uint8_t b = w.u8(at++);
        if (k == varintMax - 1) return v << 8 | b;
        v = v << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) break;
    }
    return v;
}

// True when the schema row in the cell at `at` describes a table: its first
// column, the object type, is the text "table".
bool isTableRow(const FileWindow& page, size_t at) {
    varint(page, at);  // payload size
    varint(page, at);  // row id
    const size_t header = at;
    const uint64_t headerSize = varint(page, at);
    const uint64_t type = varint(page, at);
    constexpr std::string_view table = "table";
    // Serial type 13 + 2n: a text of n bytes.
    if (type != 13 + 2 * table.size() || headerSize > page.size()) return false;
    return page.matches(header + static_cast<size_t>(headerSize), table);
}

}  // namespace

void analyseSqlite(AnalysisContext& ctx) {
    const FileWindow h = headerWindow(ctx);
    if (!h.matches(0, sqliteSignature)) return;
    const uint32_t pageSize = h.be16(pageSizeAt) == 1 ? pageSizeOfOne : h.be16(pageSizeAt);
    std::string text = "page " + std::to_string(pageSize);
    const FileWindow page = readWindow(ctx, 0, pageSize);
    if (page.u8(schemaPageAt) == tableLeafPage && page.size() == pageSize) {
        const size_t cells = page.be16(schemaPageAt + cellCountAt);
        size_t tables = 0;
        for (size_t k = 0; k < cells && k < pageSize / 2; ++k)
            tables += isTableRow(page, page.be16(schemaPageAt + cellPointersAt + 2 * k));
        text = std::to_string(tables) + (tables == 1 ? " table, " : " tables, ") + text;
    } else {
        // The schema spans pages, or page 1 is cut: the count is not read.
        text = "? tables, " + text;
    }
    setDescribedEntry(ctx, kindText, "SQL3", text);
}
