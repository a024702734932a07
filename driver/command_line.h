// The command line: options, the list path and its completion.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "core/options.h"
#include "platform/dos.h"

struct Pass;

// One pass of the main loop: a folder, or names and patterns in one folder.
struct ListRequest {
    std::string listDir;             // the folder, ending in "\"
    std::vector<NamePattern> names;  // "NAME.EXT" patterns and what was typed, at least one
    std::string hostPrefix;          // what /XL writes before the host names of its entries
    bool folder = false;             // a folder named on its own
};

// What the parameters ask for: a listing with its options and paths, or
// the help, the version, or nothing for an invalid option.
struct CommandLine {
    enum Outcome { list, help, version, invalid };
    Outcome outcome = list;
    Options options;
    std::vector<std::string> paths;  // as given; "" for the current folder when none is
    std::string diagnostic;          // the message of an invalid option
};

// Reads the default options (DIRCMD's value) and then the parameters for a
// screen, with the host's switch character. The first help, version or
// invalid option ends the reading; every argument after "--" is a path.
CommandLine readCommandLine(const std::vector<std::string>& params, const std::string& defaults, const Screen& screen,
                            char switchChar);

struct ParsedCommandLine {
    Options options;
    std::vector<ListRequest> requests;  // in the order given
};

// Reads the parameters after DIRCMD into the options and the passes to
// list; ends the program for /?, -h and --help (code 0), --version (code 0)
// and an invalid option (code 2, the message and the usage on standard error).
ParsedCommandLine parseCommandLine(const std::vector<std::string>& params, const Screen& screen, char switchChar);

// Makes a request the list path, the names and the queue of the pass.
void startRequest(Pass& pass, const ListRequest& request);

// The full form of a path: drive, folder from the root, "." and ".."
// resolved, upper-cased; a bare drive gets its "\".
std::string completePath(const std::string& path);
