// The screen: its size, whether output reaches it, whether colour sequences
// work, the colour table with its user file, and key input for the pause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The size of the screen the output goes to, found once at start-up.
struct Screen {
    uint8_t rows = 25;
    uint8_t cols = 80;
};

constexpr int colourRows = 7;
constexpr int colourCells = 9;
constexpr int colourCellMax = 10;

// A cell holds one SGR sequence of at most 10 characters, stored as in the
// colour file: a length byte and 10 character bytes.
struct ColourCell {
    uint8_t length;
    char text[colourCellMax];
};

// The colour table of a run: the default one, or the rows of the user's colour file.
struct ColourTable {
    ColourCell cells[colourRows][colourCells];

    // The sequence of cell (row, cell), as the table holds it.
    std::string_view cell(int row, int cell) const;
};

// The colours used when no colour file replaces them.
extern const ColourTable defaultColourTable;

// The screen of standard output: the terminal's size, or 60 rows and the
// width COLUMNS sets for a redirected output.
Screen detectScreen();
bool outputIsConsole();
// True when standard output is a terminal that takes colour sequences;
// startColour is then what restores the colours the terminal had.
bool detectAnsi(std::string& startColour);
// Lays the colour file that DIRCOLOR names over the table; a name that is no
// regular file is said on standard error and changes nothing.
void loadColourFile(ColourTable& table);
bool readKeyNoWait(uint8_t& ch);
uint8_t waitKey();
