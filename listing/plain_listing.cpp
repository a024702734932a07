#include "listing/plain_listing.h"

#include "console/console.h"
#include "core/messages.h"
#include "listing/byte_total.h"
#include "listing/catalog.h"
#include "listing/colour_listing.h"
#include "listing/run.h"
#include "listing/scan.h"
#include "platform/dos.h"

void PlainWriter::appendPieces(const Line& line, std::string& out) const { out += line.text(); }

void PlainWriter::appendLineEnd(std::string& out) const { out += end_; }

std::string entryLine(const FileEntry& entry, const LineFormat& format) {
    Line line;
    entryPieces(entry, format, line);
    return PlainWriter(lineEnd).textOf(line);
}

LineFormat lineFormatOf(const Run& run) {
    LineFormat format;
    format.descriptIon = run.options.descriptIonOutput;
    format.filesBbs = run.options.filesBbsOutput;
    format.wide = run.options.wideOutput;
    format.country = run.national.country;
    return format;
}

void endOnBreak(const Run& run) {
    if (!breakRequested()) return;
    if (run.options.colourOutput) writeOutput(run.startColour);
    exitProgram(255);
}

void pauseIfScreenFull(Run& run, bool colour) {
    if (!run.options.pauseOutput || run.lineCount < run.options.screenRows) return;
    // The reader of a pipe (a pager) owns the terminal: no prompt, no key.
    if (!stdoutIsPipe()) {
        flushOutput();
        writeConsole(msgPressAnyKey);
        const uint8_t key = waitKey();
        if (breakRequested()) {
            writeConsole(lineEnd);
            endOnBreak(run);
        }
        // Ctrl-C ends the program, and q ends the listing, as in more and less.
        const bool quit = key == 'q' || key == 'Q';
        if (key == 3 || quit) {
            if (colour) writeOutput(run.startColour);
            flushOutput();
            // The shell's prompt starts on a line of its own.
            writeConsole(lineEnd);
            closeConsole();
            exitProgram(quit ? (run.somethingNotListed ? exitNotListed : 0) : 1);
        }
    }
    writeOutput(lineEnd);
    run.lineCount = 1;
}

std::string hostPathPrefix(const Run& run) {
    const Pass& pass = run.pass;
    std::string prefix = pass.hostPrefix;
    if (!run.options.recurseSubdirs) return prefix;
    const std::string start = hostFolderPath(pass.dirQueue[pass.queueCount]);
    const std::string here = hostFolderPath(pass.listDir);
    // A root ("/", "C:\\") ends in its separator already.
    const size_t below = start.size() + (!start.empty() && start.back() == hostPathSeparator ? 0 : 1);
    if (!start.empty() && here.size() > below && here.compare(0, start.size(), start) == 0)
        prefix += here.substr(below) + hostPathSeparator;
    return prefix;
}

namespace {

bool formatWithoutHeader(const Options& o) {
    return o.bareOutput || o.descriptIonOutput || o.filesBbsOutput || o.catalogOutput;
}

// Names per row of the wide list: columns of 16, the last name at most 12
// characters, so that no row is longer than the screen.
int namesPerRow(uint8_t screenCols) {
    const int perRow = (screenCols - static_cast<int>(nameMax)) / static_cast<int>(wideNameField) + 1;
    return perRow > 0 ? perRow : 1;
}

void textLine(Run& run, LineWriter& out, Cell cell, const std::string& text) {
    Line line;
    out.writeLine(line.add(cell, text));
    ++run.lineCount;
}

// The entries of the pass; returns the bytes of the files among them.
uint64_t printEntries(Run& run, const LineFormat& format, LineWriter& out) {
    const Options& o = run.options;
    EntryTable& entries = run.pass.entries;
    const bool bareOutput = o.bareOutput, wideList = o.wideList, realNames = o.realNames;
    const bool descriptIonOutput = o.descriptIonOutput, filesBbsOutput = o.filesBbsOutput;
    const bool nulTerminated = o.nulTerminated;
    uint64_t totalBytes = 0;
    const std::string hostPrefix = realNames && bareOutput ? hostPathPrefix(run) : std::string();
    const bool rawNames = nulTerminated && !o.colourOutput && !stdoutIsConsole();
    const bool hostNameColumn = realNames && !descriptIonOutput && !filesBbsOutput;
    const int perRow = namesPerRow(o.screenCols);
    int column = 0;  // names in the current row of the wide list
    Line line;
    for (int i = 0; i < entries.count; ++i) {
        FileEntry& entry = entries[i];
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
                ++run.lineCount;
            } else if (wideList) {
                out.write(line.add(nameCell, safeText(entry.name)));
                if (++column == perRow) {
                    out.endLine();
                    column = 0;
                    ++run.lineCount;
                } else {
                    line.clear();
                    out.write(line.add(noCell, std::string(wideNameField - entry.name.size(), ' ')));
                }
            } else {
                if (hostNameColumn) realNamePieces(entry, format, line, o.screenCols);
                else entryPieces(entry, format, line);
                out.writeLine(line);
                ++run.lineCount;
            }
            pauseIfScreenFull(run, o.colourOutput);
        }
        if (!(entry.attr & attrDirectory)) addToByteTotal(totalBytes, entry.size);
        entries.destroy(i);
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
void reportNotListed(Run& run, LineWriter& out, const std::string& text) {
    out.endPass();
    flushOutput();
    writeConsole(text + lineEnd);
    run.somethingNotListed = true;
}

std::string reasonText(int dosError) {
    return dosError == dosErrorInvalidDrive ? msgInvalidDrive
           : dosError == dosErrorPathNotFound ? msgPathNotFound
                                              : msgAccessDenied;
}

void printPass(Run& run, LineWriter& out) {
    const Options& o = run.options;
    Pass& pass = run.pass;
    const int entryCount = pass.entries.count;
    const bool header = !formatWithoutHeader(o);
    if (pass.error != 0 && entryCount == 0) {
        reportNotListed(run, out, "vxdir: " + safeText(pass.listPath) + ": " + reasonText(pass.error));
        return;
    }
    if (header && !run.volumeShown &&
        (!o.recurseSubdirs || (!run.headerShown && (entryCount > 0 || pass.queueCount == 0)))) {
        textLine(run, out, headerCell, volumeText(run.volume));
        if (printSerialLine(run.volume, o.colourOutput)) ++run.lineCount;
        run.volumeShown = true;
    }
    if (o.recurseSubdirs && entryCount == 0) {
        if (run.headerShown || pass.queueCount > 0) return;
        // The last pass of a tree in which nothing matched.
        std::string dir, name, ext;
        splitPath(pass.listPath, dir, name, ext);
        pass.listPath = pass.dirQueue[0] + name + ext;
        if (header) textLine(run, out, headerCell, msgDirectoryOf + safeText(pass.listPath));
        ++run.lineCount;
        reportNotListed(run, out, msgFileNotFound);
        return;
    }
    if (header) textLine(run, out, headerCell, msgDirectoryOf + safeText(pass.listPath));
    if (entryCount == 0) {
        if (header) out.endLine();
        reportNotListed(run, out, msgFileNotFound);
        return;
    }
    run.headerShown = true;
    LineFormat format = lineFormatOf(run);
    if (!formatWithoutHeader(o) && !o.wideList) format.columns = columnsOf(pass.entries, o.fourDigitYears);
    if (o.catalogOutput) {
        writeCatalog(run, hostPathPrefix(run));
        out.endPass();
        return;
    }
    const uint64_t totalBytes = printEntries(run, format, out);
    if (header) {
        Line line;
        out.writeLine(line.add(noCell, summaryText(entryCount, totalBytes, pass.listPath)));
        if (pass.queueCount > 0) out.endLine();
        run.lineCount += 2;
    }
    out.endPass();
}

}  // namespace

namespace {

// The descript.ion and files.bbs lines keep the DOS line end.
PlainWriter plainWriter(const Options& o) {
    const bool bbsLines = (o.descriptIonOutput || o.filesBbsOutput) && !o.bareOutput && !o.wideList;
    return PlainWriter(bbsLines ? dosLineEnd : lineEnd);
}

}  // namespace

void printListing(Run& run) {
    if (run.options.colourOutput) {
        ColourWriter colour(run.colours, run.startColour);
        printPass(run, colour);
        return;
    }
    PlainWriter plain = plainWriter(run.options);
    printPass(run, plain);
}

void printGapLine(Run& run) {
    if (formatWithoutHeader(run.options)) return;
    if (run.options.colourOutput) ColourWriter(run.colours, run.startColour).endLine();
    else plainWriter(run.options).endLine();
    ++run.lineCount;
}
