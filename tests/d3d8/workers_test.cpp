// The render threads' queue: every task and item pushed runs exactly once, on one thread, and
// finish() returns only when all of them are done, however pushes and finishes interleave and
// whichever thread pushes the items.
#include "platform/d3d8/software/sw_workers.h"

#include "platform/d3d8/software/sw_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvarn::sw {
namespace {

struct Counts {
    std::vector<std::atomic<uint32_t>> runs;
    std::atomic<uint32_t> badSlot{0};
    explicit Counts(size_t items) : runs(items) {}
};

TEST(WorkerPoolTest, EveryItemRunsOnceAndFinishWaitsForAll) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With more threads than cores the workers sleep instead of spinning.
    for (unsigned threads : {1u, 2u, 8u, 2 * cores + 1}) {
        SCOPED_TRACE(threads);
        constexpr uint32_t kItems = 300;
        Counts counts(kItems);
        WorkerPool pool;
        pool.resize(threads);
        pool.setCapacity(kItems);
        // A task stands for a job of the stages before the tiles: it hands out ten items, one
        // thread at a time, as a finished job's tiles are published.
        constexpr uint32_t kPerTask = 10;
        std::vector<uint32_t> taskIds(kItems / kPerTask);
        std::vector<std::atomic<uint32_t>> taskRuns(taskIds.size());
        std::mutex publishing;
        pool.setJobs(
            [&](uint32_t item, unsigned slot) {
                if (slot >= threads) {
                    ++counts.badSlot;
                }
                if (item % 37 == 0) {
                    // A slow item keeps a worker busy while more are pushed.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                counts.runs[item].fetch_add(1, std::memory_order_relaxed);
            },
            [&](void* task, unsigned slot) {
                if (slot >= threads) {
                    ++counts.badSlot;
                }
                const uint32_t t = *static_cast<uint32_t*>(task);
                taskRuns[t].fetch_add(1, std::memory_order_relaxed);
                std::lock_guard<std::mutex> lock(publishing);
                for (uint32_t item = t * kPerTask; item < (t + 1) * kPerTask; ++item) {
                    pool.push(item, item / 7);
                }
                pool.wake();
            });
        for (uint32_t round = 1; round <= 20; ++round) {
            // Pushed in bursts, woken after each, as a batch is published while it is binned;
            // some rounds pause so that the workers go idle in between. Odd rounds hand the
            // items out through tasks. Half the rounds are pushed while the caller records,
            // when the workers take only their own items, and finished while it flushes.
            const bool phased = round % 4 >= 2;
            if (phased) {
                pool.setPhase(WorkerPool::Phase::kRecording);
            }
            if (round % 2 == 1) {
                for (uint32_t t = 0; t < taskIds.size(); ++t) {
                    taskIds[t] = t;
                    ASSERT_TRUE(pool.pushTask(&taskIds[t]));
                    if (t % 5 == 4) {
                        pool.wake();
                    }
                }
            } else {
                for (uint32_t item = 0; item < kItems; ++item) {
                    pool.push(item, item / 7);
                    if (item % 50 == 49) {
                        pool.wake();
                        if (round % 5 == 0) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                    }
                }
            }
            if (phased) {
                pool.setPhase(WorkerPool::Phase::kFlushing);
            }
            pool.finish();
            pool.setPhase(WorkerPool::Phase::kOutside);
            for (uint32_t t = 0; t < taskIds.size() && round % 2 == 1; ++t) {
                ASSERT_EQ(taskRuns[t].load(), (round + 1) / 2) << "task " << t;
            }
            uint32_t wrong = 0;
            for (auto& r : counts.runs) {
                wrong += r.load() != round;
            }
            ASSERT_EQ(wrong, 0u) << "round " << round;
        }
        EXPECT_EQ(counts.badSlot.load(), 0u);
    }
}

// The workers' idle time counts while the caller records or flushes, and never the time
// between batches, however long a worker sleeps through it.
TEST(WorkerPoolTest, IdleTimeCountsOnlyWhileABatchIsOpen) {
    using namespace std::chrono_literals;
    using Phase = WorkerPool::Phase;
    WorkerPool pool;
    pool.resize(3);
    pool.setCapacity(4);
    pool.setJobs([](uint32_t, unsigned) {}, [](void*, unsigned) {});
    std::this_thread::sleep_for(5ms);
    pool.wake();
    std::this_thread::sleep_for(1ms);
    EXPECT_EQ(pool.idleTicks().recording + pool.idleTicks().flushing, 0u);

    const uint64_t opened = StageTicks();
    pool.setPhase(Phase::kRecording);
    pool.wake(); // as the backend does at a batch's first item
    // Spans of tens of milliseconds, so that a busy machine still runs every worker in each.
    std::this_thread::sleep_for(20ms);
    pool.setPhase(Phase::kFlushing);
    pool.wake(); // the workers count their span up to the flush and wait again, flushing
    std::this_thread::sleep_for(10ms);
    pool.finish(); // wakes them again: they wait on, flushing, until the batch closes
    std::this_thread::sleep_for(10ms);
    pool.setPhase(Phase::kOutside);
    const uint64_t closed = StageTicks();
    std::this_thread::sleep_for(60ms);
    pool.wake(); // ends the spans begun at the flush
    std::this_thread::sleep_for(2ms);

    const WorkerPool::IdleTicks idle = pool.idleTicks();
    EXPECT_GT(idle.recording, 0u);
    EXPECT_GT(idle.flushing, 0u);
    // Two workers, each idle at most the whole time the batch was open.
    EXPECT_LE(idle.recording + idle.flushing, 2 * (closed - opened));
    pool.resetIdleTicks();
    EXPECT_EQ(pool.idleTicks().recording + pool.idleTicks().flushing, 0u);
}

} // namespace
} // namespace kelvarn::sw
