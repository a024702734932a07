// The message table, the help text and the usage lines.
#pragma once

#include <string>

// A line end on this host: a line feed alone, as Linux text has it.
constexpr char lineEnd[] = "\n";
// The descript.ion and files.bbs lists keep the DOS line end: DOS software reads them.
constexpr char dosLineEnd[] = "\r\n";

// The texts of the listing and its diagnostics.
constexpr char msgInvalidOption[] = "Invalid option: ";
constexpr char msgInvalidOrder[] = "Invalid order option: ";
constexpr char msgInvalidAttribute[] = "Invalid attribute option: ";
constexpr char msgInvalidFormat[] = "Invalid output format option: ";
constexpr char msgTooManyDirs[] = "Error: Too many nested subdirectories";
constexpr char msgVolumeInDrive[] = " Volume in drive ";
constexpr char msgIs[] = " is ";
constexpr char msgNoLabel[] = " has no label";
constexpr char msgSerial[] = " Volume serial number is ";
constexpr char msgDirectoryOf[] = " Directory of ";
constexpr char msgFileNotFound[] = "File not found";
constexpr char msgFileCount[] = " file(s), ";
constexpr char msgBytes[] = " bytes, ";
constexpr char msgBytesFree[] = " bytes free";
constexpr char msgDirMark[] = "<DIR>   ";
constexpr char msgPressAnyKey[] = "Press any key...";
constexpr char msgNoCurrentFolder[] = "vxdir: the current folder cannot be read: ";
constexpr char msgColourFileRefused[] = "vxdir: DIRCOLOR names no regular file, so it is not read: ";
constexpr char msgResourcesShort[] = "vxdir: resources ran short: the listing is incomplete";
constexpr char msgAccessDenied[] = "Access denied";
constexpr char msgPathNotFound[] = "Path not found";
constexpr char msgInvalidDrive[] = "Invalid drive specification";
// The units after the counts of the info columns: drives, records, fields,
// rows, columns and files.
constexpr const char* const unitTexts[6] = {" Drive|", " Record", " Fields", " Rows  ", " Colum.", " Files"};

// True when the program runs as the host system's own directory command.
bool onHostSystem();
// The help text, one string per line, without line ends.
std::string helpText();
void showHelp();
// A diagnostic on standard error: the text and a line end, with every
// control character of it (a typed option, a name, a path) shown as "?", so
// that no message can steer the terminal. Output written before it is
// flushed first, so the two streams keep their order on one terminal.
void showDiagnostic(const std::string& text);
// The message of an invalid option, a blank line and the usage lines, all
// on standard error.
void showUsageError(const std::string& text);
