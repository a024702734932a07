// The /O sort of one folder's entries.
#pragma once

#include "core/entry.h"

// True when entry a is listed before entry b under sortKeys and dirsFirst.
bool entryBefore(const FileEntry& a, const FileEntry& b);
// An order of entries: true when a is listed before b.
using EntryOrder = bool (*)(const FileEntry& a, const FileEntry& b);
// Sorts entryTable[lo .. hi] in place by `before`, moving the pointers only.
void quickSort(int lo, int hi, EntryOrder before = entryBefore);
// Sorts the entries of the current pass.
void sortEntries(EntryOrder before = entryBefore);
