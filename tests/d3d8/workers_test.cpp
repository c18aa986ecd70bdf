// The render threads' queue: every item pushed runs exactly once, on one thread, and finish()
// returns only when all of them are done, however pushes and finishes interleave.
#include "platform/d3d8/software/sw_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        pool.setJob([&](uint32_t item, unsigned slot) {
            if (slot >= threads) {
                ++counts.badSlot;
            }
            if (item % 37 == 0) {
                // A slow item keeps a worker busy while more are pushed.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            counts.runs[item].fetch_add(1, std::memory_order_relaxed);
        });
        for (uint32_t round = 1; round <= 20; ++round) {
            // Pushed in bursts, woken after each, as a batch is published while it is binned;
            // some rounds pause so that the workers go idle in between.
            for (uint32_t item = 0; item < kItems; ++item) {
                pool.push(item, item / 7);
                if (item % 50 == 49) {
                    pool.wake();
                    if (round % 5 == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
            }
            pool.finish();
            uint32_t wrong = 0;
            for (auto& r : counts.runs) {
                wrong += r.load() != round;
            }
            ASSERT_EQ(wrong, 0u) << "round " << round;
        }
        EXPECT_EQ(counts.badSlot.load(), 0u);
    }
}

} // namespace
} // namespace kelvarn::sw
