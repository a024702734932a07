// The pool of analysis threads: how many it starts, and that every job of a
// batch runs exactly once however the threads share them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "listing/workers.h"

TEST(Workers, ThreadCountFromTheEnvironment) {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned byDefault = cores == 0 ? 1 : cores < maxAnalysisThreads ? cores : maxAnalysisThreads;
    const struct {
        const char* value;
        unsigned threads;
    } cases[] = {{"1", 1}, {"8", 8}, {"16", 16}, {"100", 16}, {"0", byDefault}, {"two", byDefault}, {"", byDefault}};
    for (const auto& c : cases) {
        setenv("VXDIR_THREADS", c.value, 1);
        EXPECT_EQ(analysisThreadCount(), c.threads) << c.value;
    }
    unsetenv("VXDIR_THREADS");
    EXPECT_EQ(analysisThreadCount(), byDefault);
}

TEST(Workers, EveryJobOfEveryBatchRunsOnce) {
    WorkerPool pool(8);
    // Batches of every size around the point where helpers join, one after another.
    for (size_t count : {0u, 1u, 15u, 16u, 17u, 100u, 1000u, 3u, 5000u}) {
        std::vector<std::atomic<int>> runs(count);
        pool.run(count, [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " " << i;
    }
}
