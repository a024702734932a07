#include "listing/plain_listing.h"

#include "console/console.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/byte_total.h"
#include "listing/catalog.h"
#include "listing/colour_listing.h"
#include "listing/scan.h"
#include "platform/dos.h"

void PlainWriter::appendPieces(const Line& line, std::string& out) const { out += line.text(); }

void PlainWriter::appendLineEnd(std::string& out) const { out += end_; }

std::string entryLine(const FileEntry& entry) {
    Line line;
    entryPieces(entry, line);
    return PlainWriter(lineEnd).textOf(line);
}

void endOnBreak() {
    if (!breakRequested()) return;
    if (colourOutput) writeOutput(startColour);
    exitProgram(255);
}

void pauseIfScreenFull(bool colour) {
    if (!pauseOutput || lineCount < screenRows) return;
    // The reader of a pipe (a pager) owns the terminal: no prompt, no key.
    if (!stdoutIsPipe()) {
        flushOutput();
        writeConsole(msgPressAnyKey);
        const uint8_t key = waitKey();
        if (breakRequested()) {
            writeConsole(lineEnd);
            endOnBreak();
        }
        // Ctrl-C ends the program, and q ends the listing, as in more and less.
        const bool quit = key == 'q' || key == 'Q';
        if (key == 3 || quit) {
            if (colour) writeOutput(startColour);
            flushOutput();
            // The shell's prompt starts on a line of its own.
            writeConsole(lineEnd);
            closeConsole();
            exitProgram(quit ? (somethingNotListed ? exitNotListed : 0) : 1);
        }
    }
    writeOutput(lineEnd);
    lineCount = 1;
}

std::string hostPathPrefix() {
    std::string prefix = listHostPrefix;
    if (!recurseSubdirs) return prefix;
    const std::string start = hostFolderPath(dirQueue[queueCount]);
    const std::string here = hostFolderPath(listDir);
    // A root ("/", "C:\\") ends in its separator already.
    const size_t below = start.size() + (!start.empty() && start.back() == hostPathSeparator ? 0 : 1);
    if (!start.empty() && here.size() > below && here.compare(0, start.size(), start) == 0)
        prefix += here.substr(below) + hostPathSeparator;
    return prefix;
}

namespace {

bool formatWithoutHeader() { return bareOutput || descriptIonOutput || filesBbsOutput || catalogOutput; }

// Names per row of the wide list: columns of 16, the last name at most 12
// characters, so that no row is longer than the screen.
int namesPerRow() {
    const int perRow = (screenCols - static_cast<int>(nameMax)) / static_cast<int>(wideNameField) + 1;
    return perRow > 0 ? perRow : 1;
}

void textLine(LineWriter& out, Cell cell, const std::string& text) {
    Line line;
    out.writeLine(line.add(cell, text));
    ++lineCount;
}

// The entries of the pass; returns the bytes of the files among them.
uint64_t printEntries(LineWriter& out) {
    uint64_t totalBytes = 0;
    const std::string hostPrefix = realNames && bareOutput ? hostPathPrefix() : std::string();
    const bool rawNames = nulTerminated && !colourOutput && !stdoutIsConsole();
    const bool hostNameColumn = realNames && !descriptIonOutput && !filesBbsOutput;
    const int perRow = namesPerRow();
    int column = 0;  // names in the current row of the wide list
    Line line;
    for (int i = 0; i < entryCount; ++i) {
        FileEntry& entry = *entryTable[i];
        // A list of names for other programs holds no folder's own entries.
        const bool skipped =
            (bareOutput || descriptIonOutput || filesBbsOutput) && (entry.name == "." || entry.name == "..");
        if (!skipped) {
            line.row = colourRowOf(entry.kind);
            line.clear();
            if (bareOutput) {
                const std::string hostName = hostPrefix + entry.hostName.str();
                // Names ended by a zero byte may hold any byte, except on a terminal.
                if (realNames) line.addHostName(nameCell, rawNames ? hostName : safeHostName(hostName));
                else line.add(nameCell, safeText(entry.name));
                out.write(line);
                if (nulTerminated) out.endName();
                else out.endLine();
                ++lineCount;
            } else if (wideList) {
                out.write(line.add(nameCell, safeText(entry.name)));
                if (++column == perRow) {
                    out.endLine();
                    column = 0;
                    ++lineCount;
                } else {
                    line.clear();
                    out.write(line.add(noCell, std::string(wideNameField - entry.name.size(), ' ')));
                }
            } else {
                if (hostNameColumn) realNamePieces(entry, line, screenCols);
                else entryPieces(entry, line);
                out.writeLine(line);
                ++lineCount;
            }
            pauseIfScreenFull(colourOutput);
        }
        if (!(entry.attr & attrDirectory)) addToByteTotal(totalBytes, entry.size);
        destroyEntry(i);
    }
    // The summary (and a short last row's line end) in the summary's colour.
    line.row = plainRow;
    line.clear();
    out.write(line.add(summaryCell, ""));
    if (wideList && column > 0) {
        line.clear();
        out.writeLine(line.add(nameCell, ""));
    }
    return totalBytes;
}

// A diagnostic goes to standard error, after the lines already listed; the
// run then ends with exitNotListed.
void reportNotListed(LineWriter& out, const std::string& text) {
    out.endPass();
    flushOutput();
    writeConsole(text + lineEnd);
    somethingNotListed = true;
}

std::string reasonText(int dosError) {
    return dosError == dosErrorInvalidDrive ? msgInvalidDrive
           : dosError == dosErrorPathNotFound ? msgPathNotFound
                                              : msgAccessDenied;
}

void printPass(LineWriter& out) {
    const bool header = !formatWithoutHeader();
    if (passError != 0 && entryCount == 0) {
        reportNotListed(out, "vxdir: " + safeText(listPath) + ": " + reasonText(passError));
        return;
    }
    if (header && !volumeShown && (!recurseSubdirs || (!headerShown && (entryCount > 0 || queueCount == 0)))) {
        textLine(out, headerCell, volumeText());
        if (printSerialLine(colourOutput)) ++lineCount;
        volumeShown = true;
    }
    if (recurseSubdirs && entryCount == 0) {
        if (headerShown || queueCount > 0) return;
        // The last pass of a tree in which nothing matched.
        std::string dir, name, ext;
        splitPath(listPath, dir, name, ext);
        listPath = dirQueue[0] + name + ext;
        if (header) textLine(out, headerCell, msgDirectoryOf + safeText(listPath));
        ++lineCount;
        reportNotListed(out, msgFileNotFound);
        return;
    }
    if (header) textLine(out, headerCell, msgDirectoryOf + safeText(listPath));
    if (entryCount == 0) {
        if (header) out.endLine();
        reportNotListed(out, msgFileNotFound);
        return;
    }
    headerShown = true;
    const bool normalLines = !formatWithoutHeader() && !wideList;
    if (normalLines) passColumns = columnsOf(entryCount);
    if (catalogOutput) {
        writeCatalog(hostPathPrefix());
        out.endPass();
        return;
    }
    const uint64_t totalBytes = printEntries(out);
    passColumns = EntryColumns{};
    if (header) {
        Line line;
        out.writeLine(line.add(noCell, summaryText(totalBytes)));
        if (queueCount > 0) out.endLine();
        lineCount += 2;
    }
    out.endPass();
}

}  // namespace

namespace {

// The descript.ion and files.bbs lines keep the DOS line end.
PlainWriter plainWriter() {
    const bool bbsLines = (descriptIonOutput || filesBbsOutput) && !bareOutput && !wideList;
    return PlainWriter(bbsLines ? dosLineEnd : lineEnd);
}

}  // namespace

void printListing() {
    if (colourOutput) {
        loadColourFile();
        ColourWriter colour;
        printPass(colour);
        return;
    }
    PlainWriter plain = plainWriter();
    printPass(plain);
}

void printGapLine() {
    if (formatWithoutHeader()) return;
    if (colourOutput) ColourWriter().endLine();
    else plainWriter().endLine();
    ++lineCount;
}
