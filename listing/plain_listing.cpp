#include "listing/plain_listing.h"

#include <string_view>

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/byte_total.h"
#include "listing/colour_listing.h"
#include "listing/scan.h"
#include "platform/dos.h"

std::string safeText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        auto u = static_cast<uint8_t>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

std::string rightAligned(const std::string& text, size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), ' ') + text;
}

std::string rightAligned(long long value, size_t width) { return rightAligned(std::to_string(value), width); }

void splitEntryName(const std::string& name, std::string& base, std::string& ext) {
    size_t point = name.find('.');
    if (point != std::string::npos && point >= 1) {
        base = name.substr(0, point < 8 ? point : 8);
        ext = name.substr(point + 1, 3);
    } else {
        base = name.substr(0, 8);
        ext.clear();
    }
}

std::string sizeColumn(const FileEntry& entry) {
    if (entry.attr & attrDirectory) return msgDirMark;
    return rightAligned(std::to_string(entry.size), 8);
}

std::string durationText(int16_t duration) {
    if (duration > 0) return rightAligned(duration / 60, 4) + ":" + padDecimal(duration % 60, 2);
    if (duration < 0) {
        int t = -static_cast<int>(duration);
        return rightAligned(t / 600, 4) + ":" + padDecimal((t / 10) % 60, 2) +
               std::string(1, CountryInfo.decimalSeparator) + padDecimal(t % 10, 1);
    }
    return {};
}

namespace {

constexpr size_t lineReserve = 128;  // the widest line with its line end, so a line is allocated once

// Right-aligns text at the end of out, as rightAligned does.
void appendRightAligned(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

// The name, size, date and time columns, built in place: a listing makes
// one such line per file.
void appendFirstPart(std::string& out, const FileEntry& entry) {
    const std::string_view name = entry.name;
    if (descriptIonOutput) {
        out += name;
        return;
    }
    if (filesBbsOutput) {
        out += name;
        out.append(13 - (name.size() < 13 ? name.size() : 13), ' ');
        return;
    }
    std::string_view base = name, ext;
    const size_t point = name.find('.');
    if (point != std::string_view::npos && point >= 1) {
        base = name.substr(0, point < 8 ? point : 8);
        ext = name.substr(point + 1, 3);
    } else {
        base = name.substr(0, 8);
    }
    out += base;
    out.append(9 - base.size(), ' ');
    out += ext;
    out.append(4 - ext.size(), ' ');
    if (entry.attr & attrDirectory) out += msgDirMark;
    else appendRightAligned(out, std::to_string(entry.size), 8);
    const DateTimeRecord dt = unpackDateTime(entry.time);
    appendRightAligned(out, dateText(dt), 10);
    appendRightAligned(out, timeText(dt), 8);
}

std::string infoPart(const FileEntry& e) {
    const size_t d = wideOutput ? 34 : 22;
    std::string out;
    switch (kindGroup(e.kind)) {
    case groupPicture: {
        const bool wide = wideOutput;
        out = rightAligned(e.width, 6) + " x" + rightAligned(e.height, wide ? 5 : 4) + " x" +
              rightAligned(e.colours, wide ? 5 : 4);
        out += e.colourCount > 0 ? rightAligned(e.colourCount, wide ? 12 : 10) : std::string(wide ? 12 : 10, ' ');
        out += rightAligned(std::string(e.compression, 3), wide ? 7 : 5) + std::string(e.imageMark, 2);
        break;
    }
    case groupSound:
        out = rightAligned(e.description, d) + rightAligned(e.soundInfo, 4) + durationText(e.duration);
        break;
    case groupText:
        out = rightAligned(e.description, d);
        break;
    case groupTable:
        if (e.kind == kindTable) out = rightAligned(e.columns, 4) + unitTexts[2] + rightAligned(e.rows, 6) + unitTexts[1];
        else if (e.kind == kindWorksheet) out = rightAligned(e.columns, 4) + unitTexts[4] + rightAligned(e.rows, 6) + unitTexts[3];
        break;
    case groupProgram:
        out = rightAligned(e.description, d);
        if (e.typeTag == "WIN ") {
            out += rightAligned(e.versionMajor, 3) + "." + padDecimal(e.versionMinor, 2) + "  " +
                   ((e.programFlags & 2) ? "3" : " ") + ((e.programFlags & 4) ? "P" : " ") +
                   ((e.programFlags & 8) ? "F" : " ");
        } else if (e.typeTag == "W386") {
            out += rightAligned(e.versionMajor, 3) + "." + padDecimal(e.versionMinor, 2) + "  ";
        } else if (e.typeTag == "OS/2" || e.typeTag == "PM/2") {
            out += std::string(8, ' ') + ((e.programFlags & 1) ? "L" : " ");
        }
        break;
    case groupArchive:
        out = rightAligned(e.fileCount, 4) + unitTexts[5] + rightAligned(e.ratio, 4) + " % " + e.method;
        break;
    default:
        break;
    }
    return out;
}

}  // namespace

std::string entryLine(const FileEntry& entry) {
    std::string line;
    line.reserve(lineReserve);
    appendFirstPart(line, entry);
    if (entry.kind != kindNone) {
        appendRightAligned(line, entry.typeTag, 5);
        line += infoPart(entry);
    }
    for (char& c : line) {
        auto u = static_cast<uint8_t>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return line;
}

std::string volumeText() {
    return msgVolumeInDrive + std::string(1, driveLetter) +
           (volumeLabel.empty() ? msgNoLabel : msgIs + safeText(volumeLabel));
}

std::string summaryText(uint64_t totalBytes) {
    return rightAligned(entryCount, 5) + msgFileCount + std::to_string(totalBytes) + msgBytes +
           std::to_string(freeSpace(listPath)) + msgBytesFree;
}

void pauseIfScreenFull(bool colour) {
    if (!pauseOutput || lineCount < screenRows) return;
    flushOutput();
    writeConsole(msgPressAnyKey);
    if (waitKey() == 3) {
        if (colour) writeOutput(startColour);
        closeConsole();
        exitProgram(1);
    }
    writeOutput("\r\n");
    lineCount = 1;
}

namespace {

void writeLine(std::string text) {
    text += "\r\n";
    writeOutput(text);
}

bool formatWithoutHeader() { return bareOutput || descriptIonOutput || filesBbsOutput; }

}  // namespace

void printListing() {
    if (colourOutput) {
        printColourListing();
        return;
    }
    if (!formatWithoutHeader() && (!recurseSubdirs || (!headerShown && (entryCount > 0 || queueCount == 0)))) {
        writeLine(volumeText());
        ++lineCount;
        if (printSerialLine(false)) ++lineCount;
    }
    if (recurseSubdirs && entryCount == 0) {
        if (headerShown || queueCount > 0) return;
        std::string dir, name, ext;
        splitPath(listPath, dir, name, ext);
        listPath = dirQueue[0] + name + ext;
        if (!formatWithoutHeader()) {
            writeLine(msgDirectoryOf + safeText(listPath));
            ++lineCount;
        }
        writeLine(msgFileNotFound);
        ++lineCount;
        return;
    }
    if (!formatWithoutHeader()) {
        writeLine(msgDirectoryOf + safeText(listPath));
        ++lineCount;
    }
    if (entryCount == 0) {
        writeLine("");
        writeLine(msgFileNotFound);
        return;
    }
    headerShown = true;
    uint64_t totalBytes = 0;
    const int perLine = screenCols / 15 > 0 ? screenCols / 15 : 1;
    for (int i = 0; i < entryCount; ++i) {
        FileEntry& entry = *entryTable[i];
        const bool skipped = (descriptIonOutput || filesBbsOutput) && (entry.name == "." || entry.name == "..");
        if (!skipped) {
            if (bareOutput) {
                writeLine(safeText(entry.name));
                ++lineCount;
            } else if (wideList) {
                writeOutput(safeText(entry.name));
                if (i % perLine == perLine - 1) {
                    writeOutput("\r\n");
                    ++lineCount;
                } else {
                    writeOutput(std::string(16 - (entry.name.size() < 16 ? entry.name.size() : 16), ' '));
                }
            } else {
                writeLine(entryLine(entry));
                ++lineCount;
            }
            pauseIfScreenFull(false);
        }
        if (!(entry.attr & attrDirectory)) addToByteTotal(totalBytes, entry.size);
        destroyEntry(i);
    }
    if (wideList && (entryCount - 1) % perLine != perLine - 1) writeOutput("\r\n");
    if (formatWithoutHeader()) return;
    writeLine(summaryText(totalBytes));
    if (queueCount > 0) writeLine("");
    lineCount += 2;
}
