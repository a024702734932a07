#include "core/messages.h"

#include "platform/dos.h"

std::string msgInvalidOption;
std::string msgInvalidOrder;
std::string msgInvalidAttribute;
std::string msgInvalidFormat;
std::string msgTooManyDirs;
std::string msgVolumeInDrive;
std::string msgIs;
std::string msgNoLabel;
std::string msgSerial;
std::string msgDirectoryOf;
std::string msgFileNotFound;
std::string msgFileCount;
std::string msgBytes;
std::string msgBytesFree;
std::string msgDirMark;
std::string unitTexts[6];
std::string msgPressAnyKey;
std::string msgNoCurrentFolder;
std::string msgColourFileRefused;
std::string msgResourcesShort;
std::string msgAccessDenied;
std::string msgPathNotFound;
std::string msgInvalidDrive;

void initMessages() {
    msgInvalidOption = "Invalid option: ";
    msgInvalidOrder = "Invalid order option: ";
    msgInvalidAttribute = "Invalid attribute option: ";
    msgInvalidFormat = "Invalid output format option: ";
    msgTooManyDirs = "Error: Too many nested subdirectories";
    msgVolumeInDrive = " Volume in drive ";
    msgIs = " is ";
    msgNoLabel = " has no label";
    msgSerial = " Volume serial number is ";
    msgDirectoryOf = " Directory of ";
    msgFileNotFound = "File not found";
    msgFileCount = " file(s), ";
    msgBytes = " bytes, ";
    msgBytesFree = " bytes free";
    msgDirMark = "<DIR>   ";
    unitTexts[0] = " Drive|";
    unitTexts[1] = " Record";
    unitTexts[2] = " Fields";
    unitTexts[3] = " Rows  ";
    unitTexts[4] = " Colum.";
    unitTexts[5] = " Files";
    msgPressAnyKey = "Press any key...";
    msgNoCurrentFolder = "vxdir: the current folder cannot be read: ";
    msgColourFileRefused = "vxdir: DIRCOLOR names no regular file, so it is not read: ";
    msgResourcesShort = "vxdir: resources ran short: the listing is incomplete";
    msgAccessDenied = "Access denied";
    msgPathNotFound = "Path not found";
    msgInvalidDrive = "Invalid drive specification";
}

bool onHostSystem() { return environmentValue("OS") == "QUORBALIX"; }

namespace {

const char* const usageTail = "[/O[[:]sortorder]] [/S] [/D] [/XD] [/XF] [/XJ] [/XL] [/XT] [/XW] [/XX] [/XY] [/XZ] [/?]";

std::string usageLine() {
    return std::string("Usage: ") + (onHostSystem() ? "dir" : "vxdir") +
           " [drive:][path][filename] [/P] [/B] [/W] [/A[[:]attributes]]";
}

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
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == deleteChar) c = '?';
    return text;
}

}  // namespace

void showDiagnostic(const std::string& text) {
    flushOutput();
    writeError(visibleText(text) + lineEnd);
}

void showUsageError(const std::string& text) {
    showDiagnostic(text);
    writeError(std::string(lineEnd) + usageLine() + lineEnd + usageTail + lineEnd);
    closeConsole();
}
