// Documents.
#include "analysis/analysers.h"
#include "analysis/frame.h"

// Each analyser here takes no context and returns without doing anything.
void analyseWordDoc() {}
void analyseHelp() {}
void analyseText() {}
void analysePkt() {}
void analyseMsg() {}
void analyseBtm() {}
