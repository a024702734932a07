#include "driver/program.h"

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
    parseCommandLine(commandParameters(argc, argv));
    if (descriptIonOutput || filesBbsOutput) keepCodePageInFiles();
    lineCount = 1;
    readVolumeInfo();

    while (queueCount > 0) {
        scanDirectory();
        if (sortRequested) sortEntries();
        printListing();
    }
    closeConsole();
    exitProgram(0);
}
