// Start-up in its fixed order and the main loop, one pass per folder.
#pragma once

int runProgram(int argc, char** argv);
