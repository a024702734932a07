#include "driver/command_line.h"

#include <algorithm>
#include <unordered_set>

#include "console/console.h"
#include "console/national.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/scan.h"
#include "platform/dos.h"

namespace {

// The exit code of a path relative to a current folder that the host cannot give.
constexpr int exitNoCurrentFolder = 5;

// Everything one parameter can change, so that a parameter is applied only
// when it parses without error.
struct ParseState {
    bool pauseOutput = false, bareOutput = false, wideList = false, recurseSubdirs = false;
    bool colourOutput = true, descriptIonOutput = false, filesBbsOutput = false, traceOutput = false;
    bool wideOutput = false, extraTests = false, realNames = false, sortRequested = false, dirsFirst = false;
    bool attrFilter = false, orderMinus = false, attrMinus = false;
    uint8_t sortKeys = 0, searchAttr = 0x31;
    uint8_t screenCols = 80;
    std::string attrPattern = "\?\?\?-\?\?";
};

struct ParseError {
    const std::string* message = nullptr;
    char offending = 0;
};

enum SubState { mainLetters, orderLetters, attributeLetters, formatLetters };

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Applies one option parameter (switch character included) to s.
bool parseOption(const std::string& param, ParseState& s, ParseError& error, bool& help) {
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
                error = {&msgInvalidOrder, typed};
                return false;
            }
            break;
        case attributeLetters: {
            static const std::string letters = "RHS?DA";  // positions of attrPattern; the label cannot change
            size_t pos = (c == '?') ? std::string::npos : letters.find(c);
            if (pos != std::string::npos) {
                s.attrPattern[pos] = s.attrMinus ? '-' : '+';
                s.attrMinus = false;
                s.attrFilter = true;
            } else if (c == '-') {
                s.attrMinus = true;
            } else if (c != ':') {
                error = {&msgInvalidAttribute, typed};
                return false;
            }
            break;
        }
        case formatLetters:
            if (c == 'D') {
                s.descriptIonOutput = true;
                s.colourOutput = false;
            } else if (c == 'F') {
                s.filesBbsOutput = true;
                s.wideOutput = true;
                s.colourOutput = false;
            } else if (c == 'T') {
                s.traceOutput = true;
            } else if (c == 'W') {
                // Only a redirected output (60 rows, 80 columns) can be widened.
                if (screenRows == 60 && s.screenCols == 80) {
                    s.screenCols = 96;
                    s.wideOutput = true;
                }
            } else if (c == 'X') {
                s.extraTests = true;
            } else if (c == 'L') {
                s.realNames = true;
            } else if (c != ':') {
                error = {&msgInvalidFormat, typed};
                return false;
            }
            break;
        case mainLetters:
            if (c == 'D') s.colourOutput = false;
            else if (c == 'P') s.pauseOutput = true;
            else if (c == 'O') state = orderLetters;
            else if (c == 'B') s.bareOutput = true;
            else if (c == 'W') s.wideList = true;
            else if (c == 'S') s.recurseSubdirs = true;
            else if (c == 'X') state = formatLetters;
            else if (c == 'A') {
                state = attributeLetters;
                s.searchAttr = 0xB7;
            } else if (c == '?') {
                help = true;
                return true;
            } else {
                error = {&msgInvalidOption, typed};
                return false;
            }
            break;
        }
    }
    return true;
}

// The list path of a resolved path, completed as the listing wants it:
// folder with its closing "\", then a name of at most 8 characters and an
// extension of at most 3 ("*" and ".*" when empty).
ListRequest requestOf(const TypedPath& typed) {
    // A folder in place of a current one that is gone would list the wrong files.
    std::string reason;
    if (typed.fromCurrent && !currentFolderKnown(reason)) {
        writeConsole(msgNoCurrentFolder + reason + lineEnd);
        closeConsole();
        exitProgram(exitNoCurrentFolder);
    }
    ListRequest request;
    // The DOS path of an entry found is complete already.
    std::string path = typed.exactName ? typed.dosPath : completePath(typed.dosPath);
    uint8_t attr = 0;
    // A name found as a file is none; only what is not known yet is asked.
    if (!typed.exactName && path.back() != '\\' && queryAttributes(path, attr) && (attr & attrDirectory)) path += '\\';
    std::string dir, name, ext;
    splitPath(path, dir, name, ext);
    if (name.empty()) name = "*";
    if (ext.empty()) ext = ".*";
    request.listDir = dir;
    // A name typed also matches host names as typed; "name" alone, as in DOS, is "name.*".
    NamePattern pattern{name + ext, "", typed.exactName && (name + ext).find_first_of("*?") == std::string::npos};
    if (path.back() != '\\' && !typed.typedName.empty())
        pattern.host = typed.exactName || typed.typedName.find('.') != std::string::npos ? typed.typedName
                                                                                       : typed.typedName + ".*";
    request.names.push_back(std::move(pattern));
    request.hostPrefix = typed.hostPrefix;
    request.folder = typed.folder || path.back() == '\\';
    return request;
}

// Names in one folder that follow one another form one pass; a folder has
// a pass of its own.
std::vector<ListRequest> requestsOf(const std::vector<std::string>& paths) {
    std::vector<ListRequest> requests;
    std::unordered_set<std::string> lastNames;  // of the last request, so that a name given twice counts once
    const auto key = [](const NamePattern& p) { return p.dos + '/' + p.host; };
    for (const std::string& path : paths) {
        // Thousands of names from the shell take a while to resolve: a break ends it too.
        if (breakRequested()) exitProgram(255);
        ListRequest next = requestOf(resolveTypedPath(path));
        ListRequest* last = requests.empty() ? nullptr : &requests.back();
        if (last && !last->folder && !next.folder && last->listDir == next.listDir && last->hostPrefix == next.hostPrefix) {
            if (lastNames.insert(key(next.names.front())).second) last->names.push_back(std::move(next.names.front()));
            continue;
        }
        lastNames = {key(next.names.front())};
        requests.push_back(std::move(next));
    }
    return requests;
}

[[noreturn]] void invalidOption(const std::string& text) {
    showUsageError(text);
    exitProgram(2);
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
    if (out.back() == ':') out += '\\';
    return out;
}

std::vector<ListRequest> parseCommandLine(const std::vector<std::string>& params) {
    ParseState s;
    s.wideOutput = wideOutput;
    s.screenCols = screenCols;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (const std::string& param : params) {
        if (param.empty()) continue;
        if (optionsEnded) {
            paths.push_back(param);
            continue;
        }
        if (param.rfind("--", 0) == 0) {
            if (param == "--") {
                optionsEnded = true;
            } else if (param == "--help") {
                showHelp();
                exitProgram(0);
            } else if (param == "--version") {
                writeOutput(std::string("vxdir ") + VXDIR_VERSION + lineEnd);
                closeConsole();
                exitProgram(0);
            } else {
                invalidOption(msgInvalidOption + typedInCodePage(param));
            }
            continue;
        }
        if (param[0] != switchChar || (switchChar == '/' && isHostPathParameter(param))) {
            paths.push_back(param);
            continue;
        }
        ParseState next = s;
        ParseError error;
        bool help = false;
        if (!parseOption(typedInCodePage(param), next, error, help))
            invalidOption(*error.message + std::string(1, error.offending));
        s = next;
        if (help) {
            showHelp();
            exitProgram(0);
        }
    }

    pauseOutput = s.pauseOutput;
    bareOutput = s.bareOutput;
    wideList = s.wideList;
    recurseSubdirs = s.recurseSubdirs;
    colourOutput = s.colourOutput;
    descriptIonOutput = s.descriptIonOutput;
    filesBbsOutput = s.filesBbsOutput;
    traceOutput = s.traceOutput;
    wideOutput = s.wideOutput;
    extraTests = s.extraTests;
    sortRequested = s.sortRequested;
    sortKeys = s.sortKeys;
    dirsFirst = s.dirsFirst;
    attrPattern = s.attrPattern;
    attrFilter = s.attrFilter;
    searchAttr = s.searchAttr;
    screenCols = s.screenCols;

    realNames = s.realNames;
    if (paths.empty()) paths.push_back("");
    std::vector<ListRequest> requests = requestsOf(paths);
    if (bareOutput) wideList = false;
    if (attrFilter) {
        searchAttr = 0x80;
        attrMask = 0;
        attrValue = 0;
        for (int i = 0; i < 6; ++i) {
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            if (attrPattern[i] == '+') {
                searchAttr |= bit;
                attrMask |= bit;
                attrValue |= bit;
            } else if (attrPattern[i] == '-') {
                attrMask |= bit;
            } else {
                searchAttr |= bit;
            }
        }
    }
    if (colourOutput) colourOutput = detectAnsi();
    return requests;
}

void startRequest(const ListRequest& request) {
    listDir = request.listDir;
    listNames = request.names;
    // The header of several names shows their folder.
    listPath = listDir + (request.names.size() > 1 ? "" : request.names.front().dos);
    listHostPrefix = request.hostPrefix;
    setUpQueue(listDir);
}
