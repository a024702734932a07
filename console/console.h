// The screen: its size, whether output reaches it, whether colour sequences
// work, the colour table with its user file, and key input for the pause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern uint8_t screenRows;
extern uint8_t screenCols;
extern std::string startColour;

constexpr int colourRows = 7;
constexpr int colourCells = 9;
constexpr int colourCellMax = 10;

// A cell holds one SGR sequence of at most 10 characters, stored as in the
// colour file: a length byte and 10 character bytes.
struct ColourCell {
    uint8_t length;
    char text[colourCellMax];
};
extern ColourCell ColourTable[colourRows][colourCells];

// The sequence of cell (row, cell), as the table holds it.
std::string_view colourCell(int row, int cell);

void detectScreen();
bool outputIsConsole();
bool detectAnsi();
void loadColourFile();
bool readKeyNoWait(uint8_t& ch);
uint8_t waitKey();
