// The colour listing: the plain listing's text with a colour sequence in
// front of each column, for a terminal that shows colours.
#pragma once

void printColourListing();
