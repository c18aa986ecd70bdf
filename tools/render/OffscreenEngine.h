// The demo's start-up, frame and teardown on an offscreen device, for kelvarn-render and the
// render tests.
//
// Start-up is the demo's own (device initialisation, the scene "TEST2.BSP" from Scene.dat, the
// scroller text from Text1.txt, the splash picture), read from the working directory, with the
// launcher's choice replaced by a windowed width x height mode on a single adapter that has no
// display: the device is created without a window and Present shows nothing. No window and no
// sound exist; the sound library's load reads 0.
#pragma once

#include "GFX/Engine.h"
#include "platform/d3d8/kelvarn_d3d8.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvarn::render {

// The tick from which the scroller draws, as in the demo's main loop.
constexpr uint32_t kScrollerStartTick = 200;
// The last tick of the timeline.
constexpr uint32_t kLastTick = 4500;

// One adapter without a display whose only mode (and desktop mode) is width x height, for the
// device given.
std::vector<FakeAdapter> OffscreenAdapter(UINT width, UINT height,
                                          DeviceKind device = DeviceKind::Software);
// The display settings the options page applies for that mode in a window: 32 bits, 60 Hz,
// hardware vertex processing, a D24S8 depth-stencil buffer.
void ApplyWindowedMode(Engine& engine, UINT width, UINT height);

class OffscreenEngine {
public:
    // threads 0: one render thread per core. The engine must be fresh (zero-filled).
    OffscreenEngine(Engine& engine, UINT width, UINT height, UINT threads,
                    DeviceKind device = DeviceKind::Software);
    ~OffscreenEngine(); // the engine teardown
    OffscreenEngine(const OffscreenEngine&) = delete;
    OffscreenEngine& operator=(const OffscreenEngine&) = delete;

    bool hasDevice() const { return engine_.device != nullptr; }
    Engine& engine() { return engine_; }

    // The main loop's tick step at one tick per pass: tickCount + 1, then the tick update.
    void advanceTick();
    // One frame as the main loop draws it: frame begin, scene, scene end, the scroller from tick
    // 200 on, frame end (Present resolves the frame offscreen).
    void renderFrame();

private:
    Engine& engine_;
    std::unique_ptr<ScopedAdapterOverride> adapter_;
};

} // namespace kelvarn::render
