// The colour listing: the plain listing's text with a colour sequence in
// front of each column, for a terminal that shows colours.
#pragma once

#include <string>

#include "core/entry.h"

// The normal line of an entry with its colour sequences, without the
// erase-to-end and the line end that close it.
std::string colourEntryLine(const FileEntry& entry);

void printColourListing();
