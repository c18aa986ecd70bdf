// Which tick each film frame shows, and where in the music a film starts.
#include "tools/render/FilmTimeline.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvarn::render {
namespace {

struct Case {
    uint32_t first, last, fps;
    uint64_t frames, splash;
    std::map<uint64_t, uint32_t> ticks; // frame -> the tick it shows (0: the splash)
};

const Case kCases[] = {
    // From tick 1 the splash takes the 2 s the music plays first, then one frame per tick.
    {1, 12, 40, 92, 80, {{0, 0}, {79, 0}, {80, 1}, {91, 12}}},
    {1, 4500, 40, 4580, 80, {{80, 1}, {2279, 2200}, {4579, 4500}}},
    // Slower: frame n at n / 30 s shows the tick the clock has reached then.
    {41, 60, 30, 15, 0, {{0, 41}, {1, 42}, {2, 43}, {3, 45}, {14, 59}}},
    {1, 40, 30, 90, 60, {{59, 0}, {60, 1}, {61, 2}, {62, 3}, {63, 5}, {89, 39}}},
    // Faster: ticks repeat.
    {41, 60, 60, 30, 0, {{0, 41}, {1, 41}, {2, 42}, {29, 60}}},
    // A span shorter than a frame still gets one; a rate of 1 still shows the splash twice.
    {4500, 4500, 40, 1, 0, {{0, 4500}}},
    {2, 2, 7, 1, 0, {{0, 2}}},
    {1, 1, 1, 3, 2, {{1, 0}, {2, 1}}},
};

TEST(FilmTimeline, FramesShowTheTickTheDemoClockHasReached) {
    for (const Case& c : kCases) {
        const FilmTimeline t(c.first, c.last, c.fps);
        SCOPED_TRACE(testing::Message() << c.first << ":" << c.last << " at " << c.fps);
        EXPECT_EQ(t.frameCount(), c.frames);
        EXPECT_EQ(t.splashFrames(), c.splash);
        for (const auto& [frame, tick] : c.ticks) {
            EXPECT_EQ(t.tickOfFrame(frame), tick) << "frame " << frame;
        }
        // framesOfTick agrees with tickOfFrame over the whole film, and the ticks only grow.
        std::map<uint32_t, uint64_t> shown;
        uint32_t previous = 0;
        for (uint64_t n = 0; n < t.frameCount(); ++n) {
            const uint32_t tick = t.tickOfFrame(n);
            EXPECT_GE(tick, previous) << "frame " << n;
            EXPECT_TRUE(tick == kSplashFrame || (tick >= c.first && tick <= c.last)) << tick;
            previous = tick;
            ++shown[tick];
        }
        EXPECT_EQ(shown[kSplashFrame], t.splashFrames());
        for (uint32_t tick = 1; tick <= 4500; ++tick) {
            EXPECT_EQ(t.framesOfTick(tick), shown.count(tick) ? shown[tick] : 0) << tick;
        }
    }
}

TEST(FilmTimeline, TheSoundStartsWhereTheMusicIsAtTheFilmsFirstInstant) {
    struct Row {
        uint32_t first, last, fps;
        int64_t start, length; // samples at 44.1 kHz
    };
    const Row rows[] = {
        {1, 12, 40, 0, 101430},          // 2.3 s with the splash
        {41, 60, 30, 132300, 22050},     // 2 s + 40 ticks; 15 frames of 1/30 s
        {42, 42, 40, 133403, 1103},      // 3.025 s, half a sample rounded up
        {4500, 4500, 40, 5048348, 1103}, // 2 s + 4499 / 40 s
    };
    for (const Row& r : rows) {
        const FilmTimeline t(r.first, r.last, r.fps);
        EXPECT_EQ(t.trackStartSample(44100), r.start) << r.first;
        EXPECT_EQ(t.lengthInSamples(44100), r.length) << r.first;
    }
}

} // namespace
} // namespace kelvarn::render
