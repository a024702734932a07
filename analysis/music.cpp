// Music.
#include "analysis/analysers.h"
#include "analysis/frame.h"

// Parameterless music analysers with empty bodies; calling one changes no state.
void analyseCmf() {}
void analyseCms() {}
void analyseOrg() {}
void analyseMod() {}
void analyse669() {}
void analyseS3m() {}
void analyseRol() {}
void analyseMidi() {}
