// One pass of the listing: the header, a line (or name) per entry and the
// summary, in the normal, bare, wide, descript.ion and files.bbs formats,
// plain or in colour, pausing per screenful.
#pragma once

#include <string>
#include <string_view>

#include "core/entry.h"
#include "listing/lines.h"

// The lines as plain text.
class PlainWriter : public LineWriter {
public:
    // The descript.ion and files.bbs lines end as DOS text does.
    explicit PlainWriter(std::string_view end) : end_(end) {}

protected:
    // The texts of the pieces follow one another in the line.
    void appendPieces(const Line& line, std::string& out) const override;
    void appendLineEnd(std::string& out) const override;

private:
    std::string_view end_;
};

// The whole line of an entry in the current format, plain (without line end).
std::string entryLine(const FileEntry& entry);

// The pause check after an entry's line.
void pauseIfScreenFull(bool colour);

// Ends the program with code 255 when a break came; called where no line
// is half written.
void endOnBreak();

// What the host names of the pass's entries are written after in the bare
// list with /XL and in the catalog: what was asked for, then under /S the
// way from the start folder to this one.
std::string hostPathPrefix();

void printListing();

// The empty line between the listings of two paths of the command line.
void printGapLine();
