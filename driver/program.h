// Start-up in its fixed order and the main loop, one pass per folder.
#pragma once

int runProgram(int argc, char** argv);
// runProgram, ending a run that memory ran short for with a message and
// exitResourcesShort instead of an abort.
int runProgramReportingShortage(int argc, char** argv);
