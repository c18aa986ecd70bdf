// The render threads' runs of tiles: equal before anything is known, then drawn after the work
// each thread did and each tile cost.
#include "platform/d3d8/software/sw_homes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelvarn::sw {
namespace {

std::vector<uint32_t> runLengths(const TileHomes& homes, uint32_t tiles, unsigned threads) {
    std::vector<uint32_t> lengths(threads, 0);
    for (uint32_t t = 0; t < tiles; ++t) {
        EXPECT_LT(homes.home(t), threads) << "tile " << t;
        if (t > 0) {
            EXPECT_GE(homes.home(t), homes.home(t - 1)) << "runs in screen order, tile " << t;
        }
        if (homes.home(t) < threads) {
            ++lengths[homes.home(t)];
        }
    }
    return lengths;
}

TEST(TileHomesTest, EqualRunsBeforeAnyWorkIsNoted) {
    struct Case {
        uint32_t tiles;
        unsigned threads;
    };
    for (Case c : {Case{510, 8}, Case{510, 15}, Case{10, 16}, Case{1, 1}, Case{7, 1}}) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles, " << c.threads << " threads");
        TileHomes homes;
        homes.reset(c.tiles, c.threads, 1000);
        std::vector<uint32_t> lengths = runLengths(homes, c.tiles, c.threads);
        auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
        EXPECT_LE(*longest - *shortest, 1u);
    }
}

TEST(TileHomesTest, ARunTakesTheShareOfTheWorkItsThreadDid) {
    // 100 tiles of equal cost; thread 0 did three quarters of them (it stole from thread 1).
    // Its share moves half-way from 1/2 to 3/4: 62.5 tiles' worth.
    constexpr uint32_t kTiles = 100;
    TileHomes homes;
    homes.reset(kTiles, 2, 5000);
    for (uint32_t t = 0; t < kTiles; ++t) {
        homes.noteVisit(t, t < 75 ? 0 : 1, 100, 0);
    }
    homes.rebalance();
    std::vector<uint32_t> lengths = runLengths(homes, kTiles, 2);
    EXPECT_NEAR(lengths[0], 62.5, 1.0);
    EXPECT_EQ(lengths[0] + lengths[1], kTiles);
}

TEST(TileHomesTest, RunsWeighTilesByTheirWork) {
    // The first 10 tiles cost 100 times the others; both threads did half the work. Each run
    // then holds half the work, within one tile's.
    constexpr uint32_t kTiles = 100;
    std::vector<uint64_t> work(kTiles);
    TileHomes homes;
    homes.reset(kTiles, 2, 1000);
    uint64_t total = 0;
    for (uint32_t t = 0; t < kTiles; ++t) {
        work[t] = t < 10 ? 1000 : 10;
        total += work[t];
    }
    uint64_t noted = 0;
    for (uint32_t t = 0; t < kTiles; ++t) {
        homes.noteVisit(t, noted < total / 2 ? 0 : 1, work[t], 0);
        noted += work[t];
    }
    homes.rebalance();
    uint64_t inFirst = 0;
    for (uint32_t t = 0; t < kTiles; ++t) {
        inFirst += homes.home(t) == 0 ? work[t] : 0;
    }
    EXPECT_NEAR((double)inFirst, (double)total / 2, 1000.0);
    EXPECT_LT(runLengths(homes, kTiles, 2)[0], 10u);
}

TEST(TileHomesTest, RunsChangeOnlyOnceAScreensWorthIsNoted) {
    constexpr uint32_t kTiles = 40;
    TileHomes homes;
    homes.reset(kTiles, 2, 4000);
    // Thread 0 does all the work, a quarter of a screen at a time.
    for (int round = 1; round <= 4; ++round) {
        for (uint32_t t = 0; t < kTiles; ++t) {
            homes.noteVisit(t, 0, 25, 0);
        }
        homes.rebalance();
        std::vector<uint32_t> lengths = runLengths(homes, kTiles, 2);
        if (round < 4) {
            EXPECT_EQ(lengths[0], kTiles / 2) << "round " << round;
        } else {
            EXPECT_NEAR(lengths[0], 30.0, 1.0); // half-way from 1/2 to all of it
        }
    }
}

} // namespace
} // namespace kelvarn::sw
