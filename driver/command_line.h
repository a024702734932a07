// The command line: options, the list path and its completion.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.h"

// One pass of the main loop: a folder, or names and patterns in one folder.
struct ListRequest {
    std::string listDir;             // the folder, ending in "\"
    std::vector<NamePattern> names;  // "NAME.EXT" patterns and what was typed, at least one
    std::string hostPrefix;          // what /XL writes before the host names of its entries
    bool folder = false;             // a folder named on its own
};

// Parses the parameters into the option flags and the passes to list, in
// the order given; ends the program for /? and --help (code 0) and for an
// invalid option (code 2). Every argument after "--" is a path.
std::vector<ListRequest> parseCommandLine(const std::vector<std::string>& params);

// Makes a request the list path, the names and the queue of the passes to come.
void startRequest(const ListRequest& request);

// The full form of a path: drive, folder from the root, "." and ".."
// resolved, upper-cased; a bare drive gets its "\".
std::string completePath(const std::string& path);
