// Program-wide option flags and the list path, set once by the command line.
#pragma once

#include <cstdint>
#include <string>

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

// Start-up state owned by the driver.
extern int lineCount;
extern bool headerShown;
