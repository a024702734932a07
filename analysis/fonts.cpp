// Fonts.
#include "analysis/analysers.h"
#include "analysis/frame.h"

void analyseTrueType() {}
void analysePfb() {}
void analysePfm() {}
