// The message table, the help text and the usage lines.
#pragma once

#include <string>

// A line end on this host: a line feed alone, as Linux text has it.
constexpr char lineEnd[] = "\n";
// The descript.ion and files.bbs lists keep the DOS line end: DOS software reads them.
constexpr char dosLineEnd[] = "\r\n";

extern std::string msgInvalidOption;
extern std::string msgInvalidOrder;
extern std::string msgInvalidAttribute;
extern std::string msgInvalidFormat;
extern std::string msgTooManyDirs;
extern std::string msgVolumeInDrive;
extern std::string msgIs;
extern std::string msgNoLabel;
extern std::string msgSerial;
extern std::string msgDirectoryOf;
extern std::string msgFileNotFound;
extern std::string msgFileCount;
extern std::string msgBytes;
extern std::string msgBytesFree;
extern std::string msgDirMark;
extern std::string unitTexts[6];
extern std::string msgPressAnyKey;
extern std::string msgNoCurrentFolder;
extern std::string msgColourFileRefused;
extern std::string msgResourcesShort;
extern std::string msgAccessDenied;
extern std::string msgPathNotFound;
extern std::string msgInvalidDrive;

void initMessages();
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
