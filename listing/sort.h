// The /O sort of one folder's entries.
#pragma once

#include "listing/entry.h"

bool entryBefore(const FileEntry& a, const FileEntry& b);
void quickSort(int lo, int hi);
void sortEntries();
