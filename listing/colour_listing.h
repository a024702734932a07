// The colour listing: the plain listing's pieces, each after the colour
// sequence of its cell, for a terminal that shows colours.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "core/entry.h"
#include "listing/lines.h"

class ColourWriter : public LineWriter {
public:
    // startColour: what gives the terminal its own colours back.
    ColourWriter(const ColourTable& colours, std::string_view startColour)
        : LineWriter(startColour), colours_(colours), startColour_(startColour) {}

protected:
    // Every pass ends in the colours the terminal had.
    void finishPass() override;
    // Each piece's text after the sequence of its cell.
    void appendPieces(const Line& line, std::string& out) const override;
    // Erase to the end of the line before its end, so that the background
    // colour does not run on to the edge.
    void appendLineEnd(std::string& out) const override;

private:
    const ColourTable& colours_;
    std::string_view startColour_;
};

// The normal line of an entry with its colour sequences, without the
// erase-to-end and the line end that close it.
std::string colourEntryLine(const FileEntry& entry, const LineFormat& format, const ColourTable& colours);
