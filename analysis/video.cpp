// Video.
#include "analysis/analysers.h"
#include "analysis/frame.h"

void analyseAvi() {}
void analyseQuickTime() {}
