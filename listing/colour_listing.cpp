#include "listing/colour_listing.h"

#include "driver/options.h"
#include "listing/plain_listing.h"

// Until the coloured form is written, colour passes print the plain text.
void printColourListing() {
    colourOutput = false;
    printListing();
    colourOutput = true;
}
