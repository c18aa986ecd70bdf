#include "platform/d3d8/software/sw_workers.h"

#include <bit>
#include <chrono>
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace kelvarn::sw {

namespace {

// How long an idle thread spins before it sleeps: longer than the gaps between the pushes of a
// frame and between two frames of a benchmark loop, far shorter than a frame of the demo.
constexpr auto kSpinTime = std::chrono::microseconds(500);

inline void relax() {
#ifdef __x86_64__
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() holds or the spin time is over; true if it holds.
template <class Done> bool spinUntil(Done done) {
    auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned i = 1;; ++i) {
        if (done()) {
            return true;
        }
        relax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
            return false;
        }
    }
}

} // namespace

void WorkerPool::resize(unsigned threads) {
    if (threads < 1) {
        threads = 1;
    }
    if (threads != threads_ || !queues_) {
        restart(threads, capacity_);
    }
}

void WorkerPool::setCapacity(uint32_t capacity) {
    uint32_t size = std::bit_ceil(capacity < 1 ? 1u : capacity);
    if (size != capacity_ || !queues_) {
        restart(threads_, size);
    }
}

void WorkerPool::restart(unsigned threads, uint32_t capacity) {
    // The workers read the queues even while idle, so they stop before the queues change.
    if (!workers_.empty()) {
        quit_.store(true, std::memory_order_seq_cst);
        signal_.fetch_add(1, std::memory_order_seq_cst);
        signal_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
        workers_.clear();
        quit_.store(false, std::memory_order_relaxed);
    }
    threads_ = threads;
    capacity_ = capacity;
    mask_ = capacity - 1;
    queues_ = std::make_unique<Queue[]>(threads);
    for (unsigned i = 0; i < threads; ++i) {
        queues_[i].items = std::make_unique<std::atomic<uint32_t>[]>(capacity);
    }
    unsigned cores = std::thread::hardware_concurrency();
    spin_ = cores == 0 || threads <= cores;
    for (unsigned slot = 1; slot < threads; ++slot) {
        workers_.emplace_back([this, slot] { workerLoop(slot); });
    }
}

void WorkerPool::push(uint32_t item, unsigned home) {
    outstanding_.fetch_add(1, std::memory_order_relaxed);
    Queue& q = queues_[home % threads()];
    uint32_t t = q.tail.load(std::memory_order_relaxed);
    q.items[t & mask_].store(item, std::memory_order_relaxed);
    q.tail.store(t + 1, std::memory_order_seq_cst);
}

void WorkerPool::wake() {
    // Pairs with idle(): either a worker about to sleep sees the new items, or we see it.
    signal_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        signal_.notify_all();
    }
}

bool WorkerPool::takeFrom(Queue& q, uint32_t& item) {
    uint32_t h = q.head.load(std::memory_order_acquire);
    for (;;) {
        if (h == q.tail.load(std::memory_order_acquire)) {
            return false;
        }
        // A slot read by a thread that then loses the race may already hold a newer item; the
        // failed exchange throws it away.
        item = q.items[h & mask_].load(std::memory_order_relaxed);
        if (q.head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            return true;
        }
    }
}

bool WorkerPool::take(unsigned slot, uint32_t& item) {
    // Its own items first, then the others' from the next slot on, so that thieves spread
    // over the queues instead of all raiding the same one.
    unsigned n = threads();
    for (unsigned i = 0; i < n; ++i) {
        unsigned s = slot + i < n ? slot + i : slot + i - n;
        if (takeFrom(queues_[s], item)) {
            return true;
        }
    }
    return false;
}

bool WorkerPool::anyQueued() const {
    for (unsigned i = 0, n = threads(); i < n; ++i) {
        if (!queues_[i].empty()) {
            return true;
        }
    }
    return false;
}

void WorkerPool::runItem(uint32_t item, unsigned slot) {
    job_(item, slot);
    if (outstanding_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        finishing_.load(std::memory_order_seq_cst)) {
        outstanding_.notify_all();
    }
}

void WorkerPool::idle() {
    auto queued = [this] { return quit_.load(std::memory_order_seq_cst) || anyQueued(); };
    if (spin_ && spinUntil(queued)) {
        return;
    }
    uint32_t seen = signal_.load(std::memory_order_seq_cst);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (!queued()) {
        signal_.wait(seen, std::memory_order_seq_cst);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void WorkerPool::workerLoop(unsigned slot) {
    for (;;) {
        uint32_t item;
        if (take(slot, item)) {
            runItem(item, slot);
            continue;
        }
        if (quit_.load(std::memory_order_acquire)) {
            return;
        }
        idle();
    }
}

void WorkerPool::finish() {
    wake();
    for (uint32_t item; take(0, item);) {
        runItem(item, 0);
    }
    auto done = [this] { return outstanding_.load(std::memory_order_acquire) == 0; };
    if (spin_ && spinUntil(done)) {
        return;
    }
    finishing_.store(true, std::memory_order_seq_cst);
    for (uint32_t left = outstanding_.load(std::memory_order_seq_cst); left != 0;
         left = outstanding_.load(std::memory_order_seq_cst)) {
        outstanding_.wait(left, std::memory_order_seq_cst);
    }
    finishing_.store(false, std::memory_order_relaxed);
}

} // namespace kelvarn::sw
