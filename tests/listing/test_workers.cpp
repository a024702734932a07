// The pool of analysis threads: how many it starts, and that every job of a
// batch runs exactly once however the threads share them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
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

TEST(Workers, AJobOutOfMemoryStopsItsBatchAndReachesTheCaller) {
    WorkerPool pool(8);
    // On a helper or on the caller, whichever takes one of the first jobs. A later job waits until
    // a first one has thrown, so each thread holds at most one job when the batch is stopped.
    std::atomic<int> ran = 0;
    std::atomic<bool> thrown = false;
    EXPECT_THROW(pool.run(5000,
                          [&](size_t i) {
                              if (i < 8) {
                                  thrown = true;
                                  throw std::bad_alloc();
                              }
                              while (!thrown) std::this_thread::yield();
                              ++ran;
                          }),
                 std::bad_alloc);
    EXPECT_LT(ran.load(), 2500);  // the jobs not yet taken are left
    // The pool serves the next batch whole.
    std::atomic<int> next = 0;
    pool.run(100, [&](size_t) { ++next; });
    EXPECT_EQ(next.load(), 100);
}
