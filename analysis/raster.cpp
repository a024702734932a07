// Further raster formats.
#include "analysis/analysers.h"
#include "analysis/frame.h"

void analyseGif() {}
void analyseIff() {}
void analyseGem() {}
void analyseJpeg() {}
void analyseRix() {}
void analyseFli() {}
void analyseCut() {}
void analysePic() {}
void analyseTarga() {}
void analysePng() {}
void analyseRas() {}
void analyseMacPaint() {}
