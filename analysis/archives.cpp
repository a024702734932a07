// Archives and disk images.
#include "analysis/analysers.h"
#include "analysis/frame.h"

// Archive and disk-image analysers with empty bodies: a call reads nothing and leaves the current
// entry unchanged.
void analyseArj() {}
void analyseZip() {}
void analyseArc() {}
void analyseLzh() {}
void analyseZoo() {}
void analyseSqz() {}
void analyseRar() {}
void analyseGl() {}
void analyseT64() {}
void analyseD64() {}
