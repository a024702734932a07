// Files that change while they are listed: another user may swap a listed
// file for a link to a device between the folder read and the open. Opening
// a device can arm a watchdog or rewind a tape, so none is ever opened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "support/run_program.h"

namespace {

// The opens in an strace -y log whose descriptor names something that is
// not a regular file of the tree: a device or the FIFO. Opens as a path
// only (O_PATH) reach no driver and are left out.
std::vector<std::string> foreignOpens(const std::string& log, const std::string& fifo) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    // A call that another thread interrupted is logged in two lines, its
    // arguments in the first and its result in the second: joined by pid.
    std::map<std::string, std::string> unfinished;
    for (std::string line; std::getline(lines, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (line.find("<unfinished ...>") != std::string::npos) {
            unfinished[pid] = line;
            continue;
        }
        if (line.find("resumed>") != std::string::npos) line = unfinished[pid] + line;
        if (line.find("open") == std::string::npos || line.find("O_PATH") != std::string::npos) continue;
        if (line.find("</dev/") != std::string::npos || line.find("<" + fifo + ">") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

}  // namespace

TEST(Races, AFileSwappedForALinkToADeviceIsNeverOpened) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    constexpr int files = 400;
    const std::string gif = "GIF89a\x10\x00\x10\x00\x80\x00\x00";
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "keep/f%04d.gif", i);
        tree.file(name, gif);
    }
    const std::string fifo = tree.at("keep/fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The files stand in the listed folder as hard links of the kept ones;
    // the swapper puts links to /dev/null or the FIFO in their place and back.
    const std::string listed = tree.at("list");
    ASSERT_EQ(mkdir(listed.c_str(), 0755), 0);
    auto nameOf = [&](const char* folder, int i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/f%04d.gif", folder, i);
        return tree.at(name);
    };
    for (int i = 0; i < files; ++i) ASSERT_EQ(link(nameOf("keep", i).c_str(), nameOf("list", i).c_str()), 0);
    std::atomic<bool> stop = false;
    std::atomic<long> swaps = 0;
    std::thread swapper([&] {
        const std::string spare = tree.at("spare");
        for (int i = 0; !stop; i = (i + 1) % files) {
            unlink(spare.c_str());
            if (symlink(i % 2 ? "/dev/null" : fifo.c_str(), spare.c_str()) == 0) rename(spare.c_str(), nameOf("list", i).c_str());
            unlink(spare.c_str());
            if (link(nameOf("keep", i).c_str(), spare.c_str()) == 0) rename(spare.c_str(), nameOf("list", i).c_str());
            ++swaps;
        }
    });
    TempTree scratch;
    std::vector<std::string> opened;
    size_t analysed = 0;
    for (int run = 0; run < 20; ++run) {
        const std::string trace = scratch.at("trace" + std::to_string(run));
        const std::string command =
            vxdirShellCommand(listed, {{"ASAN_OPTIONS", "detect_leaks=0"}},
                              "strace -f -qq -y -e trace=open,openat -o " + shellQuoted(trace)) + " /A";
        const std::string out = commandOutput(command);
        for (size_t at = out.find(" GIF "); at != std::string::npos; at = out.find(" GIF ", at + 1)) ++analysed;
        const std::string log = commandOutput("cat " + shellQuoted(trace));
        if (log.find("PTRACE") != std::string::npos || log.empty()) {
            stop = true;
            swapper.join();
            GTEST_SKIP() << "strace cannot trace here";
        }
        for (const std::string& line : foreignOpens(log, fifo)) opened.push_back(line);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), files);
    EXPECT_GT(analysed, 0u);  // the files that stood still were analysed
    EXPECT_TRUE(opened.empty()) << opened.size() << " opens, the first: " << opened.front();
}
