// Program-wide option flags and the list path, set once by the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

extern bool pauseOutput;
extern bool bareOutput;
extern bool wideList;
extern bool recurseSubdirs;
extern bool colourOutput;
extern bool descriptIonOutput;
extern bool filesBbsOutput;
extern bool traceOutput;
extern bool wideOutput;
extern bool extraTests;
extern bool realNames;        // /XL: the host names too
extern bool fourDigitYears;   // /XY: dates with the whole year
extern bool catalogOutput;    // /XJ: a JSON object per entry instead of the listing
extern bool nulTerminated;    // /XZ: the bare list's names each end in a zero byte
extern bool sortRequested;
extern uint8_t sortKeys;      // bits 0-2 primary key, 3-4 type tag, 5-6 kind
extern bool dirsFirst;
extern std::string attrPattern;
extern bool attrFilter;
extern uint8_t searchAttr;
extern uint8_t attrMask;
extern uint8_t attrValue;
extern std::string listPath;  // drive, directory and pattern of what to list
extern std::string listDir;   // the directory part of listPath, ending in "\"
// The names or patterns of a pass, as the search takes them; with none,
// listPath holds the pattern.
extern std::vector<NamePattern> listNames;
// What the host names of the start folder's entries are written after under
// /XL in the bare list ("" or a host path ending in "/").
extern std::string listHostPrefix;

// Start-up state owned by the driver.
extern int lineCount;
extern bool headerShown;
extern bool volumeShown;  // the volume header of the drive being listed is written
// Something named or met could not be listed (not found, access denied, an
// I/O error, an undefined drive); the run ends with exitNotListed.
extern bool somethingNotListed;
constexpr int exitNotListed = 6;
