// A lock for the few instructions of work that the analysis threads do under
// it once per file.
#pragma once

#include <atomic>
#include <thread>

// A waiter spins, and after a while gives up its processor, instead of
// sleeping in the kernel as a mutex's waiter does: the kernel may place a
// woken thread on its waker's processor, where threads that wake each other
// once per file then take turns.
class SpinLock {
public:
    void lock() noexcept {
        while (held_.exchange(true, std::memory_order_acquire)) {
            for (unsigned spins = 1; held_.load(std::memory_order_relaxed); ++spins)
                if (spins % spinsBeforeYield == 0) std::this_thread::yield();
        }
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    static constexpr unsigned spinsBeforeYield = 64;
    std::atomic<bool> held_ = false;
};
