// PC paint and bitmap formats.
#include "analysis/analysers.h"
#include "analysis/frame.h"

// Defines nine parameterless functions whose bodies are empty, so calling one does nothing.
void analysePcx() {}
void analyseDcx() {}
void analyseBmp() {}
void analyseIcon() {}
void analyseRle() {}
void analyseRiffDib() {}
void analyseMsp() {}
void analyseAni() {}
void analyseWpg() {}
