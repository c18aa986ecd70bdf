#include "platform/d3d8/software/sw_workers.h"

#include "platform/d3d8/software/sw_clock.h"

#include <algorithm>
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
    if (idle_) {
        kept_ = idleTicks();
    }
    threads_ = threads;
    capacity_ = capacity;
    mask_ = capacity - 1;
    queues_ = std::make_unique<Queue[]>(threads);
    idle_ = std::make_unique<SlotIdle[]>(threads);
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

bool WorkerPool::pushTask(void* task) {
    uint32_t t = tasks_.tail.load(std::memory_order_relaxed);
    if (t - tasks_.head.load(std::memory_order_acquire) >= kTaskCapacity) {
        return false;
    }
    outstanding_.fetch_add(1, std::memory_order_relaxed);
    tasks_.tasks[t % kTaskCapacity].store(task, std::memory_order_relaxed);
    tasks_.tail.store(t + 1, std::memory_order_seq_cst);
    return true;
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

bool WorkerPool::takeTask(void*& task) {
    uint32_t h = tasks_.head.load(std::memory_order_acquire);
    for (;;) {
        if (h == tasks_.tail.load(std::memory_order_acquire)) {
            return false;
        }
        task = tasks_.tasks[h % kTaskCapacity].load(std::memory_order_relaxed);
        if (tasks_.head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
            return true;
        }
    }
}

bool WorkerPool::take(unsigned slot, Work& work) {
    // Tasks first: the tiles' work comes out of them. Then its own items, then the others'
    // from the next slot on, so that thieves spread over the queues instead of all raiding the
    // same one.
    if (takeTask(work.task)) {
        return true;
    }
    work.task = nullptr;
    if (!maySteal(slot)) {
        return takeFrom(queues_[slot], work.item);
    }
    unsigned n = threads();
    for (unsigned i = 0; i < n; ++i) {
        unsigned s = slot + i < n ? slot + i : slot + i - n;
        if (takeFrom(queues_[s], work.item)) {
            return true;
        }
    }
    return false;
}

bool WorkerPool::anyQueued(unsigned slot) const {
    if (tasks_.head.load(std::memory_order_seq_cst) !=
        tasks_.tail.load(std::memory_order_seq_cst)) {
        return true;
    }
    if (!maySteal(slot)) {
        return !queues_[slot].empty();
    }
    for (unsigned i = 0, n = threads(); i < n; ++i) {
        if (!queues_[i].empty()) {
            return true;
        }
    }
    return false;
}

void WorkerPool::run(const Work& work, unsigned slot) {
    if (work.task) {
        task_(work.task, slot);
    } else {
        job_(work.item, slot);
    }
    if (outstanding_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        finishing_.load(std::memory_order_seq_cst)) {
        outstanding_.notify_all();
    }
}

void WorkerPool::idle(unsigned slot) {
    auto queued = [this, slot] { return quit_.load(std::memory_order_seq_cst) || anyQueued(slot); };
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
        Work work;
        if (take(slot, work)) {
            run(work, slot);
            continue;
        }
        if (quit_.load(std::memory_order_acquire)) {
            return;
        }
        const uint32_t changes = changes_.load(std::memory_order_acquire);
        const Phase phase = phase_.load(std::memory_order_relaxed);
        const uint64_t start = StageTicks();
        idle(slot);
        countIdle(slot, phase, changes, start);
    }
}

void WorkerPool::setPhase(Phase phase) {
    if (phase == phase_.load(std::memory_order_relaxed)) {
        return;
    }
    const uint32_t n = changes_.load(std::memory_order_relaxed) + 1;
    changedAt_[n % kChangesKept].store(StageTicks(), std::memory_order_relaxed);
    phase_.store(phase, std::memory_order_relaxed);
    changes_.store(n, std::memory_order_release);
}

void WorkerPool::countIdle(unsigned slot, Phase phase, uint32_t changes, uint64_t start) {
    uint64_t end = StageTicks();
    const uint32_t since = changes_.load(std::memory_order_acquire) - changes;
    if (since >= kChangesKept) {
        return; // asleep for longer than the changes kept: between batches
    }
    if (since != 0) {
        end = std::max(start,
                       changedAt_[(changes + 1) % kChangesKept].load(std::memory_order_relaxed));
    }
    const uint64_t ticks = end - start;
    SlotIdle& s = idle_[slot];
    if (phase == Phase::kRecording) {
        s.recording.store(s.recording.load(std::memory_order_relaxed) + ticks,
                          std::memory_order_relaxed);
    } else if (phase == Phase::kFlushing) {
        s.flushing.store(s.flushing.load(std::memory_order_relaxed) + ticks,
                         std::memory_order_relaxed);
    }
}

WorkerPool::IdleTicks WorkerPool::idleTicks() const {
    IdleTicks sum = kept_;
    for (unsigned slot = 1; idle_ && slot < threads_; ++slot) {
        sum.recording += idle_[slot].recording.load(std::memory_order_relaxed);
        sum.flushing += idle_[slot].flushing.load(std::memory_order_relaxed);
    }
    return sum;
}

void WorkerPool::resetIdleTicks() {
    kept_ = IdleTicks{};
    for (unsigned slot = 0; idle_ && slot < threads_; ++slot) {
        idle_[slot].recording.store(0, std::memory_order_relaxed);
        idle_[slot].flushing.store(0, std::memory_order_relaxed);
    }
}

void WorkerPool::finish() {
    wake();
    for (;;) {
        for (Work work; take(0, work);) {
            run(work, 0);
        }
        // Work still running elsewhere may hand out more, which this thread takes as well.
        auto doneOrQueued = [this] {
            return outstanding_.load(std::memory_order_acquire) == 0 || anyQueued(0);
        };
        if (spin_ && spinUntil(doneOrQueued)) {
            if (outstanding_.load(std::memory_order_acquire) == 0) {
                return;
            }
            continue;
        }
        finishing_.store(true, std::memory_order_seq_cst);
        uint32_t left = outstanding_.load(std::memory_order_seq_cst);
        if (left != 0 && !anyQueued(0)) {
            outstanding_.wait(left, std::memory_order_seq_cst);
        }
        finishing_.store(false, std::memory_order_relaxed);
        if (outstanding_.load(std::memory_order_acquire) == 0) {
            return;
        }
    }
}

} // namespace kelvarn::sw
