/*
 * Defines option and listing state with the values it holds before anything is assigned.
 */
#include "core/options.h"

bool pauseOutput = false;
bool bareOutput = false;
bool wideList = false;
bool recurseSubdirs = false;
bool colourOutput = true;
bool descriptIonOutput = false;
bool filesBbsOutput = false;
bool traceOutput = false;
bool wideOutput = false;
bool extraTests = false;
bool realNames = false;
bool fourDigitYears = false;
bool catalogOutput = false;
bool nulTerminated = false;
bool sortRequested = false;
uint8_t sortKeys = 0;
bool dirsFirst = false;
std::string attrPattern = "\?\?\?-\?\?";
bool attrFilter = false;
// Bits 0, 4 and 5: R, D and A in the parser's order "RHS?DA".
uint8_t searchAttr = 0x31;
uint8_t attrMask = 0;
uint8_t attrValue = 0;
std::string listPath;
std::string listDir;
std::vector<NamePattern> listNames;
std::string listHostPrefix;

int lineCount = 0;
bool headerShown = false;
bool volumeShown = false;
bool somethingNotListed = false;
