/*
 * Supplies the colour steps that LineWriter calls while it builds, ends and closes a pass; the
 * base class does the buffering.
 */
#include "listing/colour_listing.h"

#include "console/console.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace {
const char eraseToEnd[] = "\x1b[K";
}

void ColourWriter::finishPass() { writeOutput(std::string(startColour_)); }

void ColourWriter::appendPieces(const Line& line, std::string& out) const {
    for (size_t i = 0; i < line.count(); ++i) {
        const Piece& piece = line.piece(i);
        // noCell is -1, no index into a row, so such a piece keeps the preceding colour.
        if (piece.cell != noCell) out += colours_.cell(line.row, piece.cell);
        out += line.pieceText(i);
        out.append(piece.colourGap, ' ');
    }
}

void ColourWriter::appendLineEnd(std::string& out) const {
    out += eraseToEnd;
    out += lineEnd;
}

std::string colourEntryLine(const FileEntry& entry, const LineFormat& format, const ColourTable& colours) {
    Line line;
    entryPieces(entry, format, line);
    // The empty start colour is never written: textOf only appends pieces and the host name.
    return ColourWriter(colours, {}).textOf(line);
}
