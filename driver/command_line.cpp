#include "driver/command_line.h"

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
    bool wideOutput = false, extraTests = false, sortRequested = false, dirsFirst = false;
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

// A path parameter as the user typed it: "/" separates like "\", and an
// absolute host path lands on the drive that maps it.
std::string pathParameter(const std::string& param) {
    if (!param.empty() && param[0] == '/') {
        std::string dosPath;
        if (hostPathToDos(param, dosPath)) return dosPath;
    }
    std::string path = param;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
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
        // A folder in place of a current one that is gone would list the wrong files.
        std::string reason;
        if (!currentFolderKnown(reason)) {
            writeConsole(msgNoCurrentFolder + reason + "\r\n");
            closeConsole();
            exitProgram(exitNoCurrentFolder);
        }
        const std::string cwd = currentDirectory(drive);
        rest = "\\" + cwd + (cwd.empty() || rest.empty() ? "" : "\\") + rest;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out(1, drive);
    out += ':';
    for (const std::string& part : parts) out += "\\" + part;
    if (closing && !parts.empty()) out += '\\';
    out = upperCaseNational(out);
    if (out.back() == ':') out += '\\';
    return out;
}

void parseCommandLine(const std::vector<std::string>& params) {
    if (!params.empty() && params[0] == "--help") {
        showHelp();
        exitProgram(0);
    }
    if (!params.empty() && params[0] == "--version") {
        writeOutput(std::string("vxdir ") + VXDIR_VERSION + "\r\n");
        closeConsole();
        exitProgram(0);
    }
    ParseState s;
    s.wideOutput = wideOutput;
    s.screenCols = screenCols;
    std::string path;
    for (const std::string& param : params) {
        if (param.empty()) continue;
        if (param[0] != switchChar) {
            path = pathParameter(param);
            continue;
        }
        ParseState next = s;
        ParseError error;
        bool help = false;
        if (parseOption(param, next, error, help)) {
            s = next;
            if (help) {
                showHelp();
                exitProgram(0);
            }
            continue;
        }
        // A host path such as /home/user/pics that the shell handed over.
        std::string dosPath;
        if (switchChar == '/' && hostPathToDos(param, dosPath)) {
            path = dosPath;
            continue;
        }
        showUsageError(*error.message + std::string(1, error.offending));
        exitProgram(2);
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

    listPath = completePath(path);
    uint8_t attr = 0;
    if (listPath.back() != '\\' && queryAttributes(listPath, attr) && (attr & attrDirectory)) listPath += '\\';
    std::string name, ext;
    splitPath(listPath, listDir, name, ext);
    if (name.empty()) name = "*";
    if (ext.empty()) ext = ".*";
    listPath = listDir + name + ext;
    setUpQueue(listDir);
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
}
