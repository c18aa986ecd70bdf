#include "platform/d3d8/sw_workers.h"

#include <chrono>
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace kelvarn::sw {

namespace {

// How long a thread spins before it sleeps: longer than the gap between two flushes of a
// benchmark loop, far shorter than a frame of the demo.
constexpr auto kSpinTime = std::chrono::microseconds(500);

inline void relax() {
#ifdef __x86_64__
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

void WorkerPool::awaitChange(const std::atomic<uint32_t>& value, uint32_t old) const {
    if (spin_) {
        auto until = std::chrono::steady_clock::now() + kSpinTime;
        for (unsigned i = 1;; ++i) {
            if (value.load(std::memory_order_acquire) != old) {
                return;
            }
            relax();
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
                break;
            }
        }
    }
    while (value.load(std::memory_order_acquire) == old) {
        value.wait(old, std::memory_order_acquire);
    }
}

void WorkerPool::resize(unsigned threads) {
    if (threads < 1) {
        threads = 1;
    }
    if (threads == this->threads()) {
        return;
    }
    if (!workers_.empty()) {
        quit_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        generation_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
        workers_.clear();
        quit_.store(false, std::memory_order_relaxed);
    }
    unsigned cores = std::thread::hardware_concurrency();
    spin_ = cores == 0 || threads <= cores;
    // A new worker waits for the run after this one, even if it starts late.
    uint32_t start = generation_.load(std::memory_order_relaxed);
    for (unsigned slot = 1; slot < threads; ++slot) {
        workers_.emplace_back([this, slot, start] { workerLoop(slot, start); });
    }
}

void WorkerPool::drain(unsigned slot) {
    for (;;) {
        unsigned index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= count_) {
            return;
        }
        (*job_)(index, slot);
    }
}

void WorkerPool::run(unsigned count, const std::function<void(unsigned, unsigned)>& job) {
    if (count == 0) {
        return;
    }
    if (workers_.empty()) {
        for (unsigned i = 0; i < count; ++i) {
            job(i, 0);
        }
        return;
    }
    // Every worker is between runs here: the last run ended with busy_ at 0.
    job_ = &job;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    busy_.store((uint32_t)workers_.size(), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    drain(0);
    for (uint32_t left = busy_.load(std::memory_order_acquire); left != 0;
         left = busy_.load(std::memory_order_acquire)) {
        awaitChange(busy_, left);
    }
    job_ = nullptr;
}

void WorkerPool::workerLoop(unsigned slot, uint32_t seen) {
    for (;;) {
        awaitChange(generation_, seen);
        seen = generation_.load(std::memory_order_acquire);
        if (quit_.load(std::memory_order_acquire)) {
            return;
        }
        drain(slot);
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            busy_.notify_one();
        }
    }
}

} // namespace kelvarn::sw
