#include "console/console.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "platform/dos.h"

uint8_t screenRows = 25;
uint8_t screenCols = 80;
std::string startColour;

namespace {

constexpr ColourCell cellOf(const char (&seq)[11]) {
    ColourCell c{10, {}};
    for (int k = 0; k < 10; ++k) c.text[k] = seq[k];
    return c;
}

#define VX_ROW(info)                                                                                   \
    {cellOf("\x1b[1;37;40m"), cellOf("\x1b[1;33;40m"), cellOf("\x1b[1;31;40m"), cellOf("\x1b[1;35;40m"), \
     cellOf("\x1b[1;32;40m"), cellOf("\x1b[1;36;40m"), cellOf(info), cellOf(info), cellOf(info)}

}  // namespace

// Row 0 colours headers and summary in white; the rows of recognised files
// show their info columns in yellow.
ColourCell ColourTable[colourRows][colourCells] = {
    VX_ROW("\x1b[1;37;40m"), VX_ROW("\x1b[1;33;40m"), VX_ROW("\x1b[1;33;40m"), VX_ROW("\x1b[1;33;40m"),
    VX_ROW("\x1b[1;33;40m"), VX_ROW("\x1b[1;33;40m"), VX_ROW("\x1b[1;33;40m"),
};
#undef VX_ROW

static_assert(sizeof(ColourCell) == 11, "a colour cell is 11 bytes in the colour file");
static_assert(sizeof(ColourTable) == 693, "the colour file is 7 records of 99 bytes");

std::string_view colourCell(int row, int cell) {
    const ColourCell& c = ColourTable[row][cell];
    // The file's length byte is not validated; a cell never shows more than it holds.
    return std::string_view(c.text, c.length <= colourCellMax ? c.length : colourCellMax);
}

bool outputIsConsole() { return stdoutIsConsole(); }

void detectScreen() {
    uint8_t rows = 25, cols = 80;
    if (outputIsConsole()) {
        if (terminalSize(rows, cols)) {
            screenRows = rows;
            screenCols = cols;
        } else {
            screenRows = 25;
            screenCols = 80;
        }
    } else {
        screenRows = 60;
        screenCols = 80;
    }
}

bool detectAnsi() {
    if (!outputIsConsole()) return false;
    if (!ansiTerminal()) return false;
    startColour = hostStartColour();
    return true;
}

void loadColourFile() {
    const std::string name = environmentValue("DIRCOLOR");
    if (name.empty()) return;
    std::string bytes;
    bool refused = false;
    if (!readColourFileBytes(name, bytes, sizeof ColourTable, &refused)) {
        // Said once, though every pass of /S loads the file again.
        static bool told = false;
        if (refused && !told) showDiagnostic(msgColourFileRefused + name);
        told = told || refused;
        return;
    }
    // Records replace the rows straight; a short file replaces only the bytes read.
    size_t count = bytes.size() < sizeof ColourTable ? bytes.size() : sizeof ColourTable;
    std::memcpy(reinterpret_cast<unsigned char*>(ColourTable), bytes.data(), count);
}

bool readKeyNoWait(uint8_t& ch) { return readKeyNoWaitHost(ch); }

uint8_t waitKey() {
    int key = readKeyBlocking();
    // Without a terminal to read from, go on as after any key.
    return key < 0 ? 0x0D : static_cast<uint8_t>(key);
}
