#include "listing/lines.h"

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/scan.h"
#include "platform/dos.h"

namespace {

constexpr uint8_t deleteChar = 0x7F;
constexpr uint8_t utf8C1Lead = 0xC2;  // U+0080 to U+009F are C2 80 to C2 9F
constexpr uint8_t firstC1 = 0x80, lastC1 = 0x9F;

bool controlChar(uint8_t c) { return c < 0x20 || c == deleteChar; }

// The length of the valid UTF-8 sequence at text[i], or 1 for a byte that
// starts none (an ASCII byte, or a stray byte of another character set).
size_t utf8SequenceLength(const std::string& text, size_t i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    if (length == 1 || text.size() - i < length) return 1;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return 1;
    return length;
}

std::string blanks(size_t n) { return std::string(n, ' '); }

// A name's part with its control characters as "?", blank-filled to its field.
std::string safePadded(std::string_view part, size_t field) {
    std::string text = safeText(std::string(part));
    if (text.size() < field) text.append(field - text.size(), ' ');
    return text;
}

std::string withFlag(bool set, const char* letter) { return set ? letter : " "; }

// The name, size, date and time columns.
void firstPieces(const FileEntry& entry, Line& line) {
    const std::string& name = entry.name;
    if (descriptIonOutput) {
        line.add(nameCell, safeText(name));
        return;
    }
    if (filesBbsOutput) {
        std::string text = safeText(name);
        text.append(filesBbsNameField - (name.size() < filesBbsNameField ? name.size() : filesBbsNameField), ' ');
        line.add(nameCell, std::move(text));
        return;
    }
    // The base is the text before a point after the first character; ".",
    // ".." and names without extension are all base.
    const std::string_view whole = name;
    std::string_view base = whole.substr(0, 8), ext;
    const size_t point = whole.find('.');
    if (point != std::string_view::npos && point >= 1) {
        base = whole.substr(0, point < 8 ? point : 8);
        ext = whole.substr(point + 1, 3);
    }
    line.add(nameCell, safePadded(base, baseField));
    line.add(extensionCell, safePadded(ext, extensionField));
    line.add(sizeCell, (entry.attr & attrDirectory) ? msgDirMark : rightAligned(std::to_string(entry.size), sizeField));
    const DateTimeRecord dt = unpackDateTime(entry.time);
    line.add(dateCell, safeText(rightAligned(dateText(dt), dateField)));
    line.add(timeCell, safeText(rightAligned(timeText(dt), timeField)));
}

void pictureInfo(const FileEntry& e, Line& line) {
    const bool wide = wideOutput;
    line.add(firstInfoCell, rightAligned(e.width, 6) + " x" + rightAligned(e.height, wide ? 5 : 4) + " x" +
                                rightAligned(e.colours, wide ? 5 : 4));
    const size_t countField = wide ? 12 : 10;
    line.add(secondInfoCell, e.colourCount > 0 ? rightAligned(e.colourCount, countField) : blanks(countField));
    line.add(thirdInfoCell,
             safeText(rightAligned(std::string(e.compression, 3), wide ? 7 : 5) + std::string(e.imageMark, 2)));
}

void programInfo(const FileEntry& e, size_t d, Line& line) {
    line.add(firstInfoCell, safeText(rightAligned(e.description, d)));
    if (e.typeTag == "WIN ") {
        line.add(secondInfoCell, rightAligned(e.versionMajor, 3) + "." + padDecimal(e.versionMinor, 2) + "  " +
                                     withFlag(e.programFlags & 2, "3") + withFlag(e.programFlags & 4, "P") +
                                     withFlag(e.programFlags & 8, "F"));
    } else if (e.typeTag == "W386") {
        line.add(secondInfoCell, rightAligned(e.versionMajor, 3) + "." + padDecimal(e.versionMinor, 2) + "  ");
    } else if (e.typeTag == "OS/2" || e.typeTag == "PM/2") {
        line.add(secondInfoCell, blanks(8) + withFlag(e.programFlags & 1, "L"));
    }
}

// The info columns of the entry's group.
void infoPieces(const FileEntry& e, Line& line) {
    const size_t d = wideOutput ? wideDescriptionField : descriptionField;
    switch (kindGroup(e.kind)) {
    case groupPicture:
        pictureInfo(e, line);
        break;
    case groupSound:
        line.add(firstInfoCell, safeText(rightAligned(e.description, d)));
        line.add(secondInfoCell, rightAligned(e.soundInfo, 4));
        line.add(thirdInfoCell, durationText(e.duration));
        break;
    case groupText:
        line.add(firstInfoCell, safeText(rightAligned(e.description, d)));
        break;
    case groupTable:
        if (e.kind == kindTable) {
            line.add(firstInfoCell, rightAligned(e.columns, 4) + unitTexts[2]);
            line.add(secondInfoCell, rightAligned(e.rows, 6) + unitTexts[1]);
        } else if (e.kind == kindWorksheet) {
            line.add(firstInfoCell, rightAligned(e.columns, 4) + unitTexts[4]);
            line.add(secondInfoCell, rightAligned(e.rows, 6) + unitTexts[3]);
        }
        break;
    case groupProgram:
        programInfo(e, d, line);
        break;
    case groupArchive:
        line.add(firstInfoCell, rightAligned(e.fileCount, 4) + unitTexts[5]);
        // The colour listing has one blank more after the percent sign.
        line.add(secondInfoCell, rightAligned(e.ratio, 4) + " % ", 1);
        line.add(thirdInfoCell, safeText(e.method));
        break;
    default:
        break;
    }
}

}  // namespace

std::string safeText(std::string text) {
    for (char& c : text)
        if (controlChar(static_cast<uint8_t>(c))) c = '?';
    return text;
}

std::string safeHostName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t length = utf8SequenceLength(name, i);
        const auto c = static_cast<uint8_t>(name[i]);
        const bool control = length == 1 ? controlChar(c) || (c >= firstC1 && c <= lastC1)
                                         : length == 2 && c == utf8C1Lead && static_cast<uint8_t>(name[i + 1]) <= lastC1;
        if (control) out += '?';
        else out.append(name, i, length);
        i += length;
    }
    return out;
}

std::string rightAligned(std::string text, size_t width) {
    if (text.size() >= width) return text;
    std::string out(width - text.size(), ' ');
    return out.append(text);
}

std::string rightAligned(long long value, size_t width) { return rightAligned(std::to_string(value), width); }

std::string durationText(int16_t duration) {
    if (duration > 0) return rightAligned(duration / 60, 4) + ":" + padDecimal(duration % 60, 2);
    if (duration < 0) {
        int t = -static_cast<int>(duration);
        return rightAligned(t / 600, 4) + ":" + padDecimal((t / 10) % 60, 2) +
               std::string(1, CountryInfo.decimalSeparator) + padDecimal(t % 10, 1);
    }
    return {};
}

void entryPieces(const FileEntry& entry, Line& line) {
    line.row = colourRowOf(entry.kind);
    line.pieces.clear();
    firstPieces(entry, line);
    if (entry.kind == kindNone) return;
    line.add(tagCell, safeText(rightAligned(entry.typeTag, tagField)));
    infoPieces(entry, line);
}

std::string volumeText() {
    return msgVolumeInDrive + std::string(1, driveLetter) +
           (volumeLabel.empty() ? msgNoLabel : msgIs + safeText(volumeLabel));
}

std::string summaryText(uint64_t totalBytes) {
    return rightAligned(entryCount, 5) + msgFileCount + std::to_string(totalBytes) + msgBytes +
           std::to_string(freeSpace(listPath)) + msgBytesFree;
}

void LineWriter::write(const Line& line) {
    for (const Piece& piece : line.pieces) {
        if (!piece.hostBytes) {
            appendPiece(line.row, piece, pending_);
            continue;
        }
        // The cell's sequence is text like any other; the name's bytes go out as they are.
        appendPiece(line.row, Piece{piece.cell, {}, 0, false}, pending_);
        flushPending();
        writeOutputBytes(piece.text);
    }
}

void LineWriter::endLine() {
    appendLineEnd(pending_);
    flushPending();
    if (!breakRequested()) return;
    // A break ends the listing here, after a whole line, in the colours the terminal had.
    if (colourOutput) writeOutput(startColour);
    exitProgram(255);
}

void LineWriter::endPass() {
    flushPending();
    finishPass();
}

std::string LineWriter::textOf(const Line& line) const {
    std::string out;
    for (const Piece& piece : line.pieces) appendPiece(line.row, piece, out);
    return out;
}

void LineWriter::flushPending() {
    if (pending_.empty()) return;
    writeOutput(pending_);
    pending_.clear();
}
