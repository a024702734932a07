// A small pool of threads that analyses the files of a folder side by side.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads the analysis may use: VXDIR_THREADS when it is a number from 1
// on, else the number of cores; never more than maxAnalysisThreads.
constexpr unsigned maxAnalysisThreads = 16;
unsigned analysisThreadCount();

// Runs the jobs of a batch on its threads and on the calling one. The
// threads wait between batches, so a walk of many folders starts them once.
class WorkerPool {
public:
    // A batch gets one helper for every so many jobs: a small folder neither
    // starts nor wakes threads it would hardly use, and one of fewer jobs
    // runs on the caller alone.
    static constexpr size_t jobsPerHelper = 16;
    // A batch below a large folder's full one gets at most so many helpers:
    // on a folder of about a thousand files more threads cost more in their
    // start and in the kernel's table of open files than they share.
    static constexpr size_t smallBatchHelpers = 5;
    static constexpr size_t largeBatch = 2048;

    explicit WorkerPool(unsigned threads) : threads_(threads) {}
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Calls job(i) once for every i below count, in no set order, and returns
    // when all have ended. With one thread, or a small batch, the jobs run in
    // order on the caller. Threads are started as batches first need them;
    // when the host cannot start one (memory or its limit of threads is
    // short), the pool goes on with those it has, or the caller alone. A job
    // that runs out of memory stops the batch: std::bad_alloc is thrown on
    // the caller once every thread has left it.
    void run(size_t count, const std::function<void(size_t)>& job);

private:
    void work();
    void drain(const std::function<void(size_t)>& job, size_t count);

    unsigned threads_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable ended_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_ = 0;  // the next job to take
    unsigned batch_ = 0;  // counts the batches, so a waiting thread sees a new one
    unsigned busy_ = 0;   // helpers inside a batch
    bool stopping_ = false;
    bool outOfMemory_ = false;  // a job of this batch could not get memory
};
