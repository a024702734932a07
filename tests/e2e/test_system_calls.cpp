// Which files a listing opens and how it asks for their attributes, seen
// through strace: files no analyser reads, empty files and the files of a
// pseudo file system stay closed, and a file that is opened is not looked up
// by name as well, and analysed files are closed a run at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/counted_work.h"
#include "support/run_program.h"

namespace {

struct Traced {
    std::set<std::string> opened;    // entries opened for reading
    std::set<std::string> lookedUp;  // entries stat-ed or asked for attributes by name
    std::string out;
};

// The quoted name of a traced call, without its folder.
std::string quotedName(const std::string& line) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return {};
    const std::string path = line.substr(open + 1, close - open - 1);
    return path.substr(path.rfind('/') + 1);
}

// Lists a folder under strace, whose log goes to a file outside the folder.
Traced traceListing(const std::string& folder, const std::string& args, const std::string& log) {
    const std::string command = "cd '" + folder + "' && env TZ=UTC LC_ALL=C VXDIR_DRIVES='T=" + folder +
                                "' strace -f -qq -e trace=openat,newfstatat,getxattr,lgetxattr -o '" + log +
                                "' " VXDIR_BINARY " " + args;
    Traced traced;
    traced.out = commandOutput(command);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::string name = quotedName(line);
        if (name.empty()) continue;
        // The analysis opens an entry relative to its folder, read-only and
        // without becoming the terminal's owner.
        if (line.find("openat(") != std::string::npos && line.find("AT_FDCWD") == std::string::npos &&
            line.find("O_NOCTTY") != std::string::npos)
            traced.opened.insert(name);
        else if (line.find("stat") != std::string::npos || line.find("getxattr(") != std::string::npos)
            traced.lookedUp.insert(name);
    }
    std::remove(log.c_str());
    return traced;
}

}  // namespace

TEST(SystemCalls, OnlyFilesThatAnAnalyserReadsAreOpenedAndNeverLookedUpByName) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    tree.file("list/PIC.GIF", std::string("GIF89a\x10\x00\x10\x00\xf7\x00\x00", 13));
    tree.file("list/EMPTY.TXT", "");
    tree.file("list/NOTES.BIN", "xyz");
    tree.folder("list/SUB");
    const std::string folder = tree.at("list");

    Traced plain = traceListing(folder, "", tree.at("trace.log"));
    EXPECT_NE(plain.out.find("PIC      GIF"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.opened.count("PIC.GIF"), 1u);
    // No row names .BIN: on a POSIX host its first bytes are tried against the strong signatures.
    EXPECT_EQ(plain.opened.count("NOTES.BIN"), 1u);
    EXPECT_EQ(plain.lookedUp.count("PIC.GIF"), 0u);  // the open file gave its size, time and attributes
    EXPECT_EQ(plain.lookedUp.count("NOTES.BIN"), 0u);
    EXPECT_EQ(plain.opened.count("SUB"), 0u);

    Traced extra = traceListing(folder, "/XX", tree.at("trace.log"));
    EXPECT_EQ(extra.opened.count("NOTES.BIN"), 1u);  // the extra tests read every file
}

TEST(SystemCalls, NothingOnAPseudoFileSystemIsOpened) {
    REQUIRE_TOOLS("strace");
    TempTree logs;
    Traced traced = traceListing("/proc/sys/kernel", "/XX /XT", logs.at("trace.log"));
    EXPECT_NE(traced.out.find("HOSTNAME...not opened\n"), std::string::npos) << traced.out;
    EXPECT_TRUE(traced.opened.empty()) << *traced.opened.begin();
}

namespace {

// What strace shows of the descriptors of analysed files: when each was
// opened and closed (by close or as part of a close_range run), in the order
// of the log, and how many calls closed them.
struct Closing {
    size_t opened = 0;
    size_t closeCalls = 0;     // calls that closed at least one analysed file
    size_t leftOpen = 0;       // analysed files never closed
    size_t openAcrossFolders = 0;  // analysed files of a folder still open when the next folder's are opened
};

Closing traceClosing(const std::string& folder, const std::string& args, const std::string& log,
                     const std::string& threads) {
    const std::string command = "cd '" + folder + "' && env TZ=UTC LC_ALL=C VXDIR_THREADS=" + threads +
                                " VXDIR_DRIVES='T=" + folder + "' strace -qq -f -e trace=openat,close,close_range -o '" +
                                log + "' " VXDIR_BINARY " " + args + " > /dev/null";
    commandOutput(command);
    std::ifstream in(log);
    Closing c;
    std::map<int, std::string> open;  // descriptor -> the folder of its file
    std::string lastFolder;
    const auto closeRange = [&](int first, int last) {
        bool any = false;
        for (auto it = open.lower_bound(first); it != open.end() && it->first <= last;) {
            it = open.erase(it);
            any = true;
        }
        if (any) ++c.closeCalls;
    };
    std::map<std::string, std::string> unfinished;  // a thread's call that strace showed in two parts
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (const size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = line.substr(0, cut);
            continue;
        }
        if (const size_t resumed = line.find(" resumed>"); resumed != std::string::npos)
            line = unfinished[pid] + line.substr(resumed + 9);
        const size_t result = line.rfind("= ");
        if (result == std::string::npos) continue;
        const int value = std::atoi(line.c_str() + result + 2);
        if (line.find("openat(") != std::string::npos && line.find("O_NOCTTY") != std::string::npos && value >= 0) {
            const std::string name = quotedName(line);
            const std::string fileFolder = name.substr(0, 1);  // files are named after their folder's letter
            if (fileFolder != lastFolder) {
                for (const auto& [fd, owner] : open)
                    if (owner != fileFolder) ++c.openAcrossFolders;
                lastFolder = fileFolder;
            }
            open[value] = fileFolder;
            ++c.opened;
        } else if (const size_t at = line.find("close_range("); at != std::string::npos) {
            int first = 0, last = 0;
            if (std::sscanf(line.c_str() + at, "close_range(%d, %d", &first, &last) == 2) closeRange(first, last);
        } else if (const size_t at2 = line.find("close("); at2 != std::string::npos) {
            const int fd = std::atoi(line.c_str() + at2 + 6);
            closeRange(fd, fd);
        }
    }
    c.leftOpen = open.size();
    std::remove(log.c_str());
    return c;
}

}  // namespace

TEST(SystemCalls, AnalysedFilesAreClosedARunAtATimeAndAllBeforeTheNextFolder) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    const std::string gif("GIF89a\x10\x00\x10\x00\xf7\x00\x00", 13);
    constexpr int filesPerFolder = 120;
    for (int i = 0; i < filesPerFolder; ++i) {
        tree.file("list/A" + std::to_string(i) + ".GIF", gif);
        tree.file("list/SUB/B" + std::to_string(i) + ".GIF", gif);
    }
    for (const char* threads : {"1", "8"}) {
        const Closing c = traceClosing(tree.at("list"), "/S", tree.at("trace.log"), threads);
        SCOPED_TRACE(std::string("threads ") + threads);
        EXPECT_EQ(c.opened, 2u * filesPerFolder);
        EXPECT_EQ(c.leftOpen, 0u);
        EXPECT_EQ(c.openAcrossFolders, 0u);
        // One call for many files, not one for each.
        EXPECT_LE(c.closeCalls, c.opened / 4);
    }
}

namespace {

// The system calls of a run under strace -c -f, threads included, but for
// the waits of threads on one another (futex, sched_yield), whose number
// depends on how busy the machine is, not on the walk.
size_t callsOfRun(const std::string& folder, const std::string& args, const std::string& threads,
                  const std::string& log, const std::string& locale = "LC_ALL=C") {
    commandOutput("cd '" + folder + "' && env -u LANG -u LC_ALL " + locale + " TZ=UTC VXDIR_THREADS=" + threads +
                  " VXDIR_DRIVES='T=" + folder +
                  "' strace -f -c -o '" + log + "' " VXDIR_BINARY " " + args + " > /dev/null");
    std::ifstream in(log);
    size_t total = 0;
    for (std::string line; std::getline(in, line);) {
        // "% time seconds usecs/call calls [errors] syscall"
        char name[64] = {};
        size_t calls = 0;
        const size_t end = line.find_last_of(' ');
        if (end == std::string::npos || std::sscanf(line.c_str(), "%*f %*f %*u %zu", &calls) != 1) continue;
        std::snprintf(name, sizeof name, "%s", line.c_str() + end + 1);
        const std::string_view syscall = name;
        if (syscall == "total" || syscall == "futex" || syscall == "sched_yield") continue;
        total += calls;
    }
    std::remove(log.c_str());
    return total;
}

}  // namespace

// A walk of many small folders costs about the calls of ls -lR per folder
// (ten): the folder's open, its status and the reads of its listing, the
// entry's status and attributes in the folder above, and its close; the file
// system is asked of once, not per folder, for its type and free space.
TEST(SystemCalls, AWalkOfEmptyFoldersCostsSevenCallsPerFolder) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    // Two walks, one of twice the folders: the difference is the cost of the
    // added folders alone, without the start-up and the threads' own calls.
    constexpr size_t folders = 200;
    for (size_t i = 0; i < 2 * folders; ++i) tree.folder((i < folders ? "small/D" : "large/D") + std::to_string(i));
    for (size_t i = 0; i < folders; ++i) tree.folder("large/E" + std::to_string(i));
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        const size_t small = callsOfRun(tree.at("small"), "/S", threads, tree.at("calls.log"));
        const size_t large = callsOfRun(tree.at("large"), "/S", threads, tree.at("calls.log"));
        ASSERT_GT(large, small);
        // Seven per folder, and the write of its lines: within 7.5 calls per folder in all.
        EXPECT_LE(large - small, folders * 15 / 2) << large << " against " << small;
    }
}

namespace {

// The host files a listing opens by path (libraries, conversion modules,
// locale data), from an strace log of its openat calls.
std::vector<std::string> pathsOpened(const std::string& folder, const std::string& log) {
    const std::string command = "cd '" + folder + "' && env TZ=UTC LC_ALL=C VXDIR_DRIVES='T=" + folder +
                                "' strace -f -qq -e trace=openat -o '" + log + "' " VXDIR_BINARY " > /dev/null";
    commandOutput(command);
    std::vector<std::string> paths;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.find("AT_FDCWD, \"");
        if (open == std::string::npos) continue;
        const size_t from = open + 11;
        paths.push_back(line.substr(from, line.find('"', from) - from));
    }
    std::remove(log.c_str());
    return paths;
}

size_t conversionFilesOpened(const std::vector<std::string>& paths) {
    size_t count = 0;
    for (const std::string& path : paths)
        if (path.find("/gconv/") != std::string::npos || path.find("/locale/") != std::string::npos) ++count;
    return count;
}

}  // namespace

// The code page's characters come from the host's iconv and its case table
// from the C.UTF-8 locale: loading them costs some twenty calls and a few
// hundred KiB, which a listing of ASCII names never needs.
TEST(SystemCalls, OnlyANameOutsideAsciiLoadsTheCodePageConversion) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    tree.file("ascii/PIC.GIF", std::string("GIF89a\x10\x00\x10\x00\xf7\x00\x00", 13));
    tree.file("ascii/notes.txt", "plain words\n");
    tree.file("accented/caf\xc3\xa9.txt", "plain words\n");

    const std::vector<std::string> ascii = pathsOpened(tree.at("ascii"), tree.at("open.log"));
    ASSERT_FALSE(ascii.empty());  // the libraries at least
    EXPECT_EQ(conversionFilesOpened(ascii), 0u);
    EXPECT_GT(conversionFilesOpened(pathsOpened(tree.at("accented"), tree.at("open.log"))), 0u);
}

// Starting costs about what ls -l's start costs (some seventy calls): the
// unpacking libraries are linked in, not loaded and bound at each start, and
// of the user's locale only the categories that the listing reads are loaded
// (all of them read a dozen files).
TEST(SystemCalls, AnEmptyFolderListsInFewCallsUnderAnyLocale) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    tree.folder("empty");
    for (const std::string& path : pathsOpened(tree.at("empty"), tree.at("open.log")))
        for (const char* library : {"libz.", "liblzma.", "libbrotli"})
            EXPECT_EQ(path.find(library), std::string::npos) << path;

    if (sanitizedBuild()) GTEST_SKIP() << "a sanitizer's runtime makes calls of its own";
    // 69 and 93 calls here, with some room for a host's disk labels: the
    // shared libraries and the whole locale made 106 and 178.
    const struct {
        const char* locale;
        size_t most;
    } cases[] = {{"LC_ALL=C", 80}, {"LANG=C.UTF-8", 105}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_LE(callsOfRun(tree.at("empty"), "", "1", tree.at("calls.log"), c.locale), c.most);
    }
}
