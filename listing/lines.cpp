#include "listing/lines.h"

#include <array>
#include <charconv>
#include <iterator>
#include <limits>

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "listing/run.h"
#include "platform/dos.h"
#include "platform/utf8.h"

namespace {

constexpr uint8_t deleteChar = 0x7F;
constexpr uint8_t utf8C1Lead = 0xC2;  // U+0080 to U+009F are C2 80 to C2 9F
constexpr uint8_t firstC1 = 0x80, lastC1 = 0x9F;

constexpr bool controlChar(uint8_t c) { return c < 0x20 || c == deleteChar; }

// Each byte as a listing shows it: a control character as "?". A look-up
// per byte, for every name and text of every line passes through it.
constexpr auto shownBytes = [] {
    std::array<char, 256> shown{};
    for (size_t c = 0; c < shown.size(); ++c)
        shown[c] = controlChar(static_cast<uint8_t>(c)) ? '?' : static_cast<char>(c);
    return shown;
}();

void appendBlanks(std::string& out, size_t n) { out.append(n, ' '); }

// The blanks before a text right-aligned in a field of width characters; a
// longer text stays whole.
size_t blanksBefore(size_t textLength, size_t width) { return textLength < width ? width - textLength : 0; }

// Adds a field of width blanks, or as many as the text has characters when
// it is longer, for the text to be written into: the piece grows once per
// field. Returns where the field starts.
char* appendField(std::string& out, size_t textLength, size_t width) {
    const size_t start = out.size();
    appendBlanks(out, textLength + blanksBefore(textLength, width));
    return out.data() + start;
}

// Writes text at "to" with its control characters as "?".
void copySafe(std::string_view text, char* to) {
    for (const char c : text) *to++ = shownBytes[static_cast<uint8_t>(c)];
}

// Text right-aligned in a field of width characters.
void appendRightAligned(std::string& out, std::string_view text, size_t width) {
    char* field = appendField(out, text.size(), width);
    text.copy(field + blanksBefore(text.size(), width), text.size());
}

// Text with its control characters as "?": alone, right-aligned, or
// blank-filled to its field as a name's part.
void appendSafe(std::string& out, std::string_view text) { copySafe(text, appendField(out, text.size(), 0)); }

void appendSafeRightAligned(std::string& out, std::string_view text, size_t width) {
    char* field = appendField(out, text.size(), width);
    copySafe(text, field + blanksBefore(text.size(), width));
}

void appendSafePadded(std::string& out, std::string_view part, size_t field) {
    copySafe(part, appendField(out, part.size(), field));
}

// A number in decimal, right-aligned in a field of width characters.
template <typename Number>
void appendNumber(std::string& out, Number value, size_t width) {
    char digits[std::numeric_limits<uint64_t>::digits10 + 2];  // also a sign
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    appendRightAligned(out, std::string_view(digits, static_cast<size_t>(end - digits)), width);
}

const char* flag(bool set, const char* letter) { return set ? letter : " "; }

// The year of an entry's date, also one that a DOS date cannot hold.
long yearOf(const FileEntry& entry) {
    return entry.outsideYear != 0 ? entry.outsideYear : unpackDateTime(entry.time).year;
}

// The two-digit year is read as 1980 to 2079.
constexpr long lastTwoDigitYear = 2079;

size_t digitCount(uint64_t value) {
    size_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

// The date with its whole year in the place of the two digits.
std::string fourDigitDate(const FileEntry& entry, const DateTimeRecord& dt, const CountryInfoRecord& country) {
    const std::string text = dateText(dt, country);
    const std::string year = std::to_string(yearOf(entry));
    constexpr size_t twoDigits = 2;
    return country.dateFormat == 2 ? year + text.substr(twoDigits) : text.substr(0, text.size() - twoDigits) + year;
}

// The mark in the size column of an entry that holds no bytes of its own.
// Empty for an entry that has none.
std::string_view sizeMark(const FileEntry& entry) {
    constexpr std::string_view marks[] = {"", "<LINK>  ", "<FIFO>  ", "<SOCK>  ", "<DEV>   "};
    if (entry.attr & attrDirectory) return msgDirMark;
    if (entry.hostType != hostPlain && entry.hostType < std::size(marks)) return marks[entry.hostType];
    return {};
}

// The name, size, date and time columns.
void firstPieces(const FileEntry& entry, const LineFormat& format, Line& line) {
    const std::string_view name = entry.name;
    if (format.descriptIon) {
        // A file whose host name is no 8.3 name is named by its host name, in
        // quotes when it holds a blank, as descript.ion files of long-name
        // systems name it.
        const std::string host = entry.hostName.str();
        if (host.empty() || isValidShortName(host)) {
            appendSafe(line.newPiece(nameCell), name);
        } else {
            const std::string text = hostNameInCodePage(host);
            appendSafe(line.newPiece(nameCell), text.find(' ') == std::string::npos ? text : '"' + text + '"');
        }
        return;
    }
    if (format.filesBbs) {
        appendSafePadded(line.newPiece(nameCell), name, filesBbsNameField);
        return;
    }
    // The base is the text before a point after the first character; ".",
    // ".." and names without extension are all base.
    std::string_view base = name.substr(0, 8), ext;
    const size_t point = name.find('.');
    if (point != std::string_view::npos && point >= 1) {
        base = name.substr(0, point < 8 ? point : 8);
        ext = name.substr(point + 1, 3);
    }
    appendSafePadded(line.newPiece(nameCell), base, baseField);
    appendSafePadded(line.newPiece(extensionCell), ext, extensionField);
    const EntryColumns& columns = format.columns;
    if (const std::string_view mark = sizeMark(entry); !mark.empty()) {
        std::string& size = line.newPiece(sizeCell);
        size += mark;
        appendBlanks(size, blanksBefore(mark.size(), columns.size));
    } else {
        appendNumber(line.newPiece(sizeCell), entry.size, columns.size);
    }
    const DateTimeRecord dt = unpackDateTime(entry.time);
    const std::string date =
        columns.fourDigitYears ? fourDigitDate(entry, dt, format.country) : dateText(dt, format.country);
    appendSafeRightAligned(line.newPiece(dateCell), date, columns.date);
    appendSafeRightAligned(line.newPiece(timeCell), timeText(dt, format.country), columns.time);
}

// The mark of a figure that the file does not state or the analysis did not reach.
constexpr std::string_view unknownMark = "?";

// A figure right-aligned in its field: "?" when unknown, and a count that a
// bound cut short followed by "+".
template <typename Number>
void appendFigure(std::string& out, const FileEntry& e, Fact fact, Number value, size_t width) {
    if (!isKnown(e, fact)) {
        appendRightAligned(out, unknownMark, width);
    } else if (isPartial(e, fact)) {
        const std::string digits = std::to_string(value) + "+";
        appendRightAligned(out, digits, width);
    } else {
        appendNumber(out, value, width);
    }
}

void appendDuration(std::string& out, const FileEntry& e, char decimalSeparator);

// An animated PNG holds its playing time where a picture holds its second
// colour figure, and its frame count where a picture names its compression.
void pictureInfo(const FileEntry& e, const LineFormat& format, Line& line) {
    const bool wide = format.wide;
    const bool animatedPng = e.typeTag == "APNG";
    std::string& size = line.newPiece(firstInfoCell);
    appendFigure(size, e, factWidth, e.width, 6);
    size += " x";
    appendFigure(size, e, factHeight, e.height, wide ? 5 : 4);
    size += " x";
    appendFigure(size, e, factColours, e.colours, wide ? 5 : 4);
    const size_t countField = wide ? 12 : 10;
    std::string& count = line.newPiece(secondInfoCell);
    if (animatedPng) {
        std::string time;
        appendDuration(time, e, format.country.decimalSeparator);
        appendRightAligned(count, time, countField);
    } else if (e.colourCount > 0 || !isKnown(e, factColourCount)) appendFigure(count, e, factColourCount, e.colourCount, countField);
    else if (e.deepBits != 0) appendRightAligned(count, std::to_string(e.deepBits) + "-bit", countField);
    else appendBlanks(count, countField);
    // All three and two bytes are shown, a zero byte among them as "?".
    std::string& compression = line.newPiece(thirdInfoCell);
    if (animatedPng) {
        appendFigure(compression, e, factFrames, e.frames, wide ? 6 : 4);
        compression += " fr";
        return;
    }
    appendSafeRightAligned(compression, std::string_view(e.compression, sizeof e.compression), wide ? 7 : 5);
    appendSafe(compression, std::string_view(e.imageMark, sizeof e.imageMark));
}

void programInfo(const FileEntry& e, size_t d, Line& line) {
    appendSafeRightAligned(line.newPiece(firstInfoCell), e.description.view(), d);
    const bool windows = e.typeTag == "WIN ";
    if (windows || e.typeTag == "W386") {
        std::string& version = line.newPiece(secondInfoCell);
        appendNumber(version, e.versionMajor, 3);
        version += ".";
        version += padDecimal(e.versionMinor, 2);
        version += "  ";
        if (windows) {
            version += flag(e.programFlags & 2, "3");
            version += flag(e.programFlags & 4, "P");
            version += flag(e.programFlags & 8, "F");
        }
    } else if (e.typeTag == "OS/2" || e.typeTag == "PM/2") {
        std::string& os2 = line.newPiece(secondInfoCell);
        appendBlanks(os2, 8);
        os2 += flag(e.programFlags & 1, "L");
    }
}

// A playing time below 100 minutes shows as M:SS.T (M:SS where the file
// states whole seconds); a longer one as H:MM:SS, rounded to the second, up
// to 99 hours, and from 100 hours on in whole hours ("120h"), which keeps
// the column's width.
constexpr int64_t longTimeTenths = 100 * 60 * 10;
constexpr int64_t longestClock = 100 * 3600;

void appendDuration(std::string& out, const FileEntry& e, char decimalSeparator) {
    const int32_t duration = e.duration;
    if (!isKnown(e, factDuration)) {
        appendRightAligned(out, unknownMark, 7);
        return;
    }
    if (duration == 0) return;
    const bool tenths = duration < 0;
    const int64_t t = tenths ? -static_cast<int64_t>(duration) : static_cast<int64_t>(duration) * 10;
    if (t < longTimeTenths) {
        appendNumber(out, t / 600, 4);
        out += ":";
        out += padDecimal(static_cast<uint32_t>((t / 10) % 60), 2);
        if (!tenths) return;
        out += decimalSeparator;
        out += padDecimal(static_cast<uint32_t>(t % 10), 1);
        return;
    }
    const int64_t seconds = (t + 5) / 10;
    if (seconds >= longestClock) {
        appendRightAligned(out, std::to_string((seconds + 1800) / 3600) + "h", tenths ? 9 : 7);
        return;
    }
    const std::string clock = std::to_string(seconds / 3600) + ":" + padDecimal(static_cast<uint32_t>((seconds / 60) % 60), 2) + ":" +
                              padDecimal(static_cast<uint32_t>(seconds % 60), 2);
    appendRightAligned(out, clock, tenths ? 9 : 7);
}

// A count right-aligned in its field and its unit.
void addCount(Line& line, const FileEntry& e, Fact fact, Cell cell, uint32_t count, size_t width,
              const std::string& unit) {
    std::string& text = line.newPiece(cell);
    appendFigure(text, e, fact, count, width);
    text += unit;
}

// The info columns of the entry's group.
void infoPieces(const FileEntry& e, const LineFormat& format, Line& line) {
    const size_t d = format.wide ? wideDescriptionField : descriptionField;
    switch (kindGroup(e.kind)) {
    case groupPicture:
        pictureInfo(e, format, line);
        break;
    case groupSound:
        appendSafeRightAligned(line.newPiece(firstInfoCell), e.description.view(), d);
        appendFigure(line.newPiece(secondInfoCell), e, factSoundInfo, e.soundInfo, 4);
        appendDuration(line.newPiece(thirdInfoCell), e, format.country.decimalSeparator);
        break;
    case groupText:
        appendSafeRightAligned(line.newPiece(firstInfoCell), e.description.view(), d);
        break;
    case groupTable:
        if (e.kind == kindTable) {
            addCount(line, e, factColumns, firstInfoCell, e.columns, 4, unitTexts[2]);
            addCount(line, e, factRows, secondInfoCell, e.rows, 6, unitTexts[1]);
        } else if (e.kind == kindWorksheet) {
            addCount(line, e, factColumns, firstInfoCell, e.columns, 4, unitTexts[4]);
            addCount(line, e, factRows, secondInfoCell, e.rows, 6, unitTexts[3]);
        }
        break;
    case groupProgram:
        programInfo(e, d, line);
        break;
    case groupArchive: {
        addCount(line, e, factFileCount, firstInfoCell, e.fileCount, 4, unitTexts[5]);
        // The colour listing has one blank more after the percent sign.
        std::string& ratio = line.newPiece(secondInfoCell, 1);
        appendFigure(ratio, e, factRatio, e.ratio, 4);
        ratio += " % ";
        appendSafe(line.newPiece(thirdInfoCell), e.method.view());
        break;
    }
    default:
        break;
    }
}

}  // namespace

EntryColumns columnsOf(const EntryTable& table, bool fourDigitYears) {
    EntryColumns columns;
    uint64_t largest = 0;
    bool outside = fourDigitYears;
    for (int i = 0; i < table.count; ++i) {
        const FileEntry& e = table[i];
        if (!(e.attr & attrDirectory) && e.hostType == hostPlain && e.size > largest) largest = e.size;
        if (!outside && (e.outsideYear != 0 || unpackDateTime(e.time).year > lastTwoDigitYear)) outside = true;
    }
    columns.fourDigitYears = outside;
    constexpr size_t twoMoreDigits = 2;
    const size_t digits = digitCount(largest);
    size_t wanted = (digits > sizeField ? digits - sizeField : 0) + (outside ? twoMoreDigits : 0);
    columns.size = digits > sizeField ? digits : sizeField;
    columns.date += outside ? twoMoreDigits : 0;
    // One blank before the date and one before the time can go; a blank stays before each.
    if (wanted > 0) {
        --columns.date;
        --wanted;
    }
    if (wanted > 0) --columns.time;
    return columns;
}

std::string safeText(std::string text) {
    for (char& c : text) c = shownBytes[static_cast<uint8_t>(c)];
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

void entryPieces(const FileEntry& entry, const LineFormat& format, Line& line) {
    line.row = colourRowOf(entry.kind);
    line.clear();
    firstPieces(entry, format, line);
    if (entry.kind == kindNone) return;
    appendSafeRightAligned(line.newPiece(tagCell), entry.typeTag, tagField);
    infoPieces(entry, format, line);
}

void realNamePieces(const FileEntry& entry, const LineFormat& format, Line& line, size_t screenWidth) {
    line.row = colourRowOf(entry.kind);
    line.clear();
    firstPieces(entry, format, line);
    std::string& tag = line.newPiece(tagCell);
    if (entry.kind != kindNone) appendSafeRightAligned(tag, entry.typeTag, tagField);
    const size_t column = line.text().size() + (entry.kind != kindNone ? 0 : tagField) + 1;
    appendBlanks(tag, column - line.text().size());
    // What the host name may take: characters, not bytes, of a UTF-8 name.
    const size_t room = screenWidth > column ? screenWidth - column : 1;
    const std::string name = safeHostName(entry.hostName.str());
    size_t at = 0, shown = 0;
    while (at < name.size() && shown + 1 < room) {
        at += utf8SequenceLength(name, at);
        ++shown;
    }
    std::string cut = name.substr(0, at);
    if (at < name.size()) {
        const size_t last = utf8SequenceLength(name, at);
        cut += at + last == name.size() ? name.substr(at) : ">";
    }
    line.addHostName(nameCell, cut);
}

std::string volumeText(const Volume& volume) {
    return msgVolumeInDrive + std::string(1, volume.drive) +
           (volume.label.empty() ? msgNoLabel : msgIs + safeText(volume.label));
}

std::string summaryText(int entries, uint64_t totalBytes, const std::string& listPath) {
    std::string text;
    appendNumber(text, entries, 5);
    return text + msgFileCount + std::to_string(totalBytes) + msgBytes + std::to_string(freeSpace(listPath)) +
           msgBytesFree;
}

void LineWriter::write(const Line& line) {
    appendPieces(line, pending_);
    if (line.hostName().empty()) return;
    // The host name's cell is text like any other; its bytes go out as they are.
    flushPending();
    writeOutputBytes(line.hostName());
}

void LineWriter::endLine() {
    appendLineEnd(pending_);
    flushPending();
    endOnBreakAfterLine();
}

void LineWriter::endOnBreakAfterLine() {
    if (!breakRequested()) return;
    // A break ends the listing here, after a whole line, in the colours the terminal had.
    if (!restoreColour_.empty()) writeOutput(std::string(restoreColour_));
    exitProgram(255);
}

void LineWriter::endName() {
    pending_ += '\0';
    flushPending();
    endOnBreakAfterLine();
}

void LineWriter::endPass() {
    flushPending();
    finishPass();
}

std::string LineWriter::textOf(const Line& line) const {
    std::string out;
    appendPieces(line, out);
    out += line.hostName();
    return out;
}

void LineWriter::flushPending() {
    if (pending_.empty()) return;
    writeOutput(pending_);
    pending_.clear();
}
