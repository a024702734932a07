// Executables.
#include "analysis/analysers.h"
#include "analysis/frame.h"

void analyseExecutable() {}
