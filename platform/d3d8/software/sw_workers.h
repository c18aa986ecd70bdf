// The pool of render threads and the queues that feed them. The calling thread pushes items
// (tiles with new work) while it goes on binning; each item goes to the queue of the thread
// it names as its home, and runs the pool's job on one thread. A thread takes from its own
// queue in push order and, when that is empty, from the others'. finish() makes the calling
// thread take items too and returns when every item pushed so far is done.
//
// Homes keep a tile on the same thread frame after frame, so its colour and depth stay in
// that core's caches. On a CPU whose cores sit in groups with a cache of their own, tiles
// that wander between groups cost over a third of the fill rate.
//
// Items come every few microseconds while a frame is binned and a frame comes every few
// milliseconds, and waking a sleeping thread can take longer than a tile takes to render, so
// an idle worker spins for a while before it goes to sleep. It never spins when there are more
// threads than cores.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kelvarn::sw {

class WorkerPool {
public:
    // job(item, threadSlot): threadSlot is 0 for the caller and 1..n-1 for the workers.
    using Job = std::function<void(uint32_t, unsigned)>;

    WorkerPool() = default;
    ~WorkerPool() { resize(1); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // threads counts the calling thread: 1 means no extra threads.
    void resize(unsigned threads);
    unsigned threads() const { return threads_; }
    bool hasWorkers() const { return !workers_.empty(); }

    // Both only while nothing is pushed and not finished. capacity bounds the items queued and
    // not yet taken at any one time, in each queue.
    void setJob(Job job) { job_ = std::move(job); }
    void setCapacity(uint32_t capacity);

    // Calling thread only. push() queues an item for the thread of slot home % threads();
    // wake() rouses sleeping workers for the items pushed since the last wake.
    void push(uint32_t item, unsigned home);
    void wake();
    void finish();

private:
    // A single-producer ring that any thread may take from.
    struct alignas(64) Queue {
        std::unique_ptr<std::atomic<uint32_t>[]> items;
        alignas(64) std::atomic<uint32_t> head{0}; // next item to take
        alignas(64) std::atomic<uint32_t> tail{0}; // one past the last item pushed
        bool empty() const {
            return head.load(std::memory_order_seq_cst) == tail.load(std::memory_order_seq_cst);
        }
    };

    void restart(unsigned threads, uint32_t capacity);
    bool takeFrom(Queue& q, uint32_t& item);
    bool take(unsigned slot, uint32_t& item);
    bool anyQueued() const;
    void runItem(uint32_t item, unsigned slot);
    void workerLoop(unsigned slot);
    void idle();

    std::vector<std::thread> workers_;
    unsigned threads_ = 1; // set before the workers start, which read it
    Job job_;
    bool spin_ = false;
    uint32_t capacity_ = 1;
    uint32_t mask_ = 0;
    std::unique_ptr<Queue[]> queues_;             // one a slot
    alignas(64) std::atomic<uint32_t> signal_{0}; // bumped by wake(), for sleeping workers
    std::atomic<uint32_t> sleepers_{0};
    std::atomic<bool> quit_{false};
    alignas(64) std::atomic<uint32_t> outstanding_{0}; // pushed and not yet done
    std::atomic<bool> finishing_{false};               // the caller sleeps in finish()
};

} // namespace kelvarn::sw
