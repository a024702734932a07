#include "listing/sort.h"

#include <algorithm>
#include <utility>

#include "platform/dos.h"

namespace {

constexpr uint8_t primaryKeyMask = 0x07;
constexpr uint8_t nameAscending = 2, nameDescending = 3;
constexpr uint8_t timeAscending = 4, timeDescending = 5;
constexpr uint8_t sizeAscending = 6, sizeDescending = 7;
constexpr uint8_t tagKeyMask = 0x18, tagAscending = 0x10, tagDescending = 0x18;
constexpr uint8_t kindKeyMask = 0x60, kindAscending = 0x40, kindDescending = 0x60;

// Byte strings by unsigned code, the shorter first when one begins the other.
bool textBefore(const std::string_view& a, const std::string_view& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// A more significant key decides; on a tie the less significant result r stands.
template <typename T>
bool refine(bool r, const T& a, const T& b, bool descending, bool (*before)(const T&, const T&)) {
    const bool equal = !before(a, b) && !before(b, a);
    return (r && equal) || (descending ? before(b, a) : before(a, b));
}

bool byteBefore(const uint8_t& a, const uint8_t& b) { return a < b; }

// The date and time as one number, with the year of a date that a DOS date
// cannot hold: a file of 1975 sorts before one of 1980.
uint64_t timeKey(const FileEntry& e) {
    constexpr unsigned yearShift = 25;  // the year stands in bits 25 to 31
    constexpr long firstYear = 1980, lowestYear = -10000;
    const long year = e.outsideYear != 0 ? e.outsideYear : firstYear + static_cast<long>(e.time >> yearShift);
    return static_cast<uint64_t>(year - lowestYear) << yearShift | (e.time & ((1u << yearShift) - 1));
}
bool isDirectory(const FileEntry& e) { return (e.attr & attrDirectory) != 0; }

using Slots = std::vector<std::unique_ptr<FileEntry>>;

// One partition exchange round around the middle entry; i and j end where
// the two parts begin and end.
void partitionAt(Slots& slots, int lo, int hi, int& i, int& j, const EntryOrder& before) {
    i = lo;
    j = hi;
    const FileEntry* pivot = slots[lo + (hi - lo) / 2].get();
    do {
        while (before(*slots[i], *pivot)) ++i;
        while (before(*pivot, *slots[j])) --j;
        if (i <= j) {
            std::swap(slots[i], slots[j]);
            ++i;
            --j;
        }
    } while (i <= j);
}

}  // namespace

bool entryBefore(const FileEntry& a, const FileEntry& b, const SortKeys& order) {
    const uint8_t sortKeys = order.keys;
    bool r = false;
    // The date stands in the high word, so an unsigned compare keeps dates
    // from 2044 on (bit 31 set) after the earlier ones.
    switch (sortKeys & primaryKeyMask) {
    case nameAscending: r = textBefore(a.name, b.name); break;
    case nameDescending: r = textBefore(b.name, a.name); break;
    case timeAscending: r = timeKey(a) < timeKey(b); break;
    case timeDescending: r = timeKey(a) > timeKey(b); break;
    case sizeAscending: r = a.size < b.size; break;
    case sizeDescending: r = a.size > b.size; break;
    default: break;
    }
    const uint8_t tagKey = sortKeys & tagKeyMask;
    if (tagKey == tagAscending || tagKey == tagDescending)
        r = refine(r, a.typeTag.view(), b.typeTag.view(), tagKey == tagDescending, textBefore);
    const uint8_t kindKey = sortKeys & kindKeyMask;
    if (kindKey == kindAscending || kindKey == kindDescending)
        r = refine(r, a.kind, b.kind, kindKey == kindDescending, byteBefore);
    if (order.dirsFirst) r = (r && isDirectory(a) == isDirectory(b)) || (isDirectory(a) && !isDirectory(b));
    return r;
}

namespace {

// Past this many rounds of partitioning the middle entries were poor pivots
// (inputs built to make the exchange scheme take quadratic time): the rest
// of that range is sorted as a heap, in n log n.
int roundLimit(int count) {
    int rounds = 0;
    for (int n = count; n > 1; n /= 2) rounds += 4;  // twice the depth introsort allows: ordinary inputs never get there
    return rounds;
}

void heapSort(Slots& slots, int lo, int hi, const EntryOrder& before) {
    auto first = slots.begin() + lo, last = slots.begin() + hi + 1;
    auto pointed = [&before](const std::unique_ptr<FileEntry>& a, const std::unique_ptr<FileEntry>& b) {
        return before(*a, *b);
    };
    std::make_heap(first, last, pointed);
    std::sort_heap(first, last, pointed);
}

void sortRange(Slots& slots, int lo, int hi, int roundsLeft, const EntryOrder& before) {
    while (lo < hi) {
        if (roundsLeft-- == 0) {
            heapSort(slots, lo, hi, before);
            return;
        }
        int i, j;
        partitionAt(slots, lo, hi, i, j, before);
        // The two parts are disjoint, so sorting the smaller one first gives the
        // same order and keeps the depth of recursion below log2 of the count.
        if (j - lo < hi - i) {
            if (lo < j) sortRange(slots, lo, j, roundsLeft, before);
            lo = i;
        } else {
            if (i < hi) sortRange(slots, i, hi, roundsLeft, before);
            hi = j;
        }
    }
}

}  // namespace

void quickSort(EntryTable& table, int lo, int hi, const EntryOrder& before) {
    sortRange(table.slots, lo, hi, roundLimit(hi - lo + 1), before);
}

void sortEntries(EntryTable& table, const EntryOrder& before) {
    if (table.count > 0) quickSort(table, 0, table.count - 1, before);
}

void sortEntries(EntryTable& table, const SortKeys& order) {
    sortEntries(table, [&order](const FileEntry& a, const FileEntry& b) { return entryBefore(a, b, order); });
}
