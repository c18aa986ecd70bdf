#include "platform/d3d8/sw_workers.h"

namespace kelvarn::sw {

void WorkerPool::resize(unsigned threads) {
    if (threads < 1) {
        threads = 1;
    }
    if (threads == this->threads()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
    quit_ = false;
    for (unsigned slot = 1; slot < threads; ++slot) {
        workers_.emplace_back([this, slot] { workerLoop(slot); });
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_ = (unsigned)workers_.size();
        ++generation_;
    }
    wake_.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void WorkerPool::workerLoop(unsigned slot) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) {
                return;
            }
            seen = generation_;
        }
        drain(slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) {
                done_.notify_one();
            }
        }
    }
}

} // namespace kelvarn::sw
