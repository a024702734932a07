#include "listing/workers.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/dos.h"

namespace {

// Each thread holds the file it analyses open: a low limit of open files
// gets fewer threads, so that no file goes unanalysed for want of a
// descriptor. Half the room: a walk deeper than the host's reserve holds
// more folders open.
unsigned threadsTheOpenFileLimitAllows(unsigned threads) {
    const size_t allowed = analysisFileRoom() / 2;
    if (allowed == 0) return 1;
    return allowed < threads ? static_cast<unsigned>(allowed) : threads;
}

}  // namespace

unsigned analysisThreadCount() {
    const std::string forced = environmentValue("VXDIR_THREADS");
    char* end = nullptr;
    const unsigned long asked = std::strtoul(forced.c_str(), &end, 10);
    unsigned threads = maxAnalysisThreads;
    if (!forced.empty() && *end == '\0' && asked >= 1) {
        if (asked < threads) threads = static_cast<unsigned>(asked);
    } else {
        // The host is asked for its cores only when no count is forced: it reads them from a file.
        const unsigned cores = std::thread::hardware_concurrency();
        if (cores < threads) threads = cores == 0 ? 1 : cores;
    }
    return threadsTheOpenFileLimitAllows(threads);
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void WorkerPool::drain(const std::function<void(size_t)>& job, size_t count) {
    try {
        for (size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next_.fetch_add(1, std::memory_order_relaxed))
            job(i);
    } catch (const std::bad_alloc&) {
        // The other threads take no further job of the batch.
        next_.store(count, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex_);
        outOfMemory_ = true;
    }
}

void WorkerPool::work() {
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        started_.wait(lock, [&] { return stopping_ || batch_ != seen; });
        if (stopping_) return;
        seen = batch_;
        const std::function<void(size_t)>& job = *job_;
        const size_t count = count_;
        ++busy_;
        lock.unlock();
        drain(job, count);
        lock.lock();
        if (--busy_ == 0) ended_.notify_all();
    }
}

void WorkerPool::run(size_t count, const std::function<void(size_t)>& job) {
    const size_t cap = count < largeBatch ? smallBatchHelpers : threads_ - 1;
    const size_t helpers = std::min<size_t>({threads_ - 1, cap, count / jobsPerHelper});
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i) job(i);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A helper that woke late for the last batch leaves before this one is set up.
        ended_.wait(lock, [&] { return busy_ == 0; });
        job_ = &job;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        ++batch_;
    }
    try {
        while (helpers_.size() < helpers) helpers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        threads_ = static_cast<unsigned>(helpers_.size() + 1);
    } catch (const std::bad_alloc&) {
        threads_ = static_cast<unsigned>(helpers_.size() + 1);
    }
    for (size_t t = 0; t < std::min(helpers, helpers_.size()); ++t) started_.notify_one();
    drain(job, count);
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [&] { return busy_ == 0; });
    if (outOfMemory_) {
        outOfMemory_ = false;
        throw std::bad_alloc();
    }
}
