#include "console/console.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "platform/dos.h"

namespace {

template <size_t N>
constexpr ColourCell cellOf(const char (&seq)[N]) {
    static_assert(N - 1 <= colourCellMax, "a cell holds at most 10 characters");
    ColourCell c{static_cast<uint8_t>(N - 1), {}};
    for (size_t k = 0; k + 1 < N; ++k) c.text[k] = seq[k];
    return c;
}

#define VX_ROW(info)                                                                           \
    {cellOf("\x1b[1;37m"), cellOf("\x1b[1;33m"), cellOf("\x1b[1;31m"), cellOf("\x1b[1;35m"), \
     cellOf("\x1b[1;32m"), cellOf("\x1b[1;36m"), cellOf(info), cellOf(info), cellOf(info)}

// The width that COLUMNS sets for an output that is no terminal, as for ls:
// a number from 1 up, at most 255; 80 without one.
uint8_t widthFromColumns() {
    constexpr unsigned maxWidth = 255;
    const std::string value = environmentValue("COLUMNS");
    unsigned width = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 80;
        width = width * 10 + static_cast<unsigned>(c - '0');
        if (width > maxWidth) width = maxWidth;
    }
    return width == 0 ? 80 : static_cast<uint8_t>(width);
}

}  // namespace

// Row 0 colours headers and summary in white; the rows of recognised files
// show their info columns in yellow. No cell sets a background: the
// terminal's own stays, dark or light, unless a colour file sets one.
constexpr ColourTable defaultColourTable = {{
    VX_ROW("\x1b[1;37m"), VX_ROW("\x1b[1;33m"), VX_ROW("\x1b[1;33m"), VX_ROW("\x1b[1;33m"),
    VX_ROW("\x1b[1;33m"), VX_ROW("\x1b[1;33m"), VX_ROW("\x1b[1;33m"),
}};
#undef VX_ROW

static_assert(sizeof(ColourCell) == 11, "a colour cell is 11 bytes in the colour file");
static_assert(sizeof(ColourTable) == 693, "the colour file is 7 records of 99 bytes");

std::string_view ColourTable::cell(int row, int cell) const {
    const ColourCell& c = cells[row][cell];
    // The file's length byte is not validated; a cell never shows more than it holds.
    return std::string_view(c.text, c.length <= colourCellMax ? c.length : colourCellMax);
}

bool outputIsConsole() { return stdoutIsConsole(); }

Screen detectScreen() {
    constexpr uint8_t redirectedRows = 60;
    if (!outputIsConsole()) return {redirectedRows, widthFromColumns()};
    uint8_t rows = 25, cols = 80;
    if (!terminalSize(rows, cols)) return {};
    return {rows, cols};
}

bool detectAnsi(std::string& startColour) {
    if (!outputIsConsole()) return false;
    if (!ansiTerminal()) return false;
    startColour = hostStartColour();
    return true;
}

void loadColourFile(ColourTable& table) {
    const std::string name = environmentValue("DIRCOLOR");
    if (name.empty()) return;
    std::string bytes;
    bool refused = false;
    if (!readColourFileBytes(name, bytes, sizeof table.cells, &refused)) {
        if (refused) showDiagnostic(msgColourFileRefused + name);
        return;
    }
    // Records replace the rows straight; a short file replaces only the bytes read.
    const size_t count = bytes.size() < sizeof table.cells ? bytes.size() : sizeof table.cells;
    std::memcpy(reinterpret_cast<unsigned char*>(table.cells), bytes.data(), count);
}

bool readKeyNoWait(uint8_t& ch) { return readKeyNoWaitHost(ch); }

uint8_t waitKey() {
    int key = readKeyBlocking();
    // Without a terminal to read from, go on as after any key.
    return key < 0 ? 0x0D : static_cast<uint8_t>(key);
}
