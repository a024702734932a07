// Names and patterns as a Linux user types them: patterns that match the
// host names as well as the DOS names, aliases that stay when other files
// come and go, descript.ion lines that name files by their host names, and
// names from the shell that cost what they name, counted through strace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "support/counted_work.h"
#include "support/run_program.h"

namespace {

std::vector<std::string> sortedLines(const std::string& out) {
    std::vector<std::string> lines = outputLines(out);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The calls of a traced run by name ("newfstatat", "getdents64"), from strace -c.
std::map<std::string, long> callCounts(const std::string& cwd, const std::vector<std::string>& args,
                                       const std::string& log) {
    std::string command = vxdirShellCommand(cwd, {}, "strace -f -c -o " + shellQuoted(log));
    for (const std::string& arg : args) command += " " + shellQuoted(arg);
    commandOutput(command + " > /dev/null");
    std::map<std::string, long> counts;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // "% time seconds usecs/call calls [errors] syscall"
        std::vector<std::string> words;
        for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
            const size_t end = line.find(' ', at);
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        if (words.size() >= 5 && std::isdigit(static_cast<unsigned char>(words[3][0])))
            counts[words.back()] = std::stol(words[3]);
    }
    std::remove(log.c_str());
    return counts;
}

// The getdents64 calls of a run on the folder `folder` itself: the program
// also reads /proc/self/fd once, to count the descriptors it may open.
long listingReads(const std::string& cwd, const std::vector<std::string>& args, const std::string& log,
                  const std::string& folder) {
    std::string command = vxdirShellCommand(cwd, {}, "strace -f -y -e trace=getdents64 -o " + shellQuoted(log));
    for (const std::string& arg : args) command += " " + shellQuoted(arg);
    commandOutput(command + " > /dev/null");
    long reads = 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("getdents64(") != std::string::npos && line.find("<" + folder + ">") != std::string::npos) ++reads;
    std::remove(log.c_str());
    return reads;
}

void emptyFiles(TempTree& tree, const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) tree.file(folder + "/" + name, "");
}

}  // namespace

// Each pattern lists the host names (/XL) of the entries it matches, in any order.
TEST(NamedFiles, PatternsMatchTheHostNamesAndTheDosNames) {
    TempTree tree;
    const std::vector<std::string> tones = {"tone.flac", "tone.m4a", "tone.mp3", "tone.ogg", "tone.opus", "tone.wav"};
    emptyFiles(tree, "", tones);
    emptyFiles(tree, "", {"clip.webm", "pic.webp", "stuff.tar", "stuff.tar.gz", "index.html", "Report 2024.TXT"});
    const struct {
        std::vector<std::string> typed;
        std::vector<std::string> listed;
    } cases[] = {
        {{"tone.*"}, tones},                                   // .flac and .opus have aliases
        {{"tone"}, tones},                                     // a name alone is name.*
        {{"TON?.*"}, tones},                                   // letters regardless of case
        {{"*.webp"}, {"pic.webp"}},                            // matched as typed, not cut to .WEB
        {{"*.tar.gz"}, {"stuff.tar.gz"}},
        {{"*.tar"}, {"stuff.tar"}},
        {{"tone.wav"}, {"tone.wav"}},                          // the DOS name, as before
        {{"TONE.WAV"}, {"tone.wav"}},
        {{"*.htm"}, {"index.html"}},                           // its alias ends in .HTM
        {{"*.html"}, {"index.html"}},
        {{"report*"}, {"Report 2024.TXT"}},
        {{"*.flac", "*.opus"}, {"tone.flac", "tone.opus"}},
        {{"tone.flac", "tone.*"}, tones},                      // an entry named twice is listed once
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"/B", "/XL"};
        args.insert(args.end(), c.typed.begin(), c.typed.end());
        const RunResult r = runVxdir(args, tree.path());
        std::vector<std::string> expected = c.listed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedLines(r.out), expected) << c.typed.front();
    }
}

// A saved alias keeps naming its file when others with the same start come
// and go, and types back to it.
TEST(NamedFiles, AnAliasStaysWhenOtherFilesComeAndGo) {
    TempTree tree;
    tree.file("report_final.txt", "final");
    const auto aliasOf = [&](const std::string& name) { return runVxdir({"/B", name}, tree.path()).out; };
    const std::string alias = aliasOf("report_final.txt");
    ASSERT_EQ(alias.size(), std::string("RE####~1.TXT\n").size()) << alias;
    for (const char* other : {"report_draft.txt", "report_final.txt.bak", "REPORT~1.TXT", "Report_Final.txt"}) {
        tree.file(other, "other");
        EXPECT_EQ(aliasOf("report_final.txt"), alias) << "after " << other;
    }
    EXPECT_EQ(runVxdir({"/B", "/XL", alias.substr(0, alias.size() - 1)}, tree.path()).out, "report_final.txt\n");
    for (const char* other : {"report_draft.txt", "REPORT~1.TXT"}) {
        ASSERT_EQ(std::remove(tree.at(other).c_str()), 0);
        EXPECT_EQ(aliasOf("report_final.txt"), alias) << "after removing " << other;
    }
}

TEST(NamedFiles, DescriptIonLinesNameAFileWithAnAliasByItsHostName) {
    TempTree tree;
    for (const char* name : {"NOTES.TXT", "readme.txt", "my file.txt", "report_final.txt"}) tree.file(name, "text\n");
    const RunResult r = runVxdir({"/XD"}, tree.path());
    const std::string facts = " PTXT                      \r";
    EXPECT_EQ(sortedLines(r.out), (std::vector<std::string>{"\"my file.txt\"" + facts, "NOTES.TXT" + facts,
                                                            "README.TXT" + facts, "report_final.txt" + facts}));
}

// Lower-case names from the shell in a folder of many entries: each costs a
// look at itself and at its upper-case form, never a walk of its case forms
// or a read of the folder's listing.
TEST(NamedFiles, NamesFromTheShellAreLookedUpAloneInALargeFolder) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    std::vector<std::string> all;
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "abc%05d.gif", i);
        all.push_back(name);
    }
    emptyFiles(tree, "big", all);
    std::vector<std::string> named;
    for (size_t i = 0; i < all.size(); i += 100) named.push_back(all[i]);
    const std::map<std::string, long> calls = callCounts(tree.at("big"), named, tree.at("calls.log"));
    const long names = static_cast<long>(named.size());
    EXPECT_EQ(listingReads(tree.at("big"), named, tree.at("calls.log"), tree.at("big")), 0) << "the folder's listing was read";
    // Two a name at most, and what the start-up and a sanitizer's runtime ask for besides.
    EXPECT_LE(calls.count("newfstatat") ? calls.at("newfstatat") : 0, 2 * names + 100);

    const RunResult one = runVxdir({"/B", "/XL", "abc00123.gif"}, tree.at("big"));
    EXPECT_EQ(one.out, "abc00123.gif\n");
    EXPECT_EQ(listingReads(tree.at("big"), {"abc00123.gif"}, tree.at("calls.log"), tree.at("big")), 0);
}

// Names typed after their folder, as a shell expands "pics/*.gif" or
// "/home/u/pics/*.gif", find the folder once: walking every folder of the
// path again for each name opened each of them (3 opens a name here).
TEST(NamedFiles, NamesAfterTheirFolderOpenItOnce) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    std::vector<std::string> all;
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "img%05d.gif", i);
        all.push_back(name);
    }
    emptyFiles(tree, "pics", all);
    for (const std::string& folder : {std::string("pics/"), tree.at("pics/")}) {
        std::vector<std::string> named;
        for (size_t i = 0; i < all.size(); i += 20) named.push_back(folder + all[i]);
        const std::map<std::string, long> calls = callCounts(tree.path(), named, tree.at("calls.log"));
        // What the start-up and a sanitizer's runtime open besides.
        EXPECT_LE(calls.count("openat") ? calls.at("openat") : 0, 100) << folder;
        std::vector<std::string> bare = {"/B", "/XL"};
        bare.insert(bare.end(), named.begin(), named.end());
        const std::vector<std::string> lines = outputLines(runVxdir(bare, tree.path()).out);
        ASSERT_EQ(lines.size(), named.size()) << folder;
        EXPECT_EQ(lines.front(), folder + "img00000.gif");
        EXPECT_EQ(lines.back(), folder + "img19980.gif");
    }
}

// Ctrl-C while many names are resolved ends the run there: no name after it
// is looked up, and nothing is listed. The names are few for their folder,
// so that each is looked up alone (two status calls), and the break comes
// (strace injects it) with a status call of a name halfway through.
TEST(NamedFiles, ABreakWhileNamesAreResolvedEndsTheRunAtOnce) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    std::vector<std::string> all, named;
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "img%05d.gif", i);
        all.push_back(name);
    }
    emptyFiles(tree, "pics", all);
    for (size_t i = 0; i < all.size(); i += 20) named.push_back(all[i]);
    const std::string log = tree.at("calls.log");
    // The leak check of a sanitizer's runtime cannot run under ptrace.
    std::string command = vxdirShellCommand(
        tree.at("pics"), {{"ASAN_OPTIONS", "detect_leaks=0"}}, "strace -f -e trace=newfstatat -e inject=newfstatat:signal=SIGINT:when=1000 -o " + shellQuoted(log));
    for (const std::string& name : named) command += " " + shellQuoted(name);
    EXPECT_EQ(commandOutput(command + " 2>/dev/null; echo \"<$?>\""), "<255>\n");
    std::ifstream in(log);
    bool broken = false;
    long after = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("--- SIGINT") != std::string::npos) broken = true;
        else if (broken && line.find("newfstatat(") != std::string::npos) ++after;
    }
    EXPECT_TRUE(broken) << "no break was injected";
    // At most the rest of the name at hand: its upper-case form.
    EXPECT_LE(after, 1) << "status calls after the break";
}

// A name from the shell costs about what an entry of its folder's listing
// costs: the current folder is walked to once for all names, and a name
// takes no request or key of its own. Instructions on one thread, less
// those of a run that lists an empty folder; a name cost 2.8 entries when
// each walked to its folder and built its own request.
TEST(NamedFiles, ANameFromTheShellCostsAtMostTwiceAnEntryOfTheListing) {
    if (sanitizedBuild()) GTEST_SKIP() << "instructions are counted in the plain build";
    REQUIRE_TOOLS("valgrind");
    TempTree tree;
    std::vector<std::string> all;
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "img%05d.gif", i);
        all.push_back(name);
    }
    emptyFiles(tree, "big", all);
    tree.folder("empty");
    std::vector<std::string> named;
    for (size_t i = 0; i < all.size(); i += 20) named.push_back(all[i]);
    const uint64_t start = instructionsOf({}, tree.at("empty"));
    const uint64_t listing = instructionsOf({}, tree.at("big"));
    const uint64_t names = instructionsOf(named, tree.at("big"));
    ASSERT_GT(start, 0u) << "valgrind could not run the program";
    ASSERT_GT(listing, start);
    ASSERT_GT(names, start);
    const double perEntry = static_cast<double>(listing - start) / static_cast<double>(all.size());
    const double perName = static_cast<double>(names - start) / static_cast<double>(named.size());
    EXPECT_LE(perName, 2 * perEntry) << perName << " instructions a name, " << perEntry << " an entry of the listing";
}

// Many names in a small folder: its listing is read once, and the names are
// found in it without a look at each.
TEST(NamedFiles, AllNamesOfASmallFolderReadItsListingOnce) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    std::vector<std::string> all;
    for (int i = 0; i < 2000; ++i) all.push_back("Photo " + std::to_string(1000 + i) + ".jpeg");
    emptyFiles(tree, "pics", all);
    const std::map<std::string, long> calls = callCounts(tree.at("pics"), all, tree.at("calls.log"));
    EXPECT_GE(calls.count("getdents64") ? calls.at("getdents64") : 0, 1);
    EXPECT_LE(calls.count("newfstatat") ? calls.at("newfstatat") : 0, static_cast<long>(all.size()) * 3 / 2);
    EXPECT_EQ(outputLines(runVxdir({"/B"}, tree.at("pics")).out).size(), all.size());
    EXPECT_EQ(sortedLines(runVxdir({"/B"}, tree.at("pics")).out),
              [&] {
                  std::vector<std::string> args = {"/B"};
                  args.insert(args.end(), all.begin(), all.end());
                  return sortedLines(runVxdir(args, tree.at("pics")).out);
              }())
        << "the names list what the folder lists";
}

// A typed path of many components is walked one step each: every folder on
// the way is opened once, not once for every component after it.
TEST(NamedFiles, ATypedPathOfManyComponentsOpensEachFolderOnce) {
    REQUIRE_TOOLS("strace");
    TempTree tree;
    const int levels = 3000;
    tree.chain("c", levels);
    std::string typed = "c";
    for (int i = 0; i < levels; ++i) typed += "/D";
    // The deepest folder's path is longer than the host takes: each level is entered on its own.
    commandOutput("python3 -c 'import os\nos.chdir(\"" + tree.at("c") + "\")\nfor _ in range(" +
                  std::to_string(levels) + "): os.chdir(\"D\")\nopen(\"END.TXT\", \"w\").close()'");
    const RunResult r = runVxdir({"/B", typed + "/END.TXT"}, tree.path());
    EXPECT_EQ(r.out, "END.TXT\n");
    const std::map<std::string, long> calls = callCounts(tree.path(), {"/B", typed + "/END.TXT"}, tree.at("calls.log"));
    EXPECT_LE(calls.count("openat") ? calls.at("openat") : 0, levels + 100);
    EXPECT_LE(calls.count("newfstatat") ? calls.at("newfstatat") : 0, 4 * levels);
}
