#include "listing/catalog.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

#include "listing/plain_listing.h"
#include "listing/run.h"
#include "platform/dos.h"

namespace {

constexpr uint8_t deleteChar = 0x7F;
constexpr uint32_t replacementCharacter = 0xFFFD;

// The length of the valid UTF-8 sequence at text[i] (no overlong form, no
// surrogate, nothing past U+10FFFF), 0 when none starts there.
size_t validSequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (text.size() - i < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return length;
}

uint32_t codePointOf(std::string_view text, size_t i, size_t length) {
    const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(text[i + k])); };
    if (length == 1) return byte(0);
    uint32_t c = byte(0) & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) c = c << 6 | (byte(k) & 0x3F);
    return c;
}

// Characters that a JSON string may hold raw but that steer a terminal or
// reorder a line: the C1 controls, the bidirectional controls and the line
// and paragraph separators.
bool escapedAboveAscii(uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(std::string& out, uint32_t c) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
}

// An ASCII byte that goes into a JSON string as it is.
bool plainAscii(uint8_t c) { return c >= 0x20 && c != '"' && c != '\\' && c != deleteChar && c < 0x80; }

void appendAsciiEscaped(std::string& out, uint8_t c) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: appendEscape(out, c); break;
    }
}

template <typename Number>
void appendNumber(std::string& out, Number value) {
    char digits[std::numeric_limits<uint64_t>::digits10 + 2];  // also a sign
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

void appendTwoDigits(std::string& out, int value) {
    const char digits[2] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
    out.append(digits, sizeof digits);
}

// Two digits into a text being built in place.
char* twoDigits(char* at, int value) {
    *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

// ISO 8601: 2024-03-05T14:07:09+01:00. A year outside 0..9999 takes the
// expanded form with its sign; an offset of odd seconds (the local mean
// time of the 19th century) keeps them.
void appendIsoTime(std::string& out, const LocalTime& t) {
    constexpr int64_t lastFourDigitYear = 9999;
    if (t.year < 0 || t.year > lastFourDigitYear) out += t.year < 0 ? '-' : '+';
    const int64_t year = t.year < 0 ? -t.year : t.year;
    if (year < 1000) out.append(year < 10 ? 3 : year < 100 ? 2 : 1, '0');
    appendNumber(out, year);
    const int32_t offset = t.utcOffset < 0 ? -t.utcOffset : t.utcOffset;
    char text[32];
    char* at = text;
    *at++ = '-';
    at = twoDigits(at, t.month);
    *at++ = '-';
    at = twoDigits(at, t.day);
    *at++ = 'T';
    at = twoDigits(at, t.hour);
    *at++ = ':';
    at = twoDigits(at, t.minute);
    *at++ = ':';
    at = twoDigits(at, t.second);
    *at++ = t.utcOffset < 0 ? '-' : '+';
    at = twoDigits(at, offset / 3600);
    *at++ = ':';
    at = twoDigits(at, offset / 60 % 60);
    if (offset % 60 != 0) {
        *at++ = ':';
        at = twoDigits(at, offset % 60);
    }
    out.append(text, static_cast<size_t>(at - text));
}

// Files written together share their second: the last conversion serves
// again, for the lines of one catalog.
class LocalTimes {
public:
    bool of(int64_t hostTime, LocalTime& local) {
        if (!known_ || last_ != hostTime) {
            known_ = true;
            last_ = hostTime;
            converted_ = localTimeOf(hostTime, lastLocal_);
        }
        local = lastLocal_;
        return converted_;
    }

private:
    bool known_ = false, converted_ = false;
    int64_t last_ = 0;
    LocalTime lastLocal_{};
};

// What the entries of the listing are, by kind; an empty one has no name.
const char* const kindNames[] = {
    "", "", "", "", "picture", "animation", "", "", "music", "sound", "", "", "text", "help",
    "", "", "table", "worksheet", "", "", "program", "program_info", "unit", "font", "archive",
};

const char* kindName(uint8_t kind) { return kind < std::size(kindNames) ? kindNames[kind] : ""; }

// What the host entry is: the single place where the host's types meet the
// catalog's names. A link that leads to a file or folder is what it leads to.
const char* typeName(const FileEntry& e) {
    switch (e.hostType) {
    case hostBrokenLink: return "link";
    case hostFifo: return "fifo";
    case hostSocket: return "socket";
    case hostDevice: return "device";
    default: return e.attr & attrDirectory ? "folder" : "file";
    }
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A code-page text of the entry (its DOS name, its type tag) in UTF-8.
void appendCodePageString(std::string& out, std::string_view text) {
    // ASCII, most texts, is the same in UTF-8.
    if (holdsHighBytes(text)) appendJsonString(out, codePageTextAsUtf8(text));
    else appendJsonString(out, text);
}

// The members of the facts object, each after a comma but the first.
class Facts {
public:
    explicit Facts(std::string& out) : out_(out) { out_ += '{'; }
    ~Facts() { out_ += '}'; }
    Facts(const Facts&) = delete;
    Facts& operator=(const Facts&) = delete;

    template <typename Number>
    void number(const char* name, Number value) {
        appendNumber(key(name), value);
    }
    void null(const char* name) { key(name) += "null"; }
    // Whether the file is encrypted: nothing where its analyser cannot tell.
    void encryption(const FileEntry& e) {
        if (e.encryption != encryptionUnknown) key("encrypted") += e.encryption == encryptionPresent ? "true" : "false";
    }
    // A number of tenths with its point: 12.3.
    void tenths(const char* name, int64_t value) {
        std::string& out = key(name);
        appendNumber(out, value / 10);
        out += '.';
        out += static_cast<char>('0' + value % 10);
    }
    // Code-page text of the file, without its padding; nothing when empty.
    void text(const char* name, std::string_view codePageText) {
        const std::string_view shown = trimmed(codePageText);
        if (!shown.empty()) appendCodePageString(key(name), shown);
    }
    // The file's whole title where its analyser kept one (in UTF-8), else
    // the title as the listing shows it.
    void title(const FileEntry& e, std::string_view shown) {
        if (e.title.empty()) text("title", shown);
        else appendJsonString(key("title"), e.title.view());
    }
    // A figure of the listing: null when the file does not state it or the
    // analysis did not reach it, and a count that a bound cut short marked
    // by a member "<name>_partial".
    template <typename Number>
    void figure(const char* name, const FileEntry& e, Fact fact, Number value) {
        if (!isKnown(e, fact)) {
            null(name);
            return;
        }
        number(name, value);
        if (isPartial(e, fact)) key(std::string(name) + "_partial") += "true";
    }

private:
    // The names are this file's own, plain ASCII.
    std::string& key(std::string_view name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
        return out_;
    }
    std::string& out_;
    bool first_ = true;
};

// A playing time in seconds: tenths where the entry holds them.
void seconds(Facts& facts, const FileEntry& e) {
    if (!isKnown(e, factDuration)) {
        facts.null("seconds");
    } else if (e.duration > 0) {
        facts.number("seconds", e.duration);
    } else if (e.duration < 0) {
        facts.tenths("seconds", -static_cast<int64_t>(e.duration));
    }
}

// The colours of a picture: the first figure, or the second where the
// count does not fit the first (which then holds 0), or the bits of a deep one.
void pictureFacts(Facts& facts, const FileEntry& e) {
    facts.figure("width", e, factWidth, e.width);
    facts.figure("height", e, factHeight, e.height);
    if (!isKnown(e, factColours)) {
        facts.null("colours");
    } else if (e.colours != 0) {
        facts.number("colours", e.colours);
        if (e.colourCount > 0 && isKnown(e, factColourCount)) facts.number("palette_colours", e.colourCount);
    } else if (e.colourCount > 0 || !isKnown(e, factColourCount)) {
        facts.figure("colours", e, factColourCount, e.colourCount);
    } else if (e.deepBits != 0) {
        // A depth of 30 bits or more, whose colours no count of the entry holds.
        facts.number("bits", e.deepBits);
    }
    facts.text("compression", std::string_view(e.compression, sizeof e.compression));
    facts.text("mark", std::string_view(e.imageMark, sizeof e.imageMark));
}

// Animated cursors and animated PNGs hold a picture's colours; the other
// animations are video clips, AVI and QuickTime among them.
bool isVideoClip(const FileEntry& e) {
    return e.kind == kindAnimation && e.typeTag.view().substr(0, 3) != "ANI" && !(e.typeTag == "APNG");
}

// A video clip holds its playing time in whole seconds where a picture holds its second colour figure.
void videoFacts(Facts& facts, const FileEntry& e) {
    facts.figure("width", e, factWidth, e.width);
    facts.figure("height", e, factHeight, e.height);
    if (e.colourCount > 0 || !isKnown(e, factColourCount)) facts.figure("seconds", e, factColourCount, e.colourCount);
    facts.text("compression", std::string_view(e.compression, sizeof e.compression));
}

// The system a program's type tag names, for those that name one.
struct ProgramTarget {
    std::string_view tag;
    const char* target;
};
constexpr ProgramTarget programTargets[] = {
    {"COM", "DOS"},     {"DOS", "DOS"},     {"DDEV", "DOS"},  {"WIN", "Windows"}, {"W386", "Windows"},
    {"COFF", "Windows NT"}, {"OS/2", "OS/2"}, {"OS2L", "OS/2"}, {"PM/2", "OS/2"},  {"PM2L", "OS/2"},
    {"FAPI", "OS/2"},
};

void programFacts(Facts& facts, const FileEntry& e) {
    facts.text("description", e.description.view());
    const std::string_view tag = trimmed(e.typeTag.view());
    for (const ProgramTarget& t : programTargets)
        if (e.kind == kindProgram && tag == t.tag) facts.text("target", t.target);
    const bool windows = e.typeTag == "WIN ";
    std::string flags;
    if (windows || e.typeTag == "W386") {
        std::string version = std::to_string(e.versionMajor) + ".";
        appendTwoDigits(version, e.versionMinor);
        facts.text("version", version);
        if (windows) {
            if (e.programFlags & 2) flags += '3';
            if (e.programFlags & 4) flags += 'P';
            if (e.programFlags & 8) flags += 'F';
        }
    } else if ((e.typeTag == "OS/2" || e.typeTag == "PM/2") && (e.programFlags & 1)) {
        flags = "L";
    }
    facts.text("flags", flags);
}

// The title of a PDF: its description is the version, the pages and then
// the title or the word "encrypted", each left out where unknown.
std::string_view pdfTitle(const FileEntry& e) {
    std::string_view text = trimmed(e.description.view());
    const auto skipWord = [&text] {
        const size_t blank = text.find(' ');
        text = blank == std::string_view::npos ? std::string_view() : trimmed(text.substr(blank));
    };
    if (e.formatVersionMajor != 0) skipWord();
    if (isKnown(e, factPages)) skipWord();
    return e.encryption == encryptionPresent ? std::string_view() : text;
}

void pdfFacts(Facts& facts, const FileEntry& e) {
    facts.title(e, pdfTitle(e));
    if (e.formatVersionMajor != 0) {
        std::string version = std::to_string(e.formatVersionMajor) + ".";
        appendNumber(version, e.formatVersionMinor);
        facts.text("version", version);
    } else {
        facts.null("version");
    }
    facts.figure("pages", e, factPages, e.pages);
    facts.encryption(e);
}

void appendFacts(std::string& out, const FileEntry& e) {
    Facts facts(out);
    switch (kindGroup(e.kind)) {
    case groupPicture:
        if (isVideoClip(e)) {
            videoFacts(facts, e);
        } else {
            pictureFacts(facts, e);
            if (e.typeTag == "APNG") {
                facts.figure("frames", e, factFrames, e.frames);
                seconds(facts, e);
            }
        }
        break;
    case groupSound:
        facts.title(e, e.description.view());
        facts.figure(e.kind == kindSound ? "channels" : "voices", e, factSoundInfo, e.soundInfo);
        seconds(facts, e);
        if (e.kind == kindSound) {
            if (e.sampleRate != 0) facts.number("sample_rate", e.sampleRate);
            else facts.null("sample_rate");
        }
        break;
    case groupText:
        if (e.typeTag == "PDF ") pdfFacts(facts, e);
        else facts.title(e, e.description.view());
        break;
    case groupTable:
        if (e.kind == kindTable) {
            facts.figure("fields", e, factColumns, e.columns);
            facts.figure("records", e, factRows, e.rows);
        } else if (e.kind == kindWorksheet) {
            facts.figure("columns", e, factColumns, e.columns);
            facts.figure("rows", e, factRows, e.rows);
        }
        break;
    case groupProgram:
        programFacts(facts, e);
        break;
    case groupArchive:
        facts.figure("members", e, factFileCount, e.fileCount);
        facts.figure("ratio", e, factRatio, e.ratio);
        facts.text("method", e.method.view());
        facts.encryption(e);
        break;
    default:
        break;
    }
}

void appendKey(std::string& out, const char* name) {
    out += ",\"";
    out += name;
    out += "\":";
}

// The DOS attribute letters, in the order of /A.
void appendAttributes(std::string& out, uint8_t attr) {
    static const struct {
        uint8_t bit;
        char letter;
    } letters[] = {{attrReadOnly, 'R'}, {attrHidden, 'H'}, {attrSystem, 'S'}, {attrDirectory, 'D'}, {attrArchive, 'A'}};
    out += '"';
    for (const auto& l : letters)
        if (attr & l.bit) out += l.letter;
    out += '"';
}

}  // namespace

bool appendJsonString(std::string& out, std::string_view utf8) {
    bool exact = true;
    out += '"';
    for (size_t i = 0; i < utf8.size();) {
        // Runs of plain ASCII, most of every text, go in whole.
        size_t run = i;
        while (run < utf8.size() && plainAscii(static_cast<uint8_t>(utf8[run]))) ++run;
        out.append(utf8, i, run - i);
        i = run;
        if (i == utf8.size()) break;
        const auto c = static_cast<uint8_t>(utf8[i]);
        if (c < 0x80) {
            appendAsciiEscaped(out, c);
            ++i;
            continue;
        }
        const size_t length = validSequenceLength(utf8, i);
        if (length == 0) {
            appendEscape(out, replacementCharacter);
            exact = false;
            ++i;
            continue;
        }
        const uint32_t code = codePointOf(utf8, i, length);
        if (escapedAboveAscii(code)) appendEscape(out, code);
        else out.append(utf8, i, length);
        i += length;
    }
    out += '"';
    return exact;
}

std::string base64Of(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

namespace {

void appendLine(std::string& out, const FileEntry& e, std::string_view path, LocalTimes& times) {
    out += "{\"path\":";
    if (!appendJsonString(out, path)) {
        appendKey(out, "path_bytes");
        out += '"' + base64Of(path) + '"';
    }
    appendKey(out, "name");
    appendCodePageString(out, e.name.view());
    appendKey(out, "size");
    // A folder, a link that leads nowhere, a pipe, a socket or a device holds no bytes of its own.
    if ((e.attr & attrDirectory) || e.hostType != hostPlain) out += "null";
    else appendNumber(out, e.size);
    appendKey(out, "modified");
    LocalTime local;
    if (times.of(e.hostTime, local)) {
        out += '"';
        appendIsoTime(out, local);
        out += '"';
    } else {
        out += "null";
    }
    appendKey(out, "attributes");
    appendAttributes(out, e.attr);
    appendKey(out, "type");
    out += '"';
    out += typeName(e);
    out += '"';
    const std::string_view kind = kindName(e.kind);
    appendKey(out, "tag");
    if (e.kind == kindNone || trimmed(e.typeTag.view()).empty()) out += "null";
    else appendCodePageString(out, trimmed(e.typeTag.view()));
    appendKey(out, "kind");
    if (kind.empty()) out += "null";
    else appendJsonString(out, kind);
    appendKey(out, "facts");
    appendFacts(out, e);
    out += '}';
}

}  // namespace

void appendCatalogLine(std::string& out, const FileEntry& e, std::string_view path) {
    LocalTimes times;
    appendLine(out, e, path, times);
}

std::string catalogLine(const FileEntry& e, std::string_view path) {
    std::string out;
    appendCatalogLine(out, e, path);
    return out;
}

void writeCatalog(Run& run, const std::string& hostPrefix) {
    EntryTable& entries = run.pass.entries;
    LocalTimes times;
    std::string line, path = hostPrefix;
    for (int i = 0; i < entries.count; ++i) {
        const FileEntry& entry = entries[i];
        if (!(entry.name == "." || entry.name == "..")) {
            path.resize(hostPrefix.size());
            path += entry.hostName.view();
            line.clear();
            appendLine(line, entry, path, times);
            line += '\n';
            writeOutputUtf8(line);
            endOnBreak(run);
        }
        entries.destroy(i);
    }
}
