// The command line: options, the list path and its completion.
#pragma once

#include <string>
#include <vector>

// Parses the parameters into the option flags and the list path; ends the
// program for /? (code 0) and for an invalid option (code 2).
void parseCommandLine(const std::vector<std::string>& params);

// The full form of a path: drive, folder from the root, "." and ".."
// resolved, upper-cased; a bare drive gets its "\".
std::string completePath(const std::string& path);
