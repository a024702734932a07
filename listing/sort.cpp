#include "listing/sort.h"

bool entryBefore(const FileEntry&, const FileEntry&) { return false; }
void quickSort(int, int) {}
void sortEntries() {}
