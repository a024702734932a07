// The state of one run of the listing, owned by the driver and handed to the
// scan, the sort and the listing of every pass.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/national.h"
#include "core/entry.h"
#include "core/options.h"
#include "listing/workers.h"
#include "platform/dos.h"

// The volume facts of the drive being listed.
struct Volume {
    char drive = 'C';
    std::string label;
    uint32_t serial = 0;
};

// What is being listed: a folder, or names and patterns in one folder, and
// under /S the folders below it still to come.
struct Pass {
    std::string listPath;  // drive, directory and pattern of what to list
    std::string listDir;   // the directory part of listPath, ending in "\"
    // The names or patterns of the pass, as the search takes them; with
    // none, listPath holds the pattern.
    std::vector<NamePattern> names;
    // What the host names of the start folder's entries are written after
    // under /XL in the bare list ("" or a host path ending in "/").
    std::string hostPrefix;
    // Slots 0 .. queueCount-1 hold the folders still to list (slot 0 is the
    // one being listed); slot queueCount holds the start folder.
    std::deque<std::string> dirQueue;
    int queueCount = 0;
    // Why the folder of the last scan yielded no entries (a DOS error code
    // of folderListError); 0 when it was read.
    int error = 0;
    EntryTable entries;
};

struct Run {
    Run(const Options& runOptions, const National& runNational)
        : options(runOptions), national(runNational), pool(analysisThreadCount()) {}

    const Options& options;
    const National& national;
    ColourTable colours = defaultColourTable;
    std::string startColour;  // what restores the terminal's own colours
    WorkerPool pool;          // the analysis threads, started once for every pass

    int lineCount = 1;         // lines on the screen since the last pause
    bool headerShown = false;  // a folder of this request has listed its header
    bool volumeShown = false;  // the volume header of the drive being listed is written
    // Something named or met could not be listed; the run ends with exitNotListed.
    bool somethingNotListed = false;
    Volume volume;
    Pass pass;
};
