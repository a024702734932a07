#include "listing/colour_listing.h"

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/byte_total.h"
#include "listing/plain_listing.h"
#include "listing/scan.h"
#include "platform/dos.h"

namespace {

// Rows of the colour table by what they colour.
constexpr int plainRow = 0, pictureRow = 1, programRow = 2, soundRow = 3, tableRow = 4, textRow = 5, archiveRow = 6;
// Cells of a row: the five columns of every line, the type tag, the three info columns.
constexpr int nameCell = 0, extensionCell = 1, sizeCell = 2, dateCell = 3, timeCell = 4, tagCell = 5;
constexpr int firstInfoCell = 6, secondInfoCell = 7, thirdInfoCell = 8;
// Row 0 also colours the lines around the entries.
constexpr int headerCell = 6, notFoundCell = 7, summaryCell = 8;

const std::string eraseToEnd = "\x1b[K";

// Closes a line so that the background colour does not run on to the edge.
void closeLine(const std::string& text = {}) { writeOutput(text + eraseToEnd + "\r\n"); }

std::string blanks(size_t n) { return std::string(n, ' '); }

std::string pictureInfo(const FileEntry& e) {
    const bool wide = wideOutput;
    std::string out = colourCell(pictureRow, firstInfoCell) + rightAligned(e.width, 6) + " x" +
                      rightAligned(e.height, wide ? 5 : 4) + " x" + rightAligned(e.colours, wide ? 5 : 4);
    out += colourCell(pictureRow, secondInfoCell) +
           (e.colourCount > 0 ? rightAligned(e.colourCount, wide ? 12 : 10) : blanks(wide ? 12 : 10));
    out += colourCell(pictureRow, thirdInfoCell) +
           safeText(rightAligned(std::string(e.compression, 3), wide ? 7 : 5) + std::string(e.imageMark, 2));
    return out;
}

std::string programInfo(const FileEntry& e, size_t d) {
    std::string out = colourCell(programRow, firstInfoCell) + safeText(rightAligned(e.description, d));
    const std::string version = colourCell(programRow, secondInfoCell);
    if (e.typeTag == "WIN ") {
        out += version + rightAligned(e.versionMajor, 3) + "." + padDecimal(e.versionMinor, 2) + "  " +
               ((e.programFlags & 2) ? "3" : " ") + ((e.programFlags & 4) ? "P" : " ") +
               ((e.programFlags & 8) ? "F" : " ");
    } else if (e.typeTag == "W386") {
        out += version + rightAligned(e.versionMajor, 3) + "." + padDecimal(e.versionMinor, 2) + "  ";
    } else if (e.typeTag == "OS/2" || e.typeTag == "PM/2") {
        out += version + blanks(8) + ((e.programFlags & 1) ? "L" : " ");
    }
    return out;
}

std::string tableInfo(const FileEntry& e, const std::string& columnsUnit, const std::string& rowsUnit) {
    return colourCell(tableRow, firstInfoCell) + rightAligned(e.columns, 4) + columnsUnit +
           colourCell(tableRow, secondInfoCell) + rightAligned(e.rows, 6) + rowsUnit;
}

// The info columns of the entry's group with the cells of its row; the
// widths are those of the plain listing.
std::string infoPart(const FileEntry& e) {
    const size_t d = wideOutput ? 34 : 22;
    switch (kindGroup(e.kind)) {
    case groupPicture:
        return pictureInfo(e);
    case groupSound:
        return colourCell(soundRow, firstInfoCell) + safeText(rightAligned(e.description, d)) +
               colourCell(soundRow, secondInfoCell) + rightAligned(e.soundInfo, 4) +
               colourCell(soundRow, thirdInfoCell) + durationText(e.duration);
    case groupText:
        return colourCell(textRow, firstInfoCell) + safeText(rightAligned(e.description, d));
    case groupTable:
        if (e.kind == kindTable) return tableInfo(e, unitTexts[2], unitTexts[1]);
        if (e.kind == kindWorksheet) return tableInfo(e, unitTexts[4], unitTexts[3]);
        return {};
    case groupProgram:
        return programInfo(e, d);
    case groupArchive:
        // One blank more after the percent sign than in the plain listing.
        return colourCell(archiveRow, firstInfoCell) + rightAligned(e.fileCount, 4) + unitTexts[5] +
               colourCell(archiveRow, secondInfoCell) + rightAligned(e.ratio, 4) + " %  " +
               colourCell(archiveRow, thirdInfoCell) + safeText(e.method);
    default:
        return {};
    }
}

void headerLine(const std::string& text) {
    closeLine(colourCell(plainRow, headerCell) + text);
    ++lineCount;
}

void notFoundLine() { closeLine(colourCell(plainRow, notFoundCell) + msgFileNotFound); }

}  // namespace

std::string colourEntryLine(const FileEntry& entry) {
    const int row = colourRowOf(entry.kind);
    std::string base, ext;
    splitEntryName(entry.name, base, ext);
    const DateTimeRecord dt = unpackDateTime(entry.time);
    std::string line = colourCell(row, nameCell) + safeText(base) + blanks(9 - base.size()) +
                       colourCell(row, extensionCell) + safeText(ext) + blanks(4 - ext.size()) +
                       colourCell(row, sizeCell) + sizeColumn(entry) + colourCell(row, dateCell) +
                       rightAligned(dateText(dt), 10) + colourCell(row, timeCell) + rightAligned(timeText(dt), 8);
    if (entry.kind != kindNone)
        line += colourCell(row, tagCell) + safeText(rightAligned(entry.typeTag, 5)) + infoPart(entry);
    return line;
}

void printColourListing() {
    loadColourFile();
    if (!bareOutput && (!recurseSubdirs || (!headerShown && (entryCount > 0 || queueCount == 0)))) {
        headerLine(volumeText());
        if (printSerialLine(true)) ++lineCount;
    }
    if (recurseSubdirs && entryCount == 0) {
        if (headerShown || queueCount > 0) return;
        std::string dir, name, ext;
        splitPath(listPath, dir, name, ext);
        listPath = dirQueue[0] + name + ext;
        if (!bareOutput) headerLine(msgDirectoryOf + safeText(listPath));
        notFoundLine();
        ++lineCount;
        writeOutput(startColour);
        return;
    }
    if (!bareOutput) headerLine(msgDirectoryOf + safeText(listPath));
    if (entryCount == 0) {
        closeLine();
        notFoundLine();
        writeOutput(startColour);
        return;
    }
    headerShown = true;
    uint64_t totalBytes = 0;
    const int perLine = screenCols / 15 > 0 ? screenCols / 15 : 1;
    for (int i = 0; i < entryCount; ++i) {
        FileEntry& entry = *entryTable[i];
        const std::string nameColour = colourCell(colourRowOf(entry.kind), nameCell);
        if (bareOutput) {
            closeLine(nameColour + safeText(entry.name));
            ++lineCount;
        } else if (wideList) {
            writeOutput(nameColour + safeText(entry.name));
            if (i % perLine == perLine - 1) {
                closeLine();
                ++lineCount;
            } else {
                writeOutput(blanks(16 - (entry.name.size() < 16 ? entry.name.size() : 16)));
            }
        } else {
            closeLine(colourEntryLine(entry));
            ++lineCount;
        }
        pauseIfScreenFull(true);
        if (!(entry.attr & attrDirectory)) addToByteTotal(totalBytes, entry.size);
        destroyEntry(i);
    }
    writeOutput(colourCell(plainRow, summaryCell));
    if (wideList && (entryCount - 1) % perLine != perLine - 1) closeLine(colourCell(plainRow, nameCell));
    if (!bareOutput) {
        closeLine(summaryText(totalBytes));
        if (queueCount > 0) closeLine();
        lineCount += 2;
    }
    writeOutput(startColour);
}
