// The main loop: window messages first, then whole ticks of 1/40 s from the demo clock's
// application time, then one frame in every pass that found no message.
//
// The per-tick and per-frame work are steps, so the loop's arithmetic runs on its own in tests.
// The demo clock must have been started.
#pragma once

#include <cstdint>

struct MainLoopSteps {
    void (*updateTick)(void* user); // once in a pass in which ticks fell due
    void (*frame)(void* user);      // once in every pass without a message
    void* user;
};

// The last tick of the timeline: the loop ends in the pass whose count passes it.
constexpr uint32_t kLastTick = 4500;
constexpr int kTicksPerSecond = 40;

enum class MainLoopEnd {
    Quit,     // WM_QUIT came
    Timeline, // the tick count passed kLastTick
};

// Runs until WM_QUIT or the end of the timeline. tickCount is the demo tick the loop advances
// (the keys change it in between).
MainLoopEnd RunMainLoop(uint32_t& tickCount, const MainLoopSteps& steps);
