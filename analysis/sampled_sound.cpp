// Sampled sound.
#include "analysis/analysers.h"
#include "analysis/frame.h"

void analyseWave() {}
void analyseVoc() {}
void analyseAu() {}
void analyseIffSound() {}
