// Data tables.
#include "analysis/analysers.h"
#include "analysis/frame.h"

void analyseDbf() {}
void analyseWorksheet() {}
