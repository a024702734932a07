// Other program files.
#include "analysis/analysers.h"
#include "analysis/frame.h"

// These analysers have empty bodies, so calling one changes nothing.
void analyseCom() {}
void analyseNlm() {}
void analyseVap() {}
void analyseDriver() {}
void analyseGroup() {}
void analysePif() {}
void analyseUnit() {}
void analyseObj() {}
