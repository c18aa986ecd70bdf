// The pool of render threads. run() hands out job indices 0..count-1 to the workers and the
// calling thread and returns when every job is done; each job runs on exactly one thread.
//
// A flush comes every few milliseconds, and waking a sleeping thread can take longer than a
// tile takes to render, so a worker that runs out of jobs first spins for a while on the
// start of the next run before it goes to sleep. It never spins when there are more threads
// than cores.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace kelvarn::sw {

class WorkerPool {
public:
    WorkerPool() = default;
    ~WorkerPool() { resize(1); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // threads counts the calling thread: 1 means no extra threads.
    void resize(unsigned threads);
    unsigned threads() const { return (unsigned)workers_.size() + 1; }

    // job(index, threadSlot): threadSlot is 0 for the caller and 1..n-1 for the workers.
    void run(unsigned count, const std::function<void(unsigned, unsigned)>& job);

private:
    void workerLoop(unsigned slot, uint32_t seen);
    void drain(unsigned slot);
    // Waits until value differs from old: spinning first if allowed, then sleeping.
    void awaitChange(const std::atomic<uint32_t>& value, uint32_t old) const;

    std::vector<std::thread> workers_;
    const std::function<void(unsigned, unsigned)>* job_ = nullptr;
    unsigned count_ = 0;
    bool spin_ = false;
    std::atomic<uint32_t> generation_{0}; // bumped to start a run (and to quit)
    std::atomic<uint32_t> busy_{0};       // workers still in the current run
    std::atomic<unsigned> next_{0};
    std::atomic<bool> quit_{false};
};

} // namespace kelvarn::sw
