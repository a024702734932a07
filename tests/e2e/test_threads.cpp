// The files of a folder are analysed on several threads: the listing must be
// the one a single thread writes, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "analysis/frame/frame.h"
#include "support/run_program.h"

namespace {

// Every fuzz seed (less its first byte, which picks the fuzzer's options)
// under several extensions, so that each extension of the dispatch table
// gets a share of the seeds: a few thousand files of every kind.
void writeSeedFolder(TempTree& tree) {
    const std::vector<std::string> extensions = dispatchExtensions();
    constexpr size_t namesPerSeed = 16;
    size_t seed = 0;
    for (const auto& item : std::filesystem::directory_iterator(VXDIR_SOURCE_DIR "/fuzz/seeds")) {
        std::ifstream in(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t k = 0; k < namesPerSeed; ++k) {
            const std::string& ext = extensions[(seed * namesPerSeed + k) % extensions.size()];
            char name[16];
            std::snprintf(name, sizeof name, "S%03zu%02zu.%s", seed, k, ext.c_str());
            tree.file(name, bytes.empty() ? bytes : bytes.substr(1));
        }
        ++seed;
    }
}

// Lists the tree with a number of threads and a limit on open descriptors;
// the free space, which other programs change meanwhile, is masked.
std::string listing(const TempTree& tree, const std::string& args, int threads, int openFileLimit = 64) {
    const std::string command = "ulimit -n " + std::to_string(openFileLimit) + " && cd '" + tree.path() +
                                "' && env TZ=UTC LC_ALL=C VXDIR_DRIVES='T=" +
                                tree.path() + "' VXDIR_THREADS=" + std::to_string(threads) + " " VXDIR_BINARY " " + args;
    int status = -1;
    std::string out = commandOutput(command, &status);
    EXPECT_EQ(status, 0) << args << " on " << threads << " threads";  // a sanitizer's report ends it otherwise
    return maskVolatile(out);
}

}  // namespace

TEST(Threads, ManyThreadsListAFolderOfEveryKindAsOneDoes) {
    TempTree tree;
    writeSeedFolder(tree);
    for (const std::string args : {"", "/XX /XF", "/OKT /XD"}) {
        const std::string one = listing(tree, args, 1);
        EXPECT_GT(outputLines(one).size(), 3000u) << args;
        // Eight threads under a limit of 64 open descriptors: every file is
        // closed before the next is opened, or analyses would go missing.
        EXPECT_EQ(listing(tree, args, 8), one) << args;
    }
}

TEST(Threads, ALowLimitOfOpenFilesGetsFewerThreadsAndTheSameListing) {
    TempTree tree;
    writeSeedFolder(tree);
    const std::string one = listing(tree, "/XX", 1);
    // Ten descriptors leave no room for eight files open at once beside the
    // standard streams and the folders: threads that found none would leave
    // their files unanalysed.
    EXPECT_EQ(listing(tree, "/XX", 8, 10), one);
}
