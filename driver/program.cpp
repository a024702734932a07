#include "driver/program.h"

#include <new>

#include "console/console.h"
#include "console/national.h"
#include "driver/command_line.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/plain_listing.h"
#include "listing/run.h"
#include "listing/scan.h"
#include "listing/sort.h"
#include "platform/dos.h"

int runProgram(int argc, char** argv) {
    installBreakHandler();
    const National national = readNationalSupport();
    openConsole();
    const Screen screen = detectScreen();
    ParsedCommandLine line = parseCommandLine(commandParameters(argc, argv), screen, national.switchChar);
    Options& options = line.options;
    std::string startColour;
    if (options.colourOutput) options.colourOutput = detectAnsi(startColour);
    if (options.descriptIonOutput || options.filesBbsOutput) keepCodePageInFiles();

    bool somethingNotListed = false;
    {
        // The run's analysis threads end with its scope, before the program exits.
        Run run(options, national);
        run.startColour = startColour;
        if (options.colourOutput) loadColourFile(run.colours);
        const SortKeys order{options.sortKeys, options.dirsFirst};
        const std::vector<ListRequest>& requests = line.requests;
        // Each path of the command line in turn; a drive's volume header is
        // written once while its paths follow one another.
        char volumeDrive = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            startRequest(run.pass, requests[i]);
            if (run.pass.listDir[0] != volumeDrive) {
                run.volume = readVolumeInfo(run.pass);
                volumeDrive = run.pass.listDir[0];
                run.volumeShown = false;
            }
            run.headerShown = false;
            while (run.pass.queueCount > 0) {
                scanDirectory(run);
                if (options.sortRequested) sortEntries(run.pass.entries, order);
                printListing(run);
            }
            // No gap after a path that could not be listed: it wrote nothing here.
            if (i + 1 < requests.size() && run.pass.error == 0) printGapLine(run);
        }
        somethingNotListed = run.somethingNotListed;
    }
    closeConsole();
    // A listing that lacks what a shortage kept from it never passes for a whole one.
    if (resourcesRanShort()) {
        showDiagnostic(msgResourcesShort);
        exitProgram(exitResourcesShort);
    }
    exitProgram(somethingNotListed ? exitNotListed : 0);
}

int runProgramReportingShortage(int argc, char** argv) {
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        // What the unwinding freed is room enough for the message.
        showDiagnostic(msgResourcesShort);
        exitProgram(exitResourcesShort);
    }
}
