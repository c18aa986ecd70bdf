// The progress of a long capture as one line on a terminal, redrawn in place: frames done of
// the total, frames per second so far and the time left at that rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace kelvarn::render {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Draws nothing unless `enabled`; writes to `out`.
    ProgressLine(std::FILE* out, bool enabled, uint64_t total);

    // May be called from any thread; redraws at most a few times a second, and always for the
    // last frame.
    void update(uint64_t done);
    // Ends the line, leaving its last state on the screen.
    void finish();
    // Erases the line, so that a message can take its place.
    void erase();

    // The line's text for `done` frames after `elapsed`, e.g.
    // "frame 120/4580, 48.0 fps, 1:33 left".
    static std::string Text(uint64_t done, uint64_t total, Clock::duration elapsed);

private:
    std::FILE* out_;
    bool enabled_;
    uint64_t total_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_{};
    bool drawn_ = false;
    std::mutex lock_;
};

} // namespace kelvarn::render
