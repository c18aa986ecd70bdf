// The pool of render threads and the queues that feed them. Two kinds of work: tasks (jobs of
// the stages before the tiles), which the calling thread pushes as it records draws and any
// thread takes first, in push order; and items (tiles with new work), pushed by whichever
// thread hands a finished job's commands to the tiles, each to the queue of the thread it
// names as its home. A thread takes items from its own queue in push order and, when that is
// empty, from the others', but for a worker while the calling thread records: more of the
// frame's tiles are on their way then, and a worker that waits for its own renders them where
// their colour and depth are (1,920 x 1,080 on 15 threads: 93 visits a frame away from home of
// 1,060, against 215, and 2.5 % more frames a second). Not with more threads than cores, where
// a home thread may not be running when its tiles come (32 threads on 15 cores: 374 frames a
// second against 440). finish() makes the calling thread take
// work too, anyone's, and returns when every task and item pushed so far is done.
//
// Homes keep a tile on the same thread frame after frame, so its colour and depth stay in
// that core's caches. On a CPU whose cores sit in groups with a cache of their own, tiles
// that wander between groups cost over a third of the fill rate.
//
// Items come every few microseconds while a frame is binned and a frame comes every few
// milliseconds, and waking a sleeping thread can take longer than a tile takes to render, so
// an idle worker spins for a while before it goes to sleep. It never spins when there are more
// threads than cores.
//
// The workers' idle time is counted by what the calling thread was doing meanwhile (its phase,
// as the backend sets it): recording the batch, so that the workers wait for the work it hands
// over, or waiting at a flush for the batch's last work, which leaves the threads without it
// idle. Time idle between batches is not counted.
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
    using TaskJob = std::function<void(void*, unsigned)>;
    static constexpr uint32_t kTaskCapacity = 1024;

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
    void setJobs(Job item, TaskJob task) {
        job_ = std::move(item);
        task_ = std::move(task);
    }
    void setCapacity(uint32_t capacity);

    // Calling thread only: queues a task, or gives false when kTaskCapacity wait already.
    bool pushTask(void* task);
    // One thread at a time (the pushes of two threads are ordered by some lock between them):
    // queues an item for the thread of slot home % threads().
    void push(uint32_t item, unsigned home);
    // Rouses sleeping workers for what was pushed since the last wake.
    void wake();
    // Calling thread only.
    void finish();

    enum class Phase : uint8_t { kOutside, kRecording, kFlushing };
    // Calling thread only: what it is doing, for the idle counts.
    void setPhase(Phase phase);
    // The workers' idle time so far, in StageTicks (sw_clock.h), while the calling thread
    // recorded and while it flushed.
    struct IdleTicks {
        uint64_t recording = 0, flushing = 0;
    };
    IdleTicks idleTicks() const;
    void resetIdleTicks();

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

    // A task, or else an item.
    struct Work {
        void* task;
        uint32_t item;
    };

    void restart(unsigned threads, uint32_t capacity);
    bool takeFrom(Queue& q, uint32_t& item);
    bool takeTask(void*& task);
    bool take(unsigned slot, Work& work);
    // Whether a worker of that slot may take another's items now (see above).
    bool maySteal(unsigned slot) const {
        return slot == 0 || !spin_ || phase_.load(std::memory_order_relaxed) != Phase::kRecording;
    }
    // Whether there is anything the thread of that slot may take.
    bool anyQueued(unsigned slot) const;
    void run(const Work& work, unsigned slot);
    void workerLoop(unsigned slot);
    void idle(unsigned slot);
    void countIdle(unsigned slot, Phase phase, uint32_t changes, uint64_t start);

    std::vector<std::thread> workers_;
    unsigned threads_ = 1; // set before the workers start, which read it
    Job job_;
    TaskJob task_;
    struct alignas(64) TaskRing {
        std::unique_ptr<std::atomic<void*>[]> tasks { new std::atomic<void*>[ kTaskCapacity ] };
        alignas(64) std::atomic<uint32_t> head{0};
        alignas(64) std::atomic<uint32_t> tail{0};
    } tasks_;
    bool spin_ = false;
    uint32_t capacity_ = 1;
    uint32_t mask_ = 0;
    std::unique_ptr<Queue[]> queues_; // one a slot
    struct alignas(64) SlotIdle {
        std::atomic<uint64_t> recording{0}, flushing{0}; // written by the slot's worker only
    };
    std::unique_ptr<SlotIdle[]> idle_; // one a slot
    // The phase, changed by the calling thread only, and when each of the last changes was made,
    // by the number of changes: an idle time counts up to the first change after its start.
    static constexpr uint32_t kChangesKept = 8;
    std::atomic<Phase> phase_{Phase::kOutside};
    std::atomic<uint32_t> changes_{0};
    std::atomic<uint64_t> changedAt_[kChangesKept] = {};
    IdleTicks kept_; // counted by the workers of before the last restart
    alignas(64) std::atomic<uint32_t> signal_{0}; // bumped by wake(), for sleeping workers
    std::atomic<uint32_t> sleepers_{0};
    std::atomic<bool> quit_{false};
    alignas(64) std::atomic<uint32_t> outstanding_{0}; // pushed and not yet done
    std::atomic<bool> finishing_{false};               // the caller sleeps in finish()
};

} // namespace kelvarn::sw
