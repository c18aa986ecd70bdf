// Which tick each frame of a film shows, and where in the music the film starts.
//
// Times are counted on the music's clock, in units of 1/40 s from the start of the track: the
// demo starts the music with the splash, 2 s (80 units) before application time 0, and tick k
// is on the screen from unit 80 + k - 1 to unit 80 + k. A film of the ticks A to B covers the
// units from its start to 80 + B; frame n is taken at n / fps seconds after the film's start
// and shows what the demo shows at that instant, so every rate keeps the demo's speed.
//
// A film whose span starts at tick 1 opens with the splash, as the viewer sees it while the
// music's first 2 s play; a film that starts later starts at tick A, and its sound at the
// matching position of the track.
#pragma once

#include <cstdint>

namespace kelvarn::render {

// The demo's tick rate, frames per second of a film that shows every tick once.
constexpr uint32_t kTicksPerSecond = 40;
// How long the music plays before tick 1, in ticks.
constexpr uint32_t kSplashTicks = 80;
// The frame rates a film may have.
constexpr uint32_t kMinFilmFps = 1;
constexpr uint32_t kMaxFilmFps = 240;

// The tick a film frame shows in place of a tick when it falls in the splash.
constexpr uint32_t kSplashFrame = 0;

class FilmTimeline {
public:
    // 1 <= firstTick <= lastTick, fps from kMinFilmFps to kMaxFilmFps.
    FilmTimeline(uint32_t firstTick, uint32_t lastTick, uint32_t fps);

    uint32_t fps() const { return fps_; }
    uint64_t frameCount() const { return frameCount_; }
    // The frames at the film's start that show the splash (2 * fps when the span starts at 1).
    uint64_t splashFrames() const;

    // The tick frame n shows, or kSplashFrame.
    uint32_t tickOfFrame(uint64_t frame) const;
    // How many consecutive frames show the tick (0 for a tick that falls between two frames
    // or outside the span); the first of them follows the frames of every earlier tick.
    uint64_t framesOfTick(uint32_t tick) const;

    // The position in the track at the film's first instant, as samples at `rate` per second
    // (a half sample is rounded up).
    int64_t trackStartSample(uint32_t rate) const;
    // The film's length: frameCount / fps seconds, as samples at `rate`, rounded up.
    int64_t lengthInSamples(uint32_t rate) const;

private:
    // The first frame taken at or after music unit `unit` (the film starting at startUnit_).
    uint64_t firstFrameAtOrAfter(uint64_t unit) const;

    uint32_t fps_;
    uint64_t startUnit_; // music units before the film's first instant
    uint64_t endUnit_;   // the end of the last tick, in music units
    uint64_t frameCount_;
};

} // namespace kelvarn::render
