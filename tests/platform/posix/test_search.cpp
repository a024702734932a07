// The directory search, attribute query and file opens over a temporary tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/analysis_file.h"
#include "platform_test.h"

namespace {

// Search attribute that lets hidden, system and directory entries through. Regular files need no
// bit, and the volume label is left out on purpose, since attrVolume would add an entry of its
// own.
constexpr uint8_t allEntries = attrHidden | attrSystem | attrDirectory;

std::vector<std::string> namesOf(const std::vector<SearchResult>& found) {
    std::vector<std::string> names;
    for (const SearchResult& r : found) names.push_back(r.name);
    return names;
}

// The result points into the vector passed in, so that vector must outlive it and stay unchanged;
// a temporary from findEntries would leave it dangling. Null means no entry has exactly this name,
// case included.
const SearchResult* named(const std::vector<SearchResult>& found, const std::string& name) {
    for (const SearchResult& r : found)
        if (r.name == name) return &r;
    return nullptr;
}

// Returns a failure as text, such as "<error 2>", so one comparison covers both contents and error
// codes. An empty file gives an empty string.
std::string readWhole(const std::string& dosPath) {
    int error = 0;
    auto file = openAnalysisFile(dosPath, openReadCompatible, error);
    if (!file) return "<error " + std::to_string(error) + ">";
    std::string bytes(static_cast<size_t>(file->size()), '\0');
    // Cuts the string to what the single read delivered, so a short read shows as missing text and
    // not as trailing zero bytes.
    bytes.resize(file->read(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
}

// Builds the DOS form, date in the high word and time in the low one. 2001-02-03 04:05:06 gives
// 21<<9 | 2<<5 | 3 = 2A43h and 4<<11 | 5<<5 | 3 = 20A3h, together 2A4320A3h. Seconds are halved,
// so an odd second comes out as the even one below it. Years before 1980 don't fit.
uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
           static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
}

// timegm takes the fields as UTC whatever TZ says, so host times stay fixed while a test changes
// the zone. The tm fields count years from 1900 and months from 0.
time_t utc(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

class Search : public PlatformTest {};

TEST_F(Search, FolderListsDotsThenDosNameOrderAndTheRootNoDots) {
    tree.file("sub/b.txt", "");
    tree.file("sub/B.TXT", "");
    tree.file("sub/a-long-name.txt", "");
    tree.folder("sub/Zed");
    tree.file("top.txt", "");
    // The times are set last because adding an entry to a folder changes that folder's own
    // modification time. Both use even seconds, which the two-second DOS resolution keeps exactly.
    tree.touch("sub", utc(2001, 2, 3, 4, 5, 6));
    tree.touch("", utc(1999, 9, 9, 9, 9, 8));
    const std::vector<SearchResult> sub = findEntries("T:\\SUB\\*.*", attrDirectory);
    // The dots lead, then the order is that of the DOS names: "B.TXT" comes before "BF861~1.TXT"
    // because the full stop sorts below F. The two host names that differ only in case both
    // appear, one of them under an alias.
    EXPECT_EQ(namesOf(sub), (std::vector<std::string>{".", "..", "A-04B2~1.TXT", "B.TXT", "BF861~1.TXT", "ZED"}));
    ASSERT_GE(sub.size(), 2u);
    EXPECT_EQ(sub[0].attr, attrDirectory);
    EXPECT_EQ(sub[0].time, packed(2001, 2, 3, 4, 5, 6)) << "the folder's own time";
    EXPECT_EQ(sub[1].time, packed(1999, 9, 9, 9, 9, 8)) << "the time of the folder above";
    EXPECT_EQ(namesOf(findEntries("T:\\SUB\\*.*", 0)), (std::vector<std::string>{"A-04B2~1.TXT", "B.TXT", "BF861~1.TXT"}));
    // The same search attribute brought the dots in SUB, so their absence here comes from the
    // folder being the drive's root.
    EXPECT_EQ(namesOf(findEntries("T:\\*.*", attrDirectory)), (std::vector<std::string>{"SUB", "TOP.TXT"}));
    EXPECT_EQ(namesOf(findEntries("T:\\SUB\\B*.TXT", attrDirectory)), (std::vector<std::string>{"B.TXT", "BF861~1.TXT"}));
    EXPECT_TRUE(findEntries("T:\\MISSING\\*.*", attrDirectory).empty());
    EXPECT_TRUE(findEntries("Q:\\*.*", attrDirectory).empty());
}

TEST_F(Search, EveryAliasOpensSearchesAndEntersItsOwnHostEntry) {
    // Names that strain the aliasing: pairs that differ only in case, extensions over three
    // characters, UTF-8 text, a control character, and bytes that are not valid UTF-8. Each file
    // holds its own host name, which shows later which file an alias really reached.
    const std::vector<std::string> hostNames = {"Alpha Report.text", "alpha report.text", "ALPHA.TXT", "alpha.txt",
                                                "r\xc3\xa9sum\xc3\xa9.doc", "x\x01y", "\xff\xfe.bin"};
    for (const std::string& name : hostNames) tree.file("docs/" + name, "contents of " + name);
    tree.file("Long Folder Name/inner file.dat", "deep");
    const std::vector<SearchResult> found = findEntries("T:\\DOCS\\*.*", 0);
    ASSERT_EQ(found.size(), hostNames.size());
    std::vector<std::string> contents;
    for (const SearchResult& r : found) {
        // Twelve is the longest DOS name: eight characters, the dot and three more.
        EXPECT_LE(r.name.size(), 12u);
        for (char c : r.name) EXPECT_GE(static_cast<uint8_t>(c), 0x20) << "control character in " << r.name;
        contents.push_back(readWhole("T:\\DOCS\\" + r.name));
        uint8_t attr = 0;
        // Lower-case drive and folder here, upper case in the other calls: lookups must not depend
        // on the case of the path.
        EXPECT_TRUE(queryAttributes("t:\\docs\\" + r.name, attr)) << r.name;
        ASSERT_EQ(findEntries("T:\\DOCS\\" + r.name, 0).size(), 1u) << r.name;
    }
    std::vector<std::string> expected;
    for (const std::string& name : hostNames) expected.push_back("contents of " + name);
    // Aliases sort differently from host names, so both lists are sorted before comparing. As the
    // contents are all different, two aliases that opened the same file would repeat one text and
    // lose another, and the lists would differ.
    std::sort(expected.begin(), expected.end());
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, expected) << "each alias opens a different file, its own";

    const std::vector<SearchResult> top = findEntries("T:\\*.*", attrDirectory);
    // A folder's alias has to work as a path part too, for a listing and for an open, and in lower
    // case.
    ASSERT_NE(named(top, "LO8DE1~1"), nullptr);
    EXPECT_EQ(namesOf(findEntries("T:\\LO8DE1~1\\*.*", attrDirectory)),
              (std::vector<std::string>{".", "..", "INE003~1.DAT"}));
    EXPECT_EQ(readWhole("T:\\lo8de1~1\\ine003~1.dat"), "deep");
}

TEST_F(Search, AliasesAreTheSameWhateverOrderTheTreeWasMadeIn) {
    const std::vector<std::string> names = {"Quarterly figures.xlsx", "quarterly Figures.xlsx", "QUARTE~1.XLS",
                                            "quarterly.notes.txt", "Quarterly"};
    TempTree second;
    for (const std::string& name : names) tree.file(name, name);
    // The second tree gets the same files in reverse, so the host may hand the names back in
    // another order. An alias numbered by order of arrival would then differ between the trees.
    for (auto it = names.rbegin(); it != names.rend(); ++it) second.file(*it, *it);
    env.set("VXDIR_DRIVES", "T=" + tree.path() + ";U=" + second.path());
    const std::vector<SearchResult> first = findEntries("T:\\*.*", 0);
    const std::vector<SearchResult> other = findEntries("U:\\*.*", 0);
    EXPECT_EQ(namesOf(first), namesOf(other));
    // Generated aliases here are two letters, four hex digits and ~1, with the extension cut to
    // three. QUARTE~1.XLS is a real host name that only looks like an alias and keeps its name.
    // "Quarterly" needs an alias because it is nine letters long.
    EXPECT_EQ(namesOf(first), (std::vector<std::string>{"QU1590~1", "QU270C~1.XLS", "QU69F2~1.TXT",
                                                        "QUARTE~1.XLS", "QUE77F~1.XLS"}));
    // Equal name lists are not enough: each alias must also stand for the same host file in both
    // trees.
    for (const SearchResult& r : first) EXPECT_EQ(readWhole("T:\\" + r.name), readWhole("U:\\" + r.name)) << r.name;
}

TEST_F(Search, AttributesComeFromTypeModeAndName) {
    tree.file("plain.txt", "12345");
    tree.file(".hidden", "");
    tree.file("locked.txt", "");
    ASSERT_EQ(chmod(tree.at("locked.txt").c_str(), 0444), 0);
    tree.folder("folder");
    tree.folder(".hiddendir");
    ASSERT_EQ(mkfifo(tree.at("pipe").c_str(), 0644), 0);
    // The link targets are relative, so they resolve inside the tree, wherever the temporary
    // folder lies.
    ASSERT_EQ(symlink("folder", tree.at("dirlink").c_str()), 0);
    ASSERT_EQ(symlink("plain.txt", tree.at("filelink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tree.at("dangling").c_str()), 0);
    const std::vector<SearchResult> all = findEntries("T:\\*.*", allEntries);
    struct Expect {
        const char* name;
        uint8_t attr;
        uint64_t size;
        bool viaLink;
    };
    // Listed in the order the search returns, since the loop compares by index. Links take type
    // and size from their target, so FILELINK has the 5 bytes of plain.txt; one whose target is
    // missing still appears, as an empty file. The FIFO counts as a system entry without the
    // archive bit.
    const Expect expected[] = {
        {"DANGLING", attrArchive, 0, true},
        {"DIRLINK", attrDirectory, 0, true},
        {"FILELINK", attrArchive, 5, true},
        {"FOLDER", attrDirectory, 0, false},
        {"HIB6C2~1", attrHidden | attrArchive, 0, false},
        {"HIE8EF~1", attrHidden | attrDirectory, 0, false},
        {"LOCKED.TXT", attrArchive | attrReadOnly, 0, false},
        {"PIPE", attrSystem, 0, false},
        {"PLAIN.TXT", attrArchive, 5, false},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the size of all.
    ASSERT_EQ(all.size(), std::size(expected));
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, expected[i].name);
        EXPECT_EQ(all[i].attr, expected[i].attr) << all[i].name;
        EXPECT_EQ(all[i].size, expected[i].size) << all[i].name;
        EXPECT_EQ(all[i].viaLink, expected[i].viaLink) << all[i].name;
    }
    // Hidden, system and directory entries need their bit in the search attribute.
    EXPECT_EQ(namesOf(findEntries("T:\\*.*", 0)),
              (std::vector<std::string>{"DANGLING", "FILELINK", "LOCKED.TXT", "PLAIN.TXT"}));
    EXPECT_EQ(namesOf(findEntries("T:\\*.*", attrSystem)),
              (std::vector<std::string>{"DANGLING", "FILELINK", "LOCKED.TXT", "PIPE", "PLAIN.TXT"}));
    // Read-only and archive in the search attribute select nothing: LOCKED.TXT is found with or
    // without them.
    EXPECT_EQ(namesOf(findEntries("T:\\*.*", attrReadOnly | attrArchive)), namesOf(findEntries("T:\\*.*", 0)));
    uint8_t attr = 0;
    ASSERT_TRUE(queryAttributes("T:\\DIRLINK", attr));
    EXPECT_EQ(attr, attrDirectory);
    // The root has no entry in a folder above it, yet the query answers for it as a directory. A
    // wildcard path is refused even though entries match it.
    ASSERT_TRUE(queryAttributes("T:\\", attr));
    EXPECT_EQ(attr, attrDirectory);
    EXPECT_FALSE(queryAttributes("T:\\NOSUCH", attr));
    EXPECT_FALSE(queryAttributes("T:\\*.*", attr));
}

TEST_F(Search, SambaDosAttributesReplaceTheDerivedOnes) {
    tree.file("marked.txt", "");
    tree.file("binary.dat", "");
    tree.file("garbage.txt", "");
    tree.folder("sysdir");
    // Samba's binary form starts with the same text, ended by a zero byte.
    const std::string samba = std::string("0x27\0\3\0\0\0", 9);
    // The hex text holds DOS attribute bits: 0x3 is read-only and hidden, 0x27 adds system and
    // archive, and 0x16 is hidden, system and directory. "none" is no number, so that file keeps
    // its derived attributes. The binary value is built with an explicit length of 9, since a
    // plain C string would end at its first zero byte.
    const std::pair<const char*, std::string> marks[] = {
        {"marked.txt", "0x3"}, {"binary.dat", samba}, {"garbage.txt", "none"}, {"sysdir", "0x16"}};
    for (const auto& [name, value] : marks) {
        if (setxattr(tree.at(name).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0)
            GTEST_SKIP() << "user extended attributes unsupported here: " << std::strerror(errno);
    }
    const std::vector<SearchResult> all = findEntries("T:\\*.*", allEntries);
    ASSERT_EQ(namesOf(all), (std::vector<std::string>{"BINARY.DAT", "GARBAGE.TXT", "MARKED.TXT", "SYSDIR"}));
    EXPECT_EQ(all[0].attr, attrArchive | attrSystem | attrHidden | attrReadOnly);
    EXPECT_EQ(all[1].attr, attrArchive);
    EXPECT_EQ(all[2].attr, attrHidden | attrReadOnly);
    EXPECT_EQ(all[3].attr, attrDirectory | attrHidden | attrSystem);
    // An entry needs every one of its hidden, system and directory bits in the search attribute.
    // SYSDIR has all three, so asking for directories alone doesn't bring it.
    EXPECT_EQ(namesOf(findEntries("T:\\*.*", attrDirectory)), (std::vector<std::string>{"GARBAGE.TXT"}));
    EXPECT_EQ(readWhole("T:\\BINARY.DAT"), "") << "a file marked system is still opened";
}

TEST_F(Search, DosAttribValuesParseAsHexText) {
    // The prefix is optional and may be in either case, a zero byte ends the text, and at least
    // one hex digit is required. A number too long for 64 bits still parses and yields its low
    // byte, 9Ah in the last row.
    struct Case {
        std::string value;
        bool parsed;
        uint8_t bits;
    };
    const Case cases[] = {
        {"0x22", true, 0x22}, {"0X1", true, 0x01}, {"20", true, 0x20}, {std::string("0x2\0junk", 8), true, 0x02},
        {"0x", false, 0},    {"", false, 0},      {"zz", false, 0},    {"0x12345678123456789A", true, 0x9A},
    };
    for (const Case& c : cases) {
        // A filler no row expects, so a parser that reports success without storing a value is
        // caught. After a refusal the value is not checked.
        uint8_t bits = 0xEE;
        EXPECT_EQ(parseDosAttrib(c.value.data(), c.value.size(), bits), c.parsed) << c.value;
        if (c.parsed) {
            EXPECT_EQ(bits, c.bits) << c.value;
        }
    }
}

TEST_F(Search, TimesPackInLocalTimeClampedToTheDosRange) {
    struct Case {
        const char* tz;
        time_t host;
        uint32_t dos;
    };
    // In a POSIX TZ the sign runs westward: XYZ-2 is two hours ahead of UTC, so 13:45 becomes
    // 15:45. Clamping follows the conversion: under XYZ+5, 03:00 UTC on 1 January 1980 is 22:00 on
    // 31 December 1979 and is raised to the first DOS time. The upper end is 2107, because the
    // seven-bit year holds at most 1980 + 127.
    const Case cases[] = {
        {"UTC", utc(1995, 3, 7, 13, 45, 0), packed(1995, 3, 7, 13, 45, 0)},
        {"XYZ-2", utc(1995, 3, 7, 13, 45, 0), packed(1995, 3, 7, 15, 45, 0)},  // the same time in a new zone
        {"UTC", utc(2000, 2, 29, 23, 59, 59), packed(2000, 2, 29, 23, 59, 58)},
        {"UTC", utc(1980, 1, 1, 0, 0, 0), packed(1980, 1, 1, 0, 0, 0)},
        {"UTC", utc(1979, 12, 31, 23, 59, 59), packed(1980, 1, 1, 0, 0, 0)},
        {"UTC", 0, packed(1980, 1, 1, 0, 0, 0)},
        {"UTC", -1000000000, packed(1980, 1, 1, 0, 0, 0)},
        {"UTC", utc(2107, 12, 31, 23, 59, 59), packed(2107, 12, 31, 23, 59, 58)},
        {"UTC", utc(2108, 1, 1, 0, 0, 0), packed(2107, 12, 31, 23, 59, 58)},
        {"UTC", static_cast<time_t>(1) << 60, packed(2107, 12, 31, 23, 59, 58)},
        {"XYZ-2", utc(1995, 3, 7, 13, 45, 0), packed(1995, 3, 7, 15, 45, 0)},
        {"XYZ+5", utc(1980, 1, 1, 3, 0, 0), packed(1980, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Rows switch between zones within one process, so a conversion that kept the first zone
        // it saw would fail from the second row on.
        env.set("TZ", c.tz);
        EXPECT_EQ(packDosTime(c.host), c.dos) << c.tz << " " << c.host;
    }
    env.set("TZ", "XYZ-2");
    tree.file("old.txt", "", utc(1970, 6, 1, 0, 0, 0));
    tree.file("now.txt", "", utc(2024, 5, 17, 8, 30, 12));
    const std::vector<SearchResult> found = findEntries("T:\\*.*", 0);
    ASSERT_EQ(found.size(), 2u);
    // NOW.TXT sorts before OLD.TXT, hence index 0. An outsideYear of 0 marks a date that DOS can
    // hold.
    EXPECT_EQ(found[0].time, packed(2024, 5, 17, 10, 30, 12)) << "the file's time in TZ=XYZ-2";
    EXPECT_EQ(found[0].outsideYear, 0);
    // A file of 1970 keeps its day and its year apart, for the listing to show it truly.
    EXPECT_EQ(found[1].time, packed(1980, 6, 1, 2, 0, 0));
    // Unlike packDosTime alone, which clamps to 1 January, the search keeps month, day and local
    // time and replaces just the year: midnight UTC on 1 June 1970 becomes 02:00 on 1 June 1980,
    // with 1970 handed over here.
    EXPECT_EQ(found[1].outsideYear, 1970);
}

TEST_F(Search, SizesAreWholeSixtyFourBitSizes) {
    tree.file("big.img", "");
    // Beyond what 32 bits hold: a size cut to 32 bits would read as 1 GiB. Extending the file with
    // truncate writes no data, so file systems with sparse files need hardly any space for it.
    constexpr off_t fiveGiB = static_cast<off_t>(5) << 30;
    ASSERT_EQ(truncate(tree.at("big.img").c_str(), fiveGiB), 0);
    const std::vector<SearchResult> found = findEntries("T:\\BIG.IMG", 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, static_cast<uint64_t>(fiveGiB));
    int error = 0;
    auto file = openAnalysisFile("T:\\BIG.IMG", openReadCompatible, error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), static_cast<uint64_t>(fiveGiB));
    // Two bytes before the end, so a request for four returns two. The zeros come from the
    // unwritten part of the file, and the 9s put in the buffer first show that they were really
    // read. A short read at the end must not count as an I/O error.
    file->seek(static_cast<uint64_t>(fiveGiB) - 2);
    uint8_t tail[4] = {9, 9, 9, 9};
    EXPECT_EQ(file->read(tail, sizeof tail), 2u);
    EXPECT_EQ(tail[0], 0);
    EXPECT_FALSE(file->ioErrorPending);
}

// The host file reads through blocks of its own; every seek and read must
// give what a plain file in memory gives: inside a block, across blocks,
// backwards, over the end and past it, and along a long forward walk.
TEST_F(Search, HostFileReadsAsTheBytesInMemory) {
    std::vector<uint8_t> bytes(300000);
    uint32_t x = 1995;
    // A fixed seed gives the same bytes on every run, and varied ones, so data taken from a wrong
    // offset doesn't match. The byte comes from bits 16 to 23 because the low bits of such a
    // generator repeat after few steps. The unsigned arithmetic wraps by design.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    tree.file("walk.bin", bytes);
    struct Step {
        uint64_t seek;  // ~0: read on from where the last read ended
        size_t count;
    };
    constexpr uint64_t on = ~uint64_t{0};
    // The order matters, since an "on" step starts where the one before it stopped: after {12,
    // 256} the read begins at 268. {4090, 20} crosses offset 4096 and {65530, 4112} crosses 65536.
    // {299990, 64} gets only 10 bytes and the following step none. Later steps start at the end
    // and past it, go back, and ask for nothing.
    const std::vector<Step> steps = {
        {0, 256},      {12, 256},     {on, 4112},    {4090, 20},    {on, 1},      {100, 8},
        {65530, 4112}, {on, 4112},    {299990, 64},  {on, 16},      {300000, 4},  {400000, 4},
        {8, 4},        {on, 70000},   {on, 256},     {250000, 1},   {0, 0},       {299999, 256},
    };
    int error = 0;
    auto host = openAnalysisFile("T:\\WALK.BIN", openReadCompatible, error);
    ASSERT_NE(host, nullptr);
    auto memory = memoryAnalysisFile(bytes);
    auto check = [&](uint64_t seek, size_t count, const std::string& where) {
        if (seek != on) {
            host->seek(seek);
            memory->seek(seek);
        }
        // One spare byte behind the requested count. Whole buffers are compared, so a write beyond
        // the count, or into the part a short read leaves alone, breaks the AAh pattern.
        std::vector<uint8_t> fromHost(count + 1, 0xAA), fromMemory(count + 1, 0xAA);
        ASSERT_EQ(host->read(fromHost.data(), count), memory->read(fromMemory.data(), count)) << where;
        ASSERT_EQ(fromHost, fromMemory) << where;
    };
    for (size_t i = 0; i < steps.size(); ++i) check(steps[i].seek, steps[i].count, "step " + std::to_string(i));
    // A walk of small headers from the start to the end, as an archive's member list is walked.
    for (uint64_t at = 30; at < bytes.size(); at += 37 + at % 50) check(at, 46, "walk at " + std::to_string(at));
    EXPECT_FALSE(host->ioErrorPending);
}

// Opens one after another in a folder take the folder found for the last
// open; another folder used in between, or a fresh start of the layer, must
// send the next open through the path again.
TEST_F(Search, OpensInTurnFollowTheFolderInUse) {
    tree.file("one/a.txt", "A1");
    tree.file("one/b.txt", "B1");
    tree.file("two/a.txt", "A2");
    EXPECT_EQ(readWhole("T:\\ONE\\A.TXT"), "A1");
    EXPECT_EQ(readWhole("T:\\ONE\\b.txt"), "B1");
    EXPECT_EQ(readWhole("t:\\one\\.\\b.txt"), "B1") << "a folder part that is no folder's key text";
    EXPECT_EQ(readWhole("T:\\ONE\\..\\TWO\\A.TXT"), "A2");
    // Moves the folder in use to TWO, so the next open must find its way back to ONE and not take
    // A.TXT from TWO, which would read "A2".
    findEntries("T:\\TWO\\*.*", 0);
    EXPECT_EQ(readWhole("T:\\ONE\\A.TXT"), "A1");
    EXPECT_EQ(readWhole("T:\\ONE\\C.TXT"), "<error 2>");
    tree.file("one/c.txt", "C1");
    // The failed open above happened before c.txt was made, so whatever is remembered about the
    // folder may predate the file; the reset drops it.
    resetHostState();
    EXPECT_EQ(readWhole("T:\\ONE\\C.TXT"), "C1") << "a fresh start reads the folder again";
    // The path ends in the folder itself, which exists but is no file: access denied, not file not
    // found.
    EXPECT_EQ(readWhole("T:\\ONE\\."), "<error 5>");
}

TEST_F(Search, OnlyRegularFilesAreOpenedAndAFifoNeverBlocks) {
    tree.file("data.bin", "ABC");
    tree.folder("dir");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(tree.at("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("pipe", tree.at("pipelink").c_str()), 0);
    // Once without a search before, once with the search's knowledge.
    for (bool searched : {false, true}) {
        resetHostState();
        if (searched) findEntries("T:\\*.*", allEntries);
        int error = 0;
        EXPECT_EQ(openAnalysisFile("T:\\PIPE", openReadCompatible, error), nullptr);
        EXPECT_EQ(error, dosErrorAccessDenied);
        EXPECT_EQ(openAnalysisFile("T:\\PIPELINK", openReadDenyNone, error), nullptr);
        EXPECT_EQ(error, dosErrorAccessDenied);
        EXPECT_EQ(openAnalysisFile("T:\\DIR", openReadCompatible, error), nullptr);
        EXPECT_EQ(error, dosErrorAccessDenied);
        // A missing name in an existing folder and a missing folder give different DOS errors, and
        // both must hold with and without a search beforehand.
        EXPECT_EQ(openAnalysisFile("T:\\NONE.TXT", openReadCompatible, error), nullptr);
        EXPECT_EQ(error, dosErrorFileNotFound);
        EXPECT_EQ(openAnalysisFile("T:\\NODIR\\NONE.TXT", openReadCompatible, error), nullptr);
        EXPECT_EQ(error, dosErrorPathNotFound);
        EXPECT_EQ(readWhole("T:\\DATA.BIN"), "ABC");
    }
    std::string bytes;
    EXPECT_FALSE(readColourFileBytes(tree.at("pipe"), bytes));
    EXPECT_FALSE(readColourFileBytes(tree.at("dir"), bytes));
    // The third argument limits the read: two of the file's three bytes arrive, and that still
    // counts as success.
    ASSERT_TRUE(readColourFileBytes(tree.at("data.bin"), bytes, 2));
    EXPECT_EQ(bytes, "AB");
}

TEST_F(Search, TheColourFileIsReadOnlyWhenItIsARegularFileWithData) {
    tree.file("colours.bin", "ABC");
    ASSERT_EQ(mkfifo(tree.at("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("colours.bin", tree.at("link").c_str()), 0);
    ASSERT_EQ(symlink("/proc/kmsg", tree.at("kmsg").c_str()), 0);
    // Files of proc are regular files whose reading takes the kernel's
    // messages from their reader; devices and FIFOs are never opened.
    const std::string refusedNames[] = {"/proc/kmsg", "/proc/self/status", tree.at("kmsg"), "/dev/null",
                                        tree.at("pipe"), tree.path()};
    for (const std::string& name : refusedNames) {
        std::string bytes;
        // Starts as the opposite of the expected answer, so the call itself has to set it. The
        // check of the missing file below starts from true for the same reason.
        bool refused = false;
        EXPECT_FALSE(readColourFileBytes(name, bytes, 693, &refused)) << name;
        EXPECT_TRUE(refused) << name;
    }
    std::string bytes;
    bool refused = true;
    EXPECT_FALSE(readColourFileBytes(tree.at("missing"), bytes, 693, &refused));
    EXPECT_FALSE(refused);  // nothing to refuse: the defaults stay, as without DIRCOLOR
    ASSERT_TRUE(readColourFileBytes(tree.at("link"), bytes, 693, &refused));
    EXPECT_EQ(bytes, "ABC");
}

TEST_F(Search, ALinkIsOpenedOnlyAsTheRegularFileItNamed) {
    tree.file("data.bin", "ABC");
    ASSERT_EQ(symlink("data.bin", tree.at("good.bin").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", tree.at("dev.bin").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/status", tree.at("proc.bin").c_str()), 0);
    // openRegularEntry looks names up relative to this descriptor, so it must stay open until the
    // last call.
    const int folder = open(tree.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    struct stat st{};
    const int good = openRegularEntry(folder, "good.bin", false, st);
    ASSERT_GE(good, 0);
    EXPECT_EQ(st.st_size, 3);
    close(good);
    // A name the folder read gave as a file is not followed once it has become a link.
    errno = 0;
    // With true, the name itself may not be a link, hence ELOOP although the target is a fine
    // regular file. With false, links are followed and the target is judged: a device or a file of
    // proc gives EACCES.
    EXPECT_EQ(openRegularEntry(folder, "good.bin", true, st), -1);
    EXPECT_EQ(errno, ELOOP);
    for (const char* name : {"dev.bin", "proc.bin"}) {
        EXPECT_EQ(openRegularEntry(folder, name, false, st), -1) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
    close(folder);
}

TEST_F(Search, UnreadableFolderYieldsNothing) {
    tree.file("closed/inside.txt", "");
    // The child may run as another user, who needs read and search permission on the tree's root
    // to list it at all.
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    // Search permission without read: the folder can be entered but not listed.
    ASSERT_EQ(chmod(tree.at("closed").c_str(), 0111), 0);
    // As an ordinary user, since root reads every folder.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 2 means the switch failed, 1 a wrong search result and 0 success.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        // Drops whatever the child inherited through fork, so that folders are opened with its
        // present rights.
        resetHostState();
        const bool closedEmpty = findEntries("T:\\CLOSED\\*.*", allEntries).empty();
        const bool parentListed = findEntries("T:\\*.*", attrDirectory).size() == 1;
        // _exit runs no destructors or exit handlers, so the child neither cleans up what the
        // parent still uses nor reports test results of its own. The status is its only way to
        // answer.
        _exit(closedEmpty && parentListed ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The block device that holds the tree, for a label link to it; empty when
// /dev shows none.
std::string deviceOf(const std::string& path) {
    struct stat folder{};
    if (stat(path.c_str(), &folder) != 0) return {};
    DIR* dev = opendir("/dev");
    if (!dev) return {};
    std::string found;
    while (dirent* d = readdir(dev)) {
        const std::string candidate = std::string("/dev/") + d->d_name;
        struct stat st{};
        // st_rdev is the number of the device a node stands for, st_dev that of the device a file
        // lies on; equality means this node holds the folder. stat follows links, so a link in
        // /dev can be the match.
        if (stat(candidate.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == folder.st_dev) {
            found = candidate;
            break;
        }
    }
    closedir(dev);
    return found;
}

TEST_F(Search, TheLabelOfTheFileSystemIsTheRootsVolumeEntry) {
    const std::string device = deviceOf(tree.path());
    if (device.empty()) GTEST_SKIP() << "no block device node holds " << tree.path();
    TempTree links;
    // A link to some other device, whose name must not be taken for the label.
    ASSERT_EQ(symlink("/dev/null", links.at("OTHER").c_str()), 0);
    ASSERT_EQ(symlink(device.c_str(), links.at("MYVOLUME123").c_str()), 0);
    tree.folder("sub");
    const std::string savedFolder = labelLinkFolder;
    // This setting is shared by the whole program, so the old value is saved above and put back
    // before the results are checked: a failing ASSERT leaves the test at once.
    labelLinkFolder = links.path();
    const std::vector<SearchResult> label = findEntries("T:\\*.*", attrVolume);
    const std::vector<SearchResult> inSub = findEntries("T:\\SUB\\*.*", attrVolume);
    const std::vector<SearchResult> mixed = findEntries("T:\\*.*", attrVolume | attrDirectory);
    ASSERT_EQ(unlink(links.at("MYVOLUME123").c_str()), 0);
    // The link's name holds a backslash followed by x20, an escaped blank that the search must
    // decode. The earlier link is removed first, so that just one name leads to the device.
    ASSERT_EQ(symlink(device.c_str(), links.at("MY\\x20DISK").c_str()), 0);
    const std::vector<SearchResult> escaped = findEntries("T:\\*.*", attrVolume);
    labelLinkFolder = savedFolder;
    ASSERT_EQ(label.size(), 1u);
    // A label of more than eight characters is split like a file name: eight, a dot and the
    // remaining three. "MY DISK" fits in eight and gets no dot.
    EXPECT_EQ(label[0].name, "MYVOLUME.123");
    EXPECT_EQ(label[0].attr, attrVolume);
    EXPECT_TRUE(inSub.empty());
    EXPECT_EQ(namesOf(mixed), (std::vector<std::string>{"MYVOLUME.123", "SUB"}));
    ASSERT_EQ(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].name, "MY DISK");
}

}  // namespace

namespace {

class FolderCache : public PlatformTest {};

// A search under way keeps its folder open while other lookups push the
// folder out of the cache of folders in use.
TEST_F(FolderCache, AFolderInUseStaysOpenWhenOthersTakeItsPlace) {
    tree.file("A/ONE.TXT", "1");
    for (int i = 0; i < 40; ++i) tree.file("F" + std::to_string(i) + "/X.TXT", "x");
    // Made before the other lookups and used after them: count and fill have to work on the folder
    // this object holds, not on one fetched again from the cache.
    FolderSearch search("T:\\A\\*.*", attrArchive);
    // The check for results makes sure that each of the forty folders was really read and so
    // competed for a place in the cache.
    for (int i = 0; i < 40; ++i) ASSERT_FALSE(findEntries("T:\\F" + std::to_string(i) + "\\*.*", 0).empty());
    ASSERT_EQ(search.count(), 1u);
    const FolderSearch::Found found = search.fill(0, false);
    EXPECT_TRUE(found.listed);
    EXPECT_EQ(found.info.name, "ONE.TXT");
    EXPECT_EQ(found.info.size, 1u);
}

}  // namespace
