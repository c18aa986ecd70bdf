// The pool of render threads and the queue that feeds them. The calling thread pushes items
// (tiles with new work) while it goes on binning; the workers take them in push order, each
// item to one thread, and run the pool's job on it. finish() makes the calling thread take
// items too and returns when every item pushed so far is done.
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
    unsigned threads() const { return (unsigned)workers_.size() + 1; }
    bool hasWorkers() const { return !workers_.empty(); }

    // Both only while nothing is pushed and not finished. capacity bounds the items queued and
    // not yet taken at any one time.
    void setJob(Job job) { job_ = std::move(job); }
    void setCapacity(uint32_t capacity);

    // Calling thread only. push() queues an item; wake() rouses sleeping workers for the items
    // pushed since the last wake.
    void push(uint32_t item);
    void wake();
    void finish();

private:
    bool take(uint32_t& item);
    void runItem(uint32_t item, unsigned slot);
    void workerLoop(unsigned slot);
    void idle();

    std::vector<std::thread> workers_;
    Job job_;
    bool spin_ = false;
    std::unique_ptr<std::atomic<uint32_t>[]> ring_;
    uint32_t mask_ = 0;
    alignas(64) std::atomic<uint32_t> head_{0}; // next item to take
    alignas(64) std::atomic<uint32_t> tail_{0}; // one past the last item pushed
    std::atomic<uint32_t> signal_{0};           // bumped by wake(), for sleeping workers
    std::atomic<uint32_t> sleepers_{0};
    std::atomic<bool> quit_{false};
    alignas(64) std::atomic<uint32_t> outstanding_{0}; // pushed and not yet done
    std::atomic<bool> finishing_{false};               // the caller sleeps in finish()
};

} // namespace kelvarn::sw
