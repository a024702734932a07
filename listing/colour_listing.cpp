#include "listing/colour_listing.h"

#include "console/console.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace {
const char eraseToEnd[] = "\x1b[K";
}

void ColourWriter::finishPass() { writeOutput(startColour); }

void ColourWriter::appendPiece(uint8_t row, const Piece& piece, std::string& out) const {
    if (piece.cell != noCell) out += colourCell(row, piece.cell);
    out += piece.text;
    out.append(piece.colourGap, ' ');
}

void ColourWriter::appendLineEnd(std::string& out) const {
    out += eraseToEnd;
    out += lineEnd;
}

std::string colourEntryLine(const FileEntry& entry) {
    Line line;
    entryPieces(entry, line);
    return ColourWriter().textOf(line);
}
