// Milliseconds per drawing pass, for --bench.
//
// The device renders asynchronously: a draw call only transforms and bins triangles, the tiles
// are rendered at the next flush. A profiling frame therefore runs the frame's steps one pass
// at a time, in renderScene's order and with its state changes, and drains the device after
// each, so that every pass is charged with its own vertex and pixel work. Its overall time is
// larger than an ordinary frame's (nothing overlaps); the split is what it shows.
#pragma once

#include "GFX/Engine.h"

namespace kelvarn::render {

struct PassTimes {
    double clear = 0;     // frame begin: the clear of colour, depth and stencil
    double bsp = 0;       // pass 1
    double meshes = 0;    // pass 2
    double mirrors = 0;   // pass 3, with the reflections
    double flares = 0;    // pass 4
    double particles = 0; // pass 5
    double scroller = 0;  // the text, from tick 200 on
    double present = 0;   // scene end and frame end
    int frames = 0;
};

// Draws one frame of the current tick pass by pass and adds each pass's milliseconds.
void ProfileFrame(Engine& engine, PassTimes& times);

} // namespace kelvarn::render
