// The /O sort of one folder's entries.
#pragma once

#include <cstdint>
#include <functional>

#include "core/entry.h"

// The keys of /O: bits 0-2 the primary key, 3-4 the type tag, 5-6 the kind,
// and whether folders come first (G).
struct SortKeys {
    uint8_t keys = 0;
    bool dirsFirst = false;
};

// True when entry a is listed before entry b in the order.
bool entryBefore(const FileEntry& a, const FileEntry& b, const SortKeys& order);
// An order of entries: true when a is listed before b.
using EntryOrder = std::function<bool(const FileEntry& a, const FileEntry& b)>;
// Sorts entries lo .. hi of the table in place by `before`, moving the pointers only.
void quickSort(EntryTable& table, int lo, int hi, const EntryOrder& before);
// Sorts the entries of a pass.
void sortEntries(EntryTable& table, const EntryOrder& before);
void sortEntries(EntryTable& table, const SortKeys& order);
