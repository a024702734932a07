// The lines of a listing, built once as pieces of text with the cell of the
// colour table that colours each. The plain and the colour listing differ
// only in how they write the pieces (LineWriter).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/national.h"
#include "core/entry.h"

// Cells of a row of the colour table: the five columns of every line, the
// type tag and the three info columns.
enum Cell : int8_t {
    noCell = -1,  // the colour in effect stays
    nameCell = 0,
    extensionCell = 1,
    sizeCell = 2,
    dateCell = 3,
    timeCell = 4,
    tagCell = 5,
    firstInfoCell = 6,
    secondInfoCell = 7,
    thirdInfoCell = 8,
};
// Row 0 also colours the lines around the entries.
constexpr Cell headerCell = firstInfoCell, notFoundCell = secondInfoCell, summaryCell = thirdInfoCell;
constexpr uint8_t plainRow = 0;

// Widths of the fields of an entry's line.
constexpr size_t baseField = 9;            // name, and the blank before the extension
constexpr size_t extensionField = 4;
constexpr size_t sizeField = 8;
constexpr size_t dateField = 10;
constexpr size_t timeField = 8;
constexpr size_t tagField = 5;             // a blank and the four tag characters
constexpr size_t filesBbsNameField = 13;
constexpr size_t descriptionField = 22;    // 34 with the wider output
constexpr size_t wideDescriptionField = 34;
constexpr size_t wideNameField = 16;       // a column of the wide list

// The widths of the size, date and time fields in the lines of one pass. A
// size of more than 8 digits and a four-digit year take first the blanks
// that stand before the date and the time, one of each, so that the lines
// stay as wide as before; only sizes beyond 10 digits widen them.
struct EntryColumns {
    size_t size = sizeField;
    size_t date = dateField;
    size_t time = timeField;
    bool fourDigitYears = false;
};
// The columns of the entries of the table: four-digit years with /XY
// (fourDigitYears) or when a date lies outside 1980..2079, whose two digits
// would read as another year.
EntryColumns columnsOf(const EntryTable& table, bool fourDigitYears);

// What an entry's line shows besides the entry: the format, the columns of
// the pass and the country's dates, times and decimal separator.
struct LineFormat {
    bool descriptIon = false;  // /XD
    bool filesBbs = false;     // /XF
    bool wide = false;         // descriptions of 32 characters
    EntryColumns columns;      // the standard ones outside a pass
    CountryInfoRecord country;
};

// One piece of a line: its cell, and where its text, already in its field,
// starts in the text of the line; it runs to the start of the next piece.
struct Piece {
    Cell cell = noCell;
    uint8_t colourGap = 0;  // blanks that the colour listing writes after the text
    size_t start = 0;
};

// A line: the texts of its pieces one after the other, and the cell of each.
// A listing builds the line of every entry in one Line, whose text keeps
// its room from line to line; a plain line is written as that one text.
class Line {
public:
    uint8_t row = plainRow;  // the row of the colour table

    // Drops the pieces; the row stays.
    void clear() {
        text_.clear();
        pieces_.clear();
        hostName_.clear();
    }
    // Starts a piece and returns the text of the line: the piece's text is
    // what the caller appends to it before the next piece starts.
    std::string& newPiece(Cell cell, uint8_t colourGap = 0) {
        pieces_.push_back({cell, colourGap, text_.size()});
        return text_;
    }
    Line& add(Cell cell, std::string_view text, uint8_t colourGap = 0) {
        newPiece(cell, colourGap).append(text);
        return *this;
    }
    // The last piece: a host name, written as its bytes, not from the code
    // page. It adds its cell to the line, and no text.
    Line& addHostName(Cell cell, std::string_view bytes) {
        newPiece(cell);
        hostName_ = bytes;
        return *this;
    }

    size_t count() const { return pieces_.size(); }
    const Piece& piece(size_t i) const { return pieces_[i]; }
    std::string_view pieceText(size_t i) const {
        const size_t end = i + 1 < pieces_.size() ? pieces_[i + 1].start : text_.size();
        return std::string_view(text_).substr(pieces_[i].start, end - pieces_[i].start);
    }
    // The texts of all pieces, the host name apart.
    std::string_view text() const { return text_; }
    // The bytes of a host name that ends the line; empty when none does.
    const std::string& hostName() const { return hostName_; }

private:
    std::string text_;
    std::vector<Piece> pieces_;
    std::string hostName_;
};

// A text taken from a name or a file with every control character (below
// 20h, and 7Fh) shown as "?", so no file can steer the terminal or break a line.
std::string safeText(std::string text);

// A host name as bytes for the output: control characters (also the C1
// controls, raw or UTF-8 encoded) shown as "?", everything else unchanged.
std::string safeHostName(const std::string& name);

// The pieces of an entry's line in the current format: normal,
// descript.ion or files.bbs, then its type tag and info columns.
void entryPieces(const FileEntry& entry, const LineFormat& format, Line& line);

// The line of an entry under /XL: the name, size, date and time columns and
// the type tag, then the host name in a column of its own, cut to what the
// screen holds (a cut name ends in ">"), so that no line wraps.
void realNamePieces(const FileEntry& entry, const LineFormat& format, Line& line, size_t screenWidth);

struct Volume;
// The volume line of the header.
std::string volumeText(const Volume& volume);
// The summary line of a pass: entries, bytes, and the free space of the
// drive of listPath.
std::string summaryText(int entries, uint64_t totalBytes, const std::string& listPath);

// Writes lines to standard output, or the pieces of a line before the rest;
// a line is handed to the host whole, and a break (Ctrl-C) ends the program
// at a line end.
class LineWriter {
public:
    // restoreColour: what a break writes before it ends the program, so that
    // the terminal keeps its colours ("" for plain text).
    explicit LineWriter(std::string_view restoreColour = {}) : restoreColour_(restoreColour) {}
    virtual ~LineWriter() = default;
    void write(const Line& line);
    void endLine();
    // Ends a name of the bare list with a zero byte instead of a line end.
    void endName();
    void writeLine(const Line& line) {
        write(line);
        endLine();
    }
    // After the last line of a pass.
    void endPass();
    // The text of the pieces as this writer writes them, without line end.
    std::string textOf(const Line& line) const;

protected:
    virtual void finishPass() {}
    // The pieces of a line, each as this writer writes it.
    virtual void appendPieces(const Line& line, std::string& out) const = 0;
    virtual void appendLineEnd(std::string& out) const = 0;

private:
    void flushPending();
    void endOnBreakAfterLine();
    std::string_view restoreColour_;
    std::string pending_;
};
