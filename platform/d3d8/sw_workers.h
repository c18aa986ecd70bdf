// The pool of render threads. run() hands out job indices 0..count-1 to the workers and the
// calling thread and returns when every job is done; each job runs on exactly one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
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
    void workerLoop(unsigned slot);
    void drain(unsigned slot);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(unsigned, unsigned)>* job_ = nullptr;
    unsigned count_ = 0;
    std::atomic<unsigned> next_{0};
    unsigned busy_ = 0;
    uint64_t generation_ = 0;
    bool quit_ = false;
};

} // namespace kelvarn::sw
