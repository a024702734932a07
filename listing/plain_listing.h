// The listing without colour: normal, bare, wide, descript.ion and files.bbs.
#pragma once

#include <string>

#include "core/entry.h"

// A text taken from a name or a file with every control character (below
// 20h, and 7Fh) shown as "?", so no file can steer the terminal or break a line.
std::string safeText(const std::string& text);

// Right-aligns text in a field of width characters; a longer text stays whole.
std::string rightAligned(const std::string& text, size_t width);
std::string rightAligned(long long value, size_t width);

// The pieces of an entry's line, shared with the colour listing.
void splitEntryName(const std::string& name, std::string& base, std::string& ext);
std::string sizeColumn(const FileEntry& entry);
std::string durationText(int16_t duration);

// The volume line of the header (without line end).
std::string volumeText();

// The summary line of a pass (without line end): entries, bytes, free space.
std::string summaryText(uint64_t totalBytes);

// The whole line of an entry in the current format (without line end).
std::string entryLine(const FileEntry& entry);

// The pause check after an entry's line.
void pauseIfScreenFull(bool colour);

void printListing();
