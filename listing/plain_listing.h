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

struct Run;

// The whole line of an entry in the format, plain (without line end).
std::string entryLine(const FileEntry& entry, const LineFormat& format);

// The format of the entries' lines of the run, with the standard columns.
LineFormat lineFormatOf(const Run& run);

// The pause check after an entry's line.
void pauseIfScreenFull(Run& run, bool colour);

// Ends the program with code 255 when a break came; called where no line
// is half written.
void endOnBreak(const Run& run);

// What the host names of the pass's entries are written after in the bare
// list with /XL and in the catalog: what was asked for, then under /S the
// way from the start folder to this one.
std::string hostPathPrefix(const Run& run);

// Writes the listing of the pass's entries and releases them.
void printListing(Run& run);

// The empty line between the listings of two paths of the command line.
void printGapLine(Run& run);
