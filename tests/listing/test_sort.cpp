// The /O order: the comes-before test and the partition exchange sort.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "core/entry.h"
#include "listing/sort.h"
#include "platform/dos.h"
#include "support/run_program.h"

namespace {

// Checks the sort on hand-made tables, first by the resulting order, then by the stack it needs
// and the comparisons it makes, and at the end through the program's own options. The short
// descriptions held here become real entries in one shared table, which is sorted in place and
// read back as names or sizes. The table and the keys are globals because a thread function and a
// counting comparison must reach them without arguments. A test therefore sets the keys and fills
// the table before it sorts, and puts back what it changed for the next test.
struct EntryData {
    std::string name;
    uint64_t size = 0;
    uint32_t time = 0;
    std::string tag;
    uint8_t kind = 0;
    bool dir = false;
};

EntryData file(const std::string& name, uint64_t size = 0, uint32_t time = 0) {
    return {name, size, time, "", 0, false};
}
// Size and time stay 0, so only kind, tag and name can tell such entries apart.
EntryData typed(const std::string& name, const std::string& tag, uint8_t kind) {
    return {name, 0, 0, tag, kind, false};
}
EntryData folder(const std::string& name) { return {name, 0, 0, "", 0, true}; }

// The table the tests fill and sort, and the keys they sort it by.
EntryTable table;
// Read at the moment of each comparison by countedBefore and by the thread's sort, so it must not
// change while a sort runs.
SortKeys keys;

// Packs a date into the high 16 bits and leaves the time of day 0, for a caller to OR in. 7 March
// 1995 gives 15 << 9 | 3 << 5 | 7 = 1E67h, so 1E670000h. From 2044 the year offset is 64 and sets
// the top bit, which a signed comparison would take for a negative number and put first.
uint32_t dosDate(int year, int month, int day) {
    return static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16;
}

// Replaces the whole content of the table, so no entry of an earlier case survives. The slots own
// their entries, and the order of the items is the order the sort starts from.
void fillTable(const std::vector<EntryData>& items) {
    table.slots.clear();
    for (const EntryData& s : items) {
        auto e = std::make_unique<FileEntry>();
        e->name = s.name;
        e->size = s.size;
        e->time = s.time;
        e->typeTag = s.tag;
        e->kind = s.kind;
        e->attr = s.dir ? attrDirectory : attrArchive;
        table.slots.push_back(std::move(e));
    }
    // The count is kept beside the vector and has to agree with it: tableNames goes by the count,
    // not by the size of the vector.
    table.count = static_cast<int>(table.slots.size());
}

std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    for (int i = 0; i < table.count; ++i) names.push_back(table.slots[i]->name);
    return names;
}

struct SortCase {
    const char* what;
    // The key values are ORed together: 52h is 40h + 10h + 2, so kind decides first, then tag,
    // then name. 1Ah is 18h + 2, tags descending with names still ascending.
    uint8_t keys;
    bool dirsFirst;
    std::vector<EntryData> entries;
    // Without a key no entry comes before another, so the expected order is whatever the exchanges
    // leave: A, B, C becomes C, B, A. A stable sort would fail those cases.
    std::vector<std::string> expected;
};

// GoogleTest finds this by its name and prints the case text in messages instead of the raw bytes
// of the struct.
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.what; }

class SortOrder : public ::testing::TestWithParam<SortCase> {
protected:
    // Runs after a failed case as well, so keys and entries never leak into the next one.
    void TearDown() override {
        keys.keys = 0;
        keys.dirsFirst = false;
        table.slots.clear();
        table.count = 0;
    }
};

// /O letters as the command line stores them: N 2, -N 3, D 4, -D 5, S 6,
// -S 7, K 10h, -K 18h, T 40h, -T 60h; G is dirsFirst.
const SortCase sortCases[] = {
    {"name: points first, bytes unsigned, shorter first",
     0x02,
     false,
     {file("B.TXT"), file("."), file("\x8EPFEL"), file("ABC"), file(".."), file("0X"), file("AB"), file("ZEBRA")},
     {".", "..", "0X", "AB", "ABC", "B.TXT", "ZEBRA", "\x8EPFEL"}},
    {"name descending: points last",
     0x03,
     false,
     {file("B.TXT"), file("."), file("A"), file(".."), file("0X")},
     {"B.TXT", "A", "0X", "..", "."}},
    {"size as the real 64-bit size",
     0x06,
     false,
     {file("FOUR_G", 0x100000005ULL), file("TWO_G", 0x80000000ULL), file("SMALL", 1000), file("EMPTY", 0)},
     {"EMPTY", "SMALL", "TWO_G", "FOUR_G"}},
    {"size descending",
     0x07,
     false,
     {file("SMALL", 1000), file("FOUR_G", 0x100000005ULL), file("EMPTY", 0), file("TWO_G", 0x80000000ULL)},
     {"FOUR_G", "TWO_G", "SMALL", "EMPTY"}},
    {"size with directories first",
     0x06,
     true,
     {file("BIG", 50), file("EMPTY", 0), folder("SUB"), file("MID", 7)},
     {"SUB", "EMPTY", "MID", "BIG"}},
    {"date: 2044 and later after earlier dates",
     0x04,
     false,
     {file("Y2107", 0, dosDate(2107, 12, 31)), file("Y2044", 0, dosDate(2044, 1, 1)),
      file("Y1995", 0, dosDate(1995, 3, 7)), file("Y2043", 0, dosDate(2043, 12, 31) | 0xBF7D)},
     {"Y1995", "Y2043", "Y2044", "Y2107"}},
    {"date descending",
     0x05,
     false,
     {file("Y1995", 0, dosDate(1995, 3, 7)), file("Y2044", 0, dosDate(2044, 1, 1)),
      file("Y2043", 0, dosDate(2043, 12, 31))},
     {"Y2044", "Y2043", "Y1995"}},
    {"time of day within one date",
     0x04,
     false,
     {file("LATE", 0, dosDate(1995, 3, 7) | (23 << 11)), file("EARLY", 0, dosDate(1995, 3, 7) | (1 << 11))},
     {"EARLY", "LATE"}},
    {"tag groups, empty tag first, names within",
     0x12,
     false,
     {typed("D.GIF", "GIF ", 4), file("C.TXT"), typed("B.BMP", "BMP ", 4), typed("A.GIF", "GIF ", 4), file("A.TXT"),
      typed("A.BMP", "BMPO", 4)},
     {"A.TXT", "C.TXT", "B.BMP", "A.BMP", "A.GIF", "D.GIF"}},
    {"tag descending, names ascending within",
     0x1A,
     false,
     {typed("B.GIF", "GIF ", 4), file("C.TXT"), typed("B.BMP", "BMP ", 4), typed("A.GIF", "GIF ", 4), file("A.TXT")},
     {"A.GIF", "B.GIF", "B.BMP", "A.TXT", "C.TXT"}},
    {"kind over tag over name",
     0x52,
     false,
     {typed("Z.ZIP", "ZIP ", 24), typed("B.GIF", "GIF ", 4), typed("C.BMP", "BMP ", 4), file("Y.DAT"),
      typed("A.BMP", "BMP ", 4)},
     {"Y.DAT", "A.BMP", "C.BMP", "B.GIF", "Z.ZIP"}},
    {"directories over kind descending over name",
     0x62,
     true,
     {file("A.TXT"), typed("Z.ZIP", "ZIP ", 24), folder("SUB"), typed("B.GIF", "GIF ", 4), folder("ASUB")},
     {"ASUB", "SUB", "Z.ZIP", "B.GIF", "A.TXT"}},
    {"no key: three entries come out reversed", 0x00, false, {file("A"), file("B"), file("C")}, {"C", "B", "A"}},
    {"no key: two entries come out reversed", 0x00, false, {file("A"), file("B")}, {"B", "A"}},
    {"no key: one entry stays", 0x00, false, {file("A")}, {"A"}},
};

}  // namespace

TEST_P(SortOrder, ListsEntriesInKeyOrder) {
    const SortCase& c = GetParam();
    keys.keys = c.keys;
    keys.dirsFirst = c.dirsFirst;
    fillTable(c.entries);
    sortEntries(table, keys);
    EXPECT_EQ(tableNames(), c.expected) << c.what;
}

// Test names from the case texts: letters and digits only.
std::string caseName(const ::testing::TestParamInfo<SortCase>& info) {
    // GoogleTest wants unique names without blanks or punctuation. Each run of other characters is
    // dropped and the next letter raised: "no key: one entry stays" becomes NoKeyOneEntryStays.
    // Two case texts that differ only in punctuation or blanks would collide.
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, SortOrder, ::testing::ValuesIn(sortCases), caseName);

// A sort needs a strict order. A descending key made by simply negating the ascending test would
// say that each of two equal entries comes before the other, so both directions and several
// combinations are tried, with and without directories first.
TEST(SortBefore, NeitherComesBeforeItselfNorBeforeAnEqualEntry) {
    FileEntry a, b;
    a.name = b.name = "SAME.TXT";
    a.typeTag = b.typeTag = "TXT ";
    a.kind = b.kind = kindText;
    for (uint8_t k : {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x12, 0x1A, 0x52, 0x72}) {
        keys.keys = k;
        for (bool g : {false, true}) {
            keys.dirsFirst = g;
            EXPECT_FALSE(entryBefore(a, a, keys)) << int(k);
            EXPECT_FALSE(entryBefore(a, b, keys)) << int(k);
        }
    }
    // There is no fixture here to do it, so the shared keys are put back by hand.
    keys.keys = 0;
    keys.dirsFirst = false;
}

TEST(SortBefore, DirectoriesFirstOverridesEveryKey) {
    FileEntry dir, file;
    dir.attr = attrDirectory;
    // By name alone AAA would come before ZZZ, so under key 2 only the flag can put the directory
    // first. Both directions are asked, since the test must not hold both ways.
    dir.name = "ZZZ";
    dir.size = 0;
    file.name = "AAA";
    file.size = 0;
    file.kind = kindPicture;
    keys.dirsFirst = true;
    for (uint8_t k : {0x02, 0x07, 0x40, 0x60}) {
        keys.keys = k;
        EXPECT_TRUE(entryBefore(dir, file, keys)) << int(k);
        EXPECT_FALSE(entryBefore(file, dir, keys)) << int(k);
    }
    keys.keys = 0;
    keys.dirsFirst = false;
}

namespace {

// Sizes that make the middle entry the smallest (or the largest) of every
// part, so that each partition splits off a single entry: the deepest
// inputs for this scheme, one for each side of the split.
std::vector<EntryData> middleKillerSizes(int n, bool smallest) {
    // Plays the partitions backwards from their result. slot[k] tells which item stands at
    // position k after the exchanges so far; the item in the middle of the remaining part gets the
    // next extreme size and is then moved to the edge, as a partition would do. For n = 4 the
    // sizes come out as 2, 0, 1, 3 with the smallest in the middle and as 1, 3, 0, 2 with the
    // largest. The sizes are always 0 to n - 1, each once, so after sorting entry i must have size
    // i.
    std::vector<int> slot(n);
    for (int k = 0; k < n; ++k) slot[k] = k;
    std::vector<EntryData> items(n);
    for (int k = 0; k < n; ++k) items[k].name = std::to_string(k);
    if (smallest) {
        for (int lo = 0; lo < n; ++lo) {
            // The middle is rounded down. It has to be the same position the sort picks, or these
            // inputs would no longer be its worst ones.
            const int mid = lo + (n - 1 - lo) / 2;
            items[slot[mid]].size = static_cast<uint64_t>(lo);
            std::swap(slot[lo], slot[mid]);
        }
    } else {
        for (int hi = n - 1; hi >= 0; --hi) {
            const int mid = hi / 2;
            items[slot[mid]].size = static_cast<uint64_t>(hi);
            std::swap(slot[mid], slot[hi]);
        }
    }
    return items;
}

void* sortOnThread(void*) {
    sortEntries(table, keys);
    return nullptr;
}

}  // namespace

TEST(SortDepth, DeepestInputsSortOnASmallStack) {
    constexpr int count = 6000;
    keys.keys = 0x06;
    for (bool smallest : {true, false}) {
        fillTable(middleKillerSizes(count, smallest));
        // One frame per entry would need far more than this stack.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // 64 KiB for 6000 entries is under 11 bytes an entry, too little for even the smallest
        // call frame each.
        pthread_attr_setstacksize(&attr, 64 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, sortOnThread, nullptr), 0);
        // The join makes the thread's changes to the shared table visible here, so no lock is
        // needed.
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        ASSERT_EQ(table.count, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(table.slots[i]->size, static_cast<uint64_t>(i)) << smallest << " " << i;
    }
    keys.keys = 0;
    table.slots.clear();
    table.count = 0;
}

// The comparisons of one sort, counted through its order.
uint64_t comparisons = 0;
// Takes the place of the keys in the call of sortEntries, but asks the same question, so the count
// belongs to the real order. The keys must be set beforehand.
bool countedBefore(const FileEntry& a, const FileEntry& b) {
    ++comparisons;
    return entryBefore(a, b, keys);
}

// Inputs that make every partition split off one entry take quadratic time
// in the exchange scheme alone (some n * n / 4 comparisons, 900 million
// here); past a bound of rounds the rest goes by heap sort, so the deepest
// inputs cost a small multiple of n log2 n comparisons, as shuffled ones do.
TEST(SortDepth, DeepestInputsSortInNLogNComparisons) {
    constexpr int count = 60000;
    // About 952,000 for 60000 entries, so the bounds below are some 2.9 million comparisons for
    // shuffled input and 7.6 million for the deepest.
    const double nLogN = count * std::log2(count);
    keys.keys = 0x06;
    auto comparisonsToSort = [](const std::vector<EntryData>& items) {
        fillTable(items);
        // Reset for each sort, as the counter is shared by all of them.
        comparisons = 0;
        sortEntries(table, countedBefore);
        return comparisons;
    };
    std::vector<EntryData> shuffled = middleKillerSizes(count, true);
    // The same sizes in another order, so only the arrangement differs from the deepest input. The
    // fixed seed repeats it on each run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    EXPECT_LT(comparisonsToSort(shuffled), 3 * nLogN);
    for (bool smallest : {true, false}) {
        EXPECT_LT(comparisonsToSort(middleKillerSizes(count, smallest)), 8 * nLogN) << smallest;
        for (int i = 0; i < count; ++i) ASSERT_EQ(table.slots[i]->size, static_cast<uint64_t>(i)) << smallest << " " << i;
    }
    keys.keys = 0;
    table.slots.clear();
    table.count = 0;
}

TEST(SortDepth, RandomNamesComeOutInOrder) {
    std::mt19937 random(7);
    std::vector<EntryData> items;
    for (int k = 0; k < 1200; ++k) {
        std::string name;
        // The bound is drawn anew at each step, but it lies between 1 and 8, so a name has at
        // least one letter and at most eight. Only four letters are used, to get many common
        // beginnings.
        for (int c = 0; c < 1 + static_cast<int>(random() % 8); ++c) name += static_cast<char>('A' + random() % 4);
        // The number makes each name unique, so there is exactly one right order.
        items.push_back(file(name + "." + std::to_string(k)));
    }
    keys.keys = 0x02;
    fillTable(items);
    sortEntries(table, keys);
    std::vector<std::string> names = tableNames();
    std::vector<std::string> expected;
    for (const EntryData& s : items) expected.push_back(s.name);
    // Plain string order serves as the reference: for these ASCII names it agrees with the name
    // key, bytes compared in turn and the shorter first.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    keys.keys = 0;
    table.slots.clear();
    table.count = 0;
}

TEST(SortProgram, LettersCombineIntoTheFixedHierarchy) {
    TempTree tree;
    // Size and date run against each other: the oldest file is the largest. An order by size can
    // therefore not be mistaken for one by date.
    tree.file("OLD_BIG", std::string(300, 'x'), 794583900);
    tree.file("NEW_SMAL", std::string(100, 'x'), 794583900 + 86400 * 400);
    tree.file("MID", std::string(200, 'x'), 794583900 + 86400 * 200);
    tree.folder("SUB");
    tree.touch("");
    // /ODS gives the sizes ascending although D is written first, so the place of a letter does
    // not set its rank. In /OD-S the folder comes last, while G brings it to the front even with
    // sizes descending.
    struct {
        const char* option;
        std::vector<std::string> order;
    } cases[] = {
        {"/ODS", {"SUB", "NEW_SMAL", "MID", "OLD_BIG"}}, {"/OD-S", {"OLD_BIG", "MID", "NEW_SMAL", "SUB"}},
        {"/OSG", {"SUB", "NEW_SMAL", "MID", "OLD_BIG"}}, {"/OG-S", {"SUB", "OLD_BIG", "MID", "NEW_SMAL"}},
        {"/O-N", {"SUB", "OLD_BIG", "NEW_SMAL", "MID"}},
    };
    for (const auto& c : cases) {
        RunResult r = runVxdir({"/B", c.option}, tree.path());
        EXPECT_EQ(r.code, 0) << c.option;
        EXPECT_EQ(outputLines(r.out), c.order) << c.option;
    }
}
