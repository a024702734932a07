#include "driver/command_line.h"

#include <algorithm>

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/run.h"
#include "listing/scan.h"
#include "platform/dos.h"

namespace {

// The exit code of a path relative to a current folder that the host cannot give.
constexpr int exitNoCurrentFolder = 5;

// Everything one parameter can change, so that a parameter is applied only
// when it parses without error. Switches that another one turns back ("/-P")
// are kept apart, so that the last word on each stands.
struct ParseState {
    bool pauseOutput = false, bareOutput = false, wideList = false, recurseSubdirs = false;
    bool noColour = false, descriptIonOutput = false, filesBbsOutput = false, traceOutput = false;
    bool widerOutput = false, extraTests = false, realNames = false, sortRequested = false, dirsFirst = false;
    bool fourDigitYears = false, nulTerminated = false, catalogOutput = false;
    bool attrFilter = false, orderMinus = false, attrMinus = false, mainMinus = false, formatMinus = false;
    // sortKeys packs three keys: bits 0-2 for N, D or S, bits 3-4 for K, bits 5-6 for T. The
    // lowest bit of each group is set when a minus came before the letter.
    uint8_t sortKeys = 0, searchAttr = 0x31;
    uint8_t screenCols = 80;
    // One character for each attribute bit, bit 0 first. No letter reaches position 3, so a filter
    // always puts bit 3 in attrMask and leaves it clear in attrValue.
    std::string attrPattern = "\?\?\?-\?\?";
};

struct ParseError {
    const char* message = nullptr;
    char offending = 0;
};

// How the remaining letters of one parameter are read. O, A and X leave mainLetters and nothing
// leads back, so the S in "/OS" is a sort key, not the option for subfolders.
enum SubState { mainLetters, orderLetters, attributeLetters, formatLetters };

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Applies one option parameter (switch character included) to s.
bool parseOption(const std::string& param, const Screen& screen, ParseState& s, ParseError& error, bool& help) {
    SubState state = mainLetters;
    for (size_t k = 1; k < param.size(); ++k) {
        const char typed = param[k];
        const char c = upperAscii(typed);
        switch (state) {
        case orderLetters:
            s.sortRequested = true;
            if (c == 'N' || c == 'D' || c == 'S') {
                uint8_t key = c == 'N' ? 2 : c == 'D' ? 4 : 6;
                if (s.orderMinus) {
                    s.orderMinus = false;
                    ++key;
                }
                s.sortKeys = static_cast<uint8_t>((s.sortKeys & 0xF8) | key);
            } else if (c == 'K') {
                s.sortKeys = static_cast<uint8_t>((s.sortKeys & ~0x18) | (s.orderMinus ? 0x18 : 0x10));
                s.orderMinus = false;
            } else if (c == 'T') {
                s.sortKeys = static_cast<uint8_t>((s.sortKeys & ~0x60) | (s.orderMinus ? 0x60 : 0x40));
                s.orderMinus = false;
            } else if (c == 'G') {
                s.dirsFirst = true;
            } else if (c == '-') {
                s.orderMinus = true;
            } else if (c != ':') {
                error = {msgInvalidOrder, typed};
                return false;
            }
            break;
        case attributeLetters: {
            constexpr std::string_view letters = "RHS?DA";  // positions of attrPattern; the label cannot change
            const size_t pos = (c == '?') ? std::string_view::npos : letters.find(c);
            if (pos != std::string_view::npos) {
                s.attrPattern[pos] = s.attrMinus ? '-' : '+';
                s.attrMinus = false;
                s.attrFilter = true;
            } else if (c == '-') {
                s.attrMinus = true;
            } else if (c != ':') {
                error = {msgInvalidAttribute, typed};
                return false;
            }
            break;
        }
        case formatLetters: {
            // A "-" before a letter turns that switch off again, as DIRCMD's defaults need.
            const bool on = !s.formatMinus;
            if (c != '-' && c != ':') s.formatMinus = false;
            if (c == 'D') {
                s.descriptIonOutput = on;
            } else if (c == 'F') {
                s.filesBbsOutput = on;
            } else if (c == 'T') {
                s.traceOutput = on;
            } else if (c == 'W') {
                // Only a redirected output (60 rows, 80 columns) can be widened.
                if (on && screen.rows == 60 && s.screenCols == 80) {
                    s.screenCols = 96;
                    s.widerOutput = true;
                }
            } else if (c == 'X') {
                s.extraTests = on;
            } else if (c == 'L') {
                s.realNames = on;
            } else if (c == 'Y') {
                s.fourDigitYears = on;
            } else if (c == 'Z') {
                s.nulTerminated = on;
            } else if (c == 'J') {
                s.catalogOutput = on;
            } else if (c == '-') {
                s.formatMinus = true;
            } else if (c != ':') {
                error = {msgInvalidFormat, typed};
                return false;
            }
            break;
        }
        case mainLetters: {
            const bool on = !s.mainMinus;
            if (c != '-') s.mainMinus = false;
            if (c == 'D') s.noColour = on;
            else if (c == 'P') s.pauseOutput = on;
            else if (c == 'B') s.bareOutput = on;
            else if (c == 'W') s.wideList = on;
            else if (c == 'S') s.recurseSubdirs = on;
            else if (c == 'X') {
                state = formatLetters;
                s.formatMinus = !on;  // "/-XL" is "/X-L"
            }
            else if (c == '-') s.mainMinus = true;
            else if (c == 'O' && !on) {
                s.sortRequested = false;
                s.sortKeys = 0;
                s.dirsFirst = false;
            } else if (c == 'O') {
                state = orderLetters;
            } else if (c == 'A' && !on) {
                s.searchAttr = 0x31;
                s.attrFilter = false;
                s.attrPattern = "\?\?\?-\?\?";
            } else if (c == 'A') {
                state = attributeLetters;
                s.searchAttr = 0xB7;
            } else if (c == '?') {
                help = true;
                return true;
            } else {
                error = {msgInvalidOption, typed};
                return false;
            }
            break;
        }
        }
    }
    return true;
}

// What a resolved path asks the listing for: its list path, completed as
// the listing wants it (folder with its closing "\", then a name of at most
// 8 characters and an extension of at most 3, "*" and ".*" when empty), as
// the folder part and the name pattern.
struct PathQuery {
    std::string path;
    size_t dirLength = 0;
    NamePattern pattern;
    bool folder = false;
    std::string_view dir() const { return std::string_view(path).substr(0, dirLength); }
};

PathQuery queryOf(TypedPath& typed) {
    PathQuery query;
    std::string& path = query.path;
    // The DOS path of an entry found is complete already.
    path = typed.exactName ? std::move(typed.dosPath) : completePath(typed.dosPath);
    uint8_t attr = 0;
    // A name found as a file is none; only what is not known yet is asked.
    if (!typed.exactName && path.back() != '\\' && queryAttributes(path, attr) && (attr & attrDirectory)) path += '\\';
    const size_t slash = path.rfind('\\');
    query.dirLength = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view rest = std::string_view(path).substr(query.dirLength);
    const size_t point = rest.find('.');
    std::string& dos = query.pattern.dos;
    dos.assign(rest.substr(0, std::min<size_t>(point, 8)));
    if (dos.empty()) dos = "*";
    if (point == std::string_view::npos) dos += ".*";
    else dos.append(rest.substr(point, 4));
    // A name typed also matches host names as typed; "name" alone, as in DOS, is "name.*".
    query.pattern.exact = typed.exactName && std::none_of(dos.begin(), dos.end(), [](char c) { return c == '*' || c == '?'; });
    if (path.back() != '\\' && !typed.typedName.empty())
        query.pattern.host = typed.exactName || typed.typedName.find('.') != std::string::npos
                                 ? std::move(typed.typedName)
                                 : typed.typedName + ".*";
    query.folder = typed.folder || path.back() == '\\';
    return query;
}

// Names in one folder that follow one another form one pass; a folder has
// a pass of its own.
std::vector<ListRequest> requestsOf(const std::vector<std::string>& paths) {
    std::vector<ListRequest> requests;
    TypedPathResolver resolver;
    bool currentKnown = false;
    for (const std::string& path : paths) {
        // Thousands of names from the shell take a while to resolve: a break ends it too.
        if (breakRequested()) exitProgram(255);
        TypedPath typed = resolver.resolve(path);
        // A folder in place of a current one that is gone would list the wrong files.
        std::string reason;
        if (typed.fromCurrent && !currentKnown && !(currentKnown = currentFolderKnown(reason))) {
            showDiagnostic(msgNoCurrentFolder + reason);
            closeConsole();
            exitProgram(exitNoCurrentFolder);
        }
        PathQuery query = queryOf(typed);
        ListRequest* last = requests.empty() ? nullptr : &requests.back();
        if (last && !last->folder && !query.folder && last->listDir == query.dir() && last->hostPrefix == typed.hostPrefix) {
            // A name given twice in a row counts once; the search lists an
            // entry once however many names find it.
            const NamePattern& before = last->names.back();
            if (before.dos != query.pattern.dos || before.host != query.pattern.host)
                last->names.push_back(std::move(query.pattern));
            continue;
        }
        requests.push_back({std::string(query.dir()), {std::move(query.pattern)}, std::move(typed.hostPrefix), query.folder});
    }
    return requests;
}

}  // namespace

std::string completePath(const std::string& path) {
    char drive = currentDrive();
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = upperAscii(rest[0]);
        rest = rest.substr(2);
    }
    // A drive alone, or nothing, names the current folder itself.
    const bool closing = rest.empty() || (rest.size() > 1 && rest.back() == '\\');
    // With DOS as the current folder of C, "c:x\" turns from "x\" into "\DOS\x\" and comes out as
    // "C:\DOS\X\", while "c:" becomes "C:\DOS\". The joining "\" is left out when either side is
    // empty.
    if (rest.empty() || rest[0] != '\\') {
        const std::string cwd = currentDirectory(drive);
        rest = "\\" + cwd + (cwd.empty() || rest.empty() ? "" : "\\") + rest;
    }
    const std::vector<std::string> parts = dosPathComponents(rest);
    std::string out(1, drive);
    out += ':';
    for (const std::string& part : parts) out += "\\" + part;
    if (closing && !parts.empty()) out += '\\';
    out = upperCaseNational(out);
    // No parts means the root; "C:" without the "\" would name the drive's current folder instead.
    if (out.back() == ':') out += '\\';
    return out;
}

namespace {

// What reading the parameters came to; the first help, version or invalid
// option ends the reading.
struct Reading {
    const Screen& screen;
    char switchChar;
    ParseState state;
    CommandLine result;

    bool ended() const { return result.outcome != CommandLine::list; }
    void end(CommandLine::Outcome outcome, std::string diagnostic = {}) {
        result.outcome = outcome;
        result.diagnostic = std::move(diagnostic);
    }
};

// Parses option words into the state, or ends the reading at the first invalid one.
void applyOptions(const std::vector<std::string>& words, Reading& r) {
    for (const std::string& word : words) {
        ParseState next = r.state;
        ParseError error;
        bool help = false;
        if (!parseOption(typedInCodePage(word), r.screen, next, error, help)) {
            r.end(CommandLine::invalid, error.message + std::string(1, error.offending));
            return;
        }
        r.state = next;
        if (help) {
            r.end(CommandLine::help);
            return;
        }
    }
}

// True when every word parses as options after the state s.
bool allOptions(const std::vector<std::string>& words, const Screen& screen, ParseState s) {
    for (const std::string& word : words) {
        ParseError error;
        bool help = false;
        if (word.size() < 2 || !parseOption(typedInCodePage(word), screen, s, error, help)) return false;
    }
    return true;
}

// The option words of a parameter; none when it is a path. A host path that
// exists is always a path, so that "-l.gif" and "/bin" name files. Further
// slashes split options ("/b/s" is /B /S) unless the parts do not all parse,
// as in "/tmp/new", which is then a path. A "-" starts options as "/" does.
std::vector<std::string> optionWords(const std::string& param, const Reading& r) {
    const bool slash = param[0] == '/' && r.switchChar == '/';
    const bool dash = param[0] == '-' && param.size() > 1;
    if (!(param[0] == r.switchChar || slash || dash) || hostEntryExists(param)) return {};
    if (!slash) return {param};
    std::vector<std::string> words;
    for (size_t at = 0; at < param.size();) {
        const size_t next = param.find('/', at + 1);
        words.push_back(param.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? param.size() : next;
    }
    if (words.size() > 1 && !allOptions(words, r.screen, r.state)) return {};
    return words;
}

// The words of DIRCMD, split at blanks and tabs.
std::vector<std::string> defaultOptionWords(const std::string& value) {
    std::vector<std::string> words;
    for (size_t at = 0; at < value.size();) {
        const size_t start = value.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(value.find_first_of(" \t", start), value.size());
        words.push_back(value.substr(start, end - start));
        at = end;
    }
    return words;
}

// Reads parameters: options applied in order, the rest collected as paths.
void readParameters(const std::vector<std::string>& params, Reading& r, std::vector<std::string>& paths) {
    bool optionsEnded = false;
    paths.reserve(paths.size() + params.size());
    for (const std::string& param : params) {
        if (r.ended()) return;
        if (param.empty()) continue;
        // Most parameters are names, as a shell expands them: only "-", "/"
        // and the switch character start anything else.
        if (optionsEnded || !(param[0] == '-' || param[0] == '/' || param[0] == r.switchChar)) {
            paths.push_back(param);
            continue;
        }
        if (param == "--") {
            optionsEnded = true;
            continue;
        }
        if (param == "--help" || ((param == "-h" || param == "-?") && !hostEntryExists(param))) {
            r.end(CommandLine::help);
        } else if (param == "--version") {
            r.end(CommandLine::version);
        } else if (param.rfind("--", 0) == 0 && !hostEntryExists(param)) {
            r.end(CommandLine::invalid, msgInvalidOption + typedInCodePage(param));
        } else {
            const std::vector<std::string> words = optionWords(param, r);
            if (words.empty()) paths.push_back(param);
            else applyOptions(words, r);
        }
    }
}

// The options value of a parse state that read every parameter.
Options optionsOf(const ParseState& s, const Screen& screen) {
    Options o;
    o.pauseOutput = s.pauseOutput;
    o.bareOutput = s.bareOutput;
    o.wideList = s.wideList && !s.bareOutput;
    o.recurseSubdirs = s.recurseSubdirs;
    o.colourOutput = !s.noColour && !s.descriptIonOutput && !s.filesBbsOutput;
    o.descriptIonOutput = s.descriptIonOutput;
    o.filesBbsOutput = s.filesBbsOutput;
    o.traceOutput = s.traceOutput;
    // A screen of 92 columns and more has room for descriptions of 32 characters.
    constexpr uint8_t wideScreen = 92;
    o.wideOutput = screen.cols >= wideScreen || s.filesBbsOutput || s.widerOutput;
    o.extraTests = s.extraTests;
    o.sortRequested = s.sortRequested;
    o.sortKeys = s.sortKeys;
    o.dirsFirst = s.dirsFirst;
    o.attrFilter = s.attrFilter;
    o.searchAttr = s.searchAttr;
    o.screenRows = screen.rows;
    o.screenCols = s.screenCols;
    o.realNames = s.realNames;
    o.fourDigitYears = s.fourDigitYears;
    o.nulTerminated = s.nulTerminated;
    o.catalogOutput = s.catalogOutput;
    // The catalog takes the place of every other output format, and of the
    // pause and the trace, which would break its lines; it names each entry
    // by its host path.
    if (o.catalogOutput) {
        o.pauseOutput = o.bareOutput = o.wideList = o.descriptIonOutput = o.filesBbsOutput = o.traceOutput = false;
        o.colourOutput = false;
        o.realNames = true;
    }
    if (o.attrFilter) {
        o.searchAttr = 0x80;
        for (int i = 0; i < 6; ++i) {
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            if (s.attrPattern[i] == '+') {
                o.searchAttr |= bit;
                o.attrMask |= bit;
                o.attrValue |= bit;
            } else if (s.attrPattern[i] == '-') {
                o.attrMask |= bit;
            } else {
                o.searchAttr |= bit;
            }
        }
    }
    return o;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& params, const std::string& defaults, const Screen& screen,
                            char switchChar) {
    Reading r{screen, switchChar, {}, {}};
    r.state.screenCols = screen.cols;
    // DIRCMD holds default options, which those of the command line follow
    // and so override; a path in it serves when the command line names none.
    std::vector<std::string> defaultPaths, paths;
    readParameters(defaultOptionWords(defaults), r, defaultPaths);
    readParameters(params, r, paths);
    if (r.ended()) return r.result;
    r.result.options = optionsOf(r.state, screen);
    r.result.paths = paths.empty() ? defaultPaths : paths;
    if (r.result.paths.empty()) r.result.paths.push_back("");
    return r.result;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& params, const Screen& screen, char switchChar) {
    CommandLine line = readCommandLine(params, environmentValue("DIRCMD"), screen, switchChar);
    switch (line.outcome) {
    case CommandLine::help:
        showHelp();
        exitProgram(0);
    case CommandLine::version:
        writeOutput(std::string("vxdir ") + VXDIR_VERSION + lineEnd);
        closeConsole();
        exitProgram(0);
    case CommandLine::invalid:
        showUsageError(line.diagnostic);
        exitProgram(2);
    case CommandLine::list:
        break;
    }
    return {line.options, requestsOf(line.paths)};
}

void startRequest(Pass& pass, const ListRequest& request) {
    pass.listDir = request.listDir;
    pass.names = request.names;
    // The header of several names shows their folder.
    pass.listPath = pass.listDir + (request.names.size() > 1 ? "" : request.names.front().dos);
    pass.hostPrefix = request.hostPrefix;
    setUpQueue(pass, pass.listDir);
}
