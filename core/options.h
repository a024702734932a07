// The options of a run: what the command line and DIRCMD asked for, and the
// screen they were read for. The parser makes the value once; everything
// else takes it by const reference.
#pragma once

#include <cstdint>

struct Options {
    bool pauseOutput = false;
    bool bareOutput = false;
    bool wideList = false;
    bool recurseSubdirs = false;
    bool colourOutput = true;
    bool descriptIonOutput = false;
    bool filesBbsOutput = false;
    bool traceOutput = false;
    bool wideOutput = false;      // descriptions of 32 characters: /XF, /XW or a wide screen
    bool extraTests = false;
    bool realNames = false;       // /XL: the host names too
    bool fourDigitYears = false;  // /XY: dates with the whole year
    bool catalogOutput = false;   // /XJ: a JSON object per entry instead of the listing
    bool nulTerminated = false;   // /XZ: the bare list's names each end in a zero byte
    bool sortRequested = false;
    uint8_t sortKeys = 0;         // bits 0-2 primary key, 3-4 type tag, 5-6 kind
    bool dirsFirst = false;
    bool attrFilter = false;      // /A with letters: entries are kept by attrMask and attrValue
    uint8_t searchAttr = 0x31;
    uint8_t attrMask = 0;
    uint8_t attrValue = 0;
    uint8_t screenRows = 25;      // 60 when the output is no terminal
    uint8_t screenCols = 80;      // the width the lines fill; /XW widens a redirected output to 96
};

// Something named or met could not be listed (not found, access denied, an
// I/O error, an undefined drive): the run ends with this code.
constexpr int exitNotListed = 6;
