#include "driver/program.h"

#include <new>

#include "console/console.h"
#include "console/national.h"
#include "driver/command_line.h"
#include "core/messages.h"
#include "core/options.h"
#include "listing/plain_listing.h"
#include "listing/scan.h"
#include "listing/sort.h"
#include "platform/dos.h"

int runProgram(int argc, char** argv) {
    installBreakHandler();
    initNationalSupport();
    initMessages();
    sortRequested = false;
    recurseSubdirs = false;
    headerShown = false;
    readSwitchChar();
    openConsole();
    detectScreen();
    wideOutput = screenCols >= 92;
    const std::vector<ListRequest> requests = parseCommandLine(commandParameters(argc, argv));
    if (descriptIonOutput || filesBbsOutput) keepCodePageInFiles();
    lineCount = 1;

    // Each path of the command line in turn; a drive's volume header is
    // written once while its paths follow one another.
    char volumeDrive = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        startRequest(requests[i]);
        if (listDir[0] != volumeDrive) {
            readVolumeInfo();
            volumeDrive = listDir[0];
            volumeShown = false;
        }
        headerShown = false;
        while (queueCount > 0) {
            scanDirectory();
            if (sortRequested) sortEntries();
            printListing();
        }
        // No gap after a path that could not be listed: it wrote nothing here.
        if (i + 1 < requests.size() && passError == 0) printGapLine();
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
