// Which files a listing opens and how it asks for their attributes, seen
// through strace: files no analyser reads, empty files and the files of a
// pseudo file system stay closed, and a file that is opened is not looked up
// by name as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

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
    EXPECT_EQ(plain.opened.count("NOTES.BIN"), 0u);  // no analyser reads .BIN files
    EXPECT_EQ(plain.lookedUp.count("PIC.GIF"), 0u);  // the open file gave its size, time and attributes
    EXPECT_EQ(plain.lookedUp.count("NOTES.BIN"), 1u);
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
