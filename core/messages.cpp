/*
 * Builds the usage and help text and writes diagnostics. The help goes to standard output, while
 * diagnostics and usage errors go to standard error. Both the help and the usage error start from
 * the same two usage lines, and both close the console but return, so the caller must end the
 * program with its exit code.
 */
#include "core/messages.h"

#include "platform/dos.h"

bool onHostSystem() { return environmentValue("OS") == "QUORBALIX"; }

namespace {

const char* const usageTail = "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]";

std::string usageLine() {
    // The command name depends on the exact, case-sensitive OS value; any other value gives
    // "vxdir".
    return std::string("Usage: ") + (onHostSystem() ? "dir" : "vxdir") +
           " [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]";
}

// The loop in helpText takes its length from this array, so a line can be added without changing a
// count.
const char* const helpBody[] = {
    " /P          Pauses after each screenful of information.",
    " /B          Uses bare format (no heading information or summary).",
    " /W          Uses wide list format.",
    " /A          Displays files with specified attributes.",
    "  attributes D  Directories            R  Read-only files",
    "             H  Hidden files           A  Files ready for archiving",
    "             S  System files           -  Prefix meaning \"not\"",
    " /O          List files in sorted order.",
    "  sortorder    N  By name (alphabetic)     S  By size (smallest first)",
    "               K  By short type ( - \" - )  D  By date/time (earliest first)",
    "               G  Group directories first  -  Prefix to reverse order",
    " /S          Displays files in specified directory and all subdirectories.",
    " /D          Uses no color on output through ansi driver",
    " /XD         Uses descript.ion output format",
    " /XF         Uses files.bbs output format",
    " /XJ         Writes a catalog: a JSON object per entry, one per line",
    " /XL         Shows the real (long) file names",
    " /XT         Produce trouble shooting output",
    " /XW         Produce wider output",
    " /XX         Tests unrecognized files for plain ascii and exe format",
    " /XY         Shows dates with four-digit years",
    " /XZ         Ends each name of /B /XL with a zero byte, not a line end",
};

}  // namespace

// Returns one string in which each line, the last included, already ends in lineEnd.
std::string helpText() {
    std::string text;
    text += usageLine() + lineEnd + usageTail + lineEnd;
    for (const char* line : helpBody) text += std::string(line) + lineEnd;
    return text;
}

void showHelp() {
    writeOutput(helpText());
    closeConsole();
}

namespace {

constexpr char deleteChar = 0x7F;

std::string visibleText(std::string text) {
    // The cast matters where char is signed: byte 0xE9 would compare as -23, below 0x20, and turn
    // into "?"; as 233 it stays.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == deleteChar) c = '?';
    return text;
}

}  // namespace

void showDiagnostic(const std::string& text) {
    flushOutput();
    // The line end is added after the filtering, which would turn it into "?" too.
    writeError(visibleText(text) + lineEnd);
}

void showUsageError(const std::string& text) {
    showDiagnostic(text);
    writeError(std::string(lineEnd) + usageLine() + lineEnd + usageTail + lineEnd);
    closeConsole();
}
