#include "shell/MainLoop.h"

#include "ShellFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Runs the loop from application time 0 with steps that record the tick count of every update
// and frame; `script` runs after each frame (its index counts frames from 0) and may move the
// time or queue messages.
class MainLoopTest : public ShellTest {
protected:
    MainLoopEnd run(std::function<void(int frame)> script) {
        this->script = std::move(script);
        DemoClock(ClockCommand::Start);
        MainLoopSteps steps{[](void* u) {
                                auto* self = static_cast<MainLoopTest*>(u);
                                self->updates.push_back(engine.tickCount);
                                self->updateTimes.push_back(DemoClock(ClockCommand::AppTime));
                            },
                            [](void* u) {
                                auto* self = static_cast<MainLoopTest*>(u);
                                self->frames.push_back(engine.tickCount);
                                self->script((int)self->frames.size() - 1);
                            },
                            this};
        return RunMainLoop(engine.tickCount, steps);
    }

    void post(UINT message, WPARAM wParam) { PostMessageA(window, message, wParam, 0); }

    std::function<void(int)> script;
    std::vector<uint32_t> updates;
    std::vector<double> updateTimes;
    std::vector<uint32_t> frames;
};

TEST_F(MainLoopTest, TheFirstPassBringsTheCountToOneWithOneUpdate) {
    EXPECT_EQ(run([](int) { PostQuitMessage(0); }), MainLoopEnd::Quit);
    EXPECT_THAT(updates, ElementsAre(1u));
    EXPECT_THAT(frames, ElementsAre(1u));
}

TEST_F(MainLoopTest, FramesAreNotPacedAndASlowFrameAddsAllItsTicksInOneUpdate) {
    run([&](int frame) {
        if (frame == 1) {
            time.wait(0.1); // a frame that takes 0.1 s: four ticks fall due
        } else if (frame == 2) {
            PostQuitMessage(0);
        }
    });
    EXPECT_THAT(updates, ElementsAre(1u, 5u));
    EXPECT_THAT(frames, ElementsAre(1u, 1u, 5u)); // the second pass had no due tick
}

TEST_F(MainLoopTest, AWaitingQuitEndsTheLoopBeforeAnyFurtherTickOrFrame) {
    run([&](int) {
        time.wait(1.0);
        post(WM_USER, 0);
        PostQuitMessage(0);
    });
    EXPECT_THAT(updates, ElementsAre(1u));
    EXPECT_THAT(frames, ElementsAre(1u));
}

TEST_F(MainLoopTest, TheTimelineEndsAtCount4501WithNoUpdateOrFrame) {
    EXPECT_EQ(run([&](int frame) {
                  time.at(frame == 0 ? 112.4751 : 112.5); // ticks 4499, then 4500
              }),
              MainLoopEnd::Timeline);
    EXPECT_THAT(updates, ElementsAre(1u, 4500u));
    EXPECT_THAT(frames, ElementsAre(1u, 4500u));
    EXPECT_EQ(engine.tickCount, 4501u);
}

TEST_F(MainLoopTest, AtEveryUpdateTheCountIsTheWholeTickPlusOne) {
    // Uneven frame times through the whole timeline.
    const double frameSeconds[] = {0.007, 0.019, 0.0003, 0.061, 0.025};
    EXPECT_EQ(run([&](int frame) { time.wait(frameSeconds[frame % 5]); }), MainLoopEnd::Timeline);
    ASSERT_FALSE(updates.empty());
    for (size_t i = 0; i < updates.size(); ++i) {
        ASSERT_EQ(updates[i], (uint32_t)std::floor(updateTimes[i] * 40) + 1) << i;
    }
    EXPECT_LE(updates.back(), 4500u);
    EXPECT_GE(DemoClock(ClockCommand::AppTime), 112.5);
    EXPECT_LT(DemoClock(ClockCommand::AppTime) - 0.061, 112.5); // the first pass past the end
}

TEST_F(MainLoopTest, QWhilePausedEndsAtTheFirstDueTickAfterThePauseEnds) {
    EXPECT_EQ(run([&](int frame) {
                  if (frame == 0) {
                      time.wait(0.03); // into tick 1
                  } else if (frame == 1) {
                      post(WM_KEYDOWN, VK_PAUSE);
                      post(WM_CHAR, 'q');
                  } else if (frame < 6) {
                      time.wait(10.0); // paused: no tick falls due, frames go on
                  } else if (frame == 6) {
                      post(WM_KEYDOWN, VK_PAUSE);
                  } else {
                      time.wait(0.01);
                  }
              }),
              MainLoopEnd::Timeline);
    EXPECT_THAT(updates, ElementsAre(1u, 2u));
    // Frames 2..6 render paused at the jumped count; the pause ends after frame 6; the next due
    // tick (application time 0.05) comes two frames of 0.01 s later.
    EXPECT_THAT(frames, ElementsAre(1u, 2u, 1000000u, 1000000u, 1000000u, 1000000u, 1000000u,
                                    1000000u, 1000000u));
    EXPECT_NEAR(DemoClock(ClockCommand::AppTime), 0.05, 1e-9);
    EXPECT_EQ(MainWindowState().paused, 0);
}

TEST_F(MainLoopTest, WThreeTimesPutsTheCountSixAheadAndEndsTheDemoSixTicksEarly) {
    run([&](int frame) {
        if (frame == 0) {
            post(WM_CHAR, 'w');
            post(WM_CHAR, 'w');
            post(WM_CHAR, 'w');
        } else if (frame == 1) {
            time.at(50.0001);
        } else if (frame == 2) {
            time.at(112.3251); // tick 4493
        } else {
            time.at(112.3501); // tick 4494: the count passes 4500
        }
    });
    EXPECT_THAT(updates, ElementsAre(1u, 2007u, 4500u));
    EXPECT_THAT(frames, ElementsAre(1u, 7u, 2007u, 4500u));
    EXPECT_EQ(engine.tickCount, 4501u);
}

TEST_F(MainLoopTest, PausingForTenSecondsLosesAndRepeatsNoTick) {
    run([&](int frame) {
        if (frame == 40) {
            post(WM_KEYDOWN, VK_PAUSE);
        } else if (frame == 41) {
            time.wait(10.0);
            post(WM_KEYDOWN, VK_PAUSE);
        } else if (frame == 80) {
            PostQuitMessage(0);
        } else {
            time.wait(frame == 0 ? 0.0251 : 0.025); // off the tick boundaries
        }
    });
    // One tick a frame, before and after the pause: 1, 2, ..., with no jump of 400.
    ASSERT_EQ(updates.size(), 79u);
    for (size_t i = 0; i < updates.size(); ++i) {
        EXPECT_EQ(updates[i], i + 1) << i;
    }
}

TEST_F(MainLoopTest, EscEndsTheLoopThroughCloseDestroyAndQuit) {
    EXPECT_EQ(run([&](int) { post(WM_KEYDOWN, VK_ESCAPE); }), MainLoopEnd::Quit);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_THAT(frames, ElementsAre(1u));
}

} // namespace
