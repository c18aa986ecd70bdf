// Which render thread takes a tile first: its home. Each thread has one run of tiles in screen
// order, so that neighbours in a row, whose lines the caches fetch together, share a thread and
// a thread keeps its tiles from one frame to the next. A thread that runs out of its own takes
// the others'; a stolen tile renders a quarter to a half slower than at home, its colour and
// depth being in another core's cache.
//
// Equal runs would be stolen from every frame: cores run at different speeds while other work
// shares the machine, and tiles cost differently. So the runs follow the work: the threads note
// what each visit of a tile shaded, and once a screen's worth is noted the runs are drawn again,
// each thread's run as much of that work as it did itself, half-way from its last share, so that
// one odd frame moves the runs only a little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvarn::sw {

class TileHomes {
public:
    // Equal runs, and nothing noted.
    void reset(uint32_t tiles, unsigned threads, uint64_t screenPixels);

    uint16_t home(uint32_t tile) const { return home_[tile]; }

    // A render thread's visit of a tile: the pixels it shaded and the commands it went through.
    // A tile is visited by one thread at a time.
    void noteVisit(uint32_t tile, unsigned slot, uint64_t pixels, uint32_t commands) {
        uint64_t work = pixels + kCommandWork * commands;
        tileWork_[tile].work += work;
        slotWork_[slot].work += work;
    }

    // Calling thread, while no tile is being rendered.
    void rebalance();

private:
    // A command's setup in a tile, in pixels' worth of work.
    static constexpr uint64_t kCommandWork = 64;

    struct alignas(64) Work {
        uint64_t work = 0;
    };

    void drawRuns(bool byWork);

    std::vector<uint16_t> home_;
    std::vector<Work> tileWork_; // each on its own line: neighbours may be on two threads
    std::vector<Work> slotWork_;
    std::vector<double> share_; // of the work, each thread's run
    uint64_t screenPixels_ = 0;
};

} // namespace kelvarn::sw
