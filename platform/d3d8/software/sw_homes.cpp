#include "platform/d3d8/software/sw_homes.h"

namespace kelvarn::sw {

void TileHomes::reset(uint32_t tiles, unsigned threads, uint64_t screenPixels) {
    if (threads < 1) {
        threads = 1;
    }
    home_.assign(tiles, 0);
    tileWork_.assign(tiles, Work{});
    slotWork_.assign(threads, Work{});
    share_.assign(threads, 1.0 / threads);
    screenPixels_ = screenPixels;
    drawRuns(false);
}

void TileHomes::rebalance() {
    uint64_t total = 0;
    for (const Work& w : slotWork_) {
        total += w.work;
    }
    if (total < screenPixels_) {
        return;
    }
    if (share_.size() > 1) {
        for (std::size_t slot = 0; slot < share_.size(); ++slot) {
            share_[slot] = 0.5 * share_[slot] + 0.5 * (double)slotWork_[slot].work / (double)total;
        }
        drawRuns(true);
    }
    for (Work& w : tileWork_) {
        w = Work{};
    }
    for (Work& w : slotWork_) {
        w = Work{};
    }
}

void TileHomes::drawRuns(bool byWork) {
    // A thread's run ends where the work of the tiles before it reaches the shares so far;
    // without work noted, every tile weighs the same.
    double total = 0;
    for (const Work& w : tileWork_) {
        total += byWork ? (double)w.work : 1.0;
    }
    std::size_t slot = 0, last = share_.size() - 1;
    double end = share_[0] * total, before = 0;
    for (std::size_t tile = 0; tile < home_.size(); ++tile) {
        double weight = byWork ? (double)tileWork_[tile].work : 1.0;
        // A tile goes to the run that holds the middle of its work.
        while (slot < last && before + 0.5 * weight > end) {
            end += share_[++slot] * total;
        }
        home_[tile] = (uint16_t)slot;
        before += weight;
    }
}

} // namespace kelvarn::sw
