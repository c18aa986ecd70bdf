/*
 * Drives DemoClock through scripted sequences of waits and commands on a hand-moved FakeTime and
 * checks what each command returns. The fixture's parameter decides whether the time source offers
 * the performance counter or only the millisecond timer. Scenarios on which both timers agree run
 * under both; the behaviour that differs, elapsed time after a stop and resolution, has a suite
 * per timer. DemoClock keeps its state between calls, so that state has to be forgotten before
 * each independent sequence.
 */
#include "shell/DemoClock.h"

#include "FakeTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using C = ClockCommand;
constexpr double kAny = NAN; // the step's result is not checked

struct Step {
    double wait; // seconds that pass before the command
    ClockCommand command;
    // Start, Stop, Advance and Reset are expected to return 0; only the time queries give a
    // reading.
    double expected;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

enum Path { Counter, Milliseconds };

class DemoClockTest : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        // The choice of timer holds for a whole run, so the old run is dropped before the new
        // source goes in.
        ForgetDemoClock();
        time.at(1000.0); // the timers do not start at 0
        kelvarn::SetTimeSource(nullptr);
        source = time.source(GetParam() == Counter);
        kelvarn::SetTimeSource(&source);
    }
    void TearDown() override {
        // The source and the FakeTime its user pointer refers to are members of this fixture, so
        // it is detached before they are destroyed.
        kelvarn::SetTimeSource(nullptr);
        ForgetDemoClock();
    }

    void run(const Scenario& s) {
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            // Time moves before the command, so a step's result includes its own wait.
            time.wait(step.wait);
            double got = DemoClock(step.command);
            // A comparison with NaN cannot pass, so such a step only runs its command.
            if (!std::isnan(step.expected)) {
                EXPECT_NEAR(got, step.expected, 1e-9) << s.name << ", step " << i;
            }
        }
    }

    FakeTime time;
    kelvarn::TimeSource source;
};

// What both timers agree on.
const Scenario kShared[] = {
    {"application time counts from the first Start",
     {{0, C::Start, 0.0}, {0.5, C::AppTime, 0.5}, {1.25, C::AppTime, 1.75}}},
    {"a stop and restart continues where the clock stood",
     {{0, C::Start, 0.0},
      {3.0, C::Stop, 0.0},
      {2.0, C::AppTime, 3.0},
      {0, C::Start, 0.0},
      {1.0, C::AppTime, 4.0}}},
    {"while stopped, application time stands still",
     {{0, C::Start, 0.0}, {2.0, C::Stop, 0.0}, {1, C::AppTime, 2.0}, {5, C::AppTime, 2.0}}},
    {"a second Stop keeps the first stop instant",
     {{0, C::Start, 0.0},
      {3.0, C::Stop, 0.0},
      {1.0, C::Stop, 0.0},
      {1.0, C::Start, 0.0},
      {0.5, C::AppTime, 3.5}}},
    {"Advance moves a stopped clock on by 0.1 s",
     {{0, C::Start, 0.0},
      {1.0, C::Stop, 0.0},
      {0, C::Advance, 0.0},
      {0, C::AppTime, 1.1},
      {0, C::Advance, 0.0},
      {0, C::Start, 0.0},
      {0, C::AppTime, 1.2}}},
    {"Reset restarts application time at 0 and does not leave the stopped state",
     {{0, C::Start, 0.0},
      {2.0, C::Reset, 0.0},
      {0.5, C::AppTime, 0.5},
      {0, C::Stop, 0.0},
      {0, C::Reset, 0.0},
      {1.0, C::AppTime, 0.0}}},
    {"ElapsedTime measures from the last ElapsedTime or Start",
     {{0, C::Start, 0.0},
      {0.25, C::ElapsedTime, 0.25},
      {0.5, C::ElapsedTime, 0.5},
      {0, C::ElapsedTime, 0.0}}},
    {"AbsoluteTime reads the timer even while stopped",
     {{0, C::AbsoluteTime, 1000.0},
      {0, C::Start, 0.0},
      {1, C::Stop, 0.0},
      {2.5, C::AbsoluteTime, 1003.5}}},
    {"a command outside 0 to 6 returns -1 and changes nothing",
     {{0, C::Start, 0.0},
      {1.0, static_cast<C>(7), -1.0},
      {0, static_cast<C>(-1), -1.0},
      {0, C::AppTime, 1.0},
      {0, C::Stop, 0.0},
      {1.0, static_cast<C>(7), -1.0},
      {1.0, C::AppTime, 1.0}}},
};

TEST_P(DemoClockTest, SharedBehaviour) {
    for (const Scenario& s : kShared) {
        // Earlier scenarios have moved the time on, and the AbsoluteTime one expects exactly
        // 1000.0 at its first step.
        ForgetDemoClock();
        time.at(1000.0);
        run(s);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTimers, DemoClockTest, ::testing::Values(Counter, Milliseconds),
                         [](const auto& info) {
                             return info.param == Counter ? "Counter" : "Milliseconds";
                         });

using CounterClock = DemoClockTest;
using MillisecondClock = DemoClockTest;

// The Stop falls at 0.75 s. Neither the 0.25 s run since the last query nor the 2 s spent stopped
// is ever reported; after the restart only the new 0.125 s counts.
TEST_P(CounterClock, ElapsedTimeIsZeroWhileStoppedAndCountsFromTheStop) {
    run({"counter",
         {{0, C::Start, 0.0},
          {0.5, C::ElapsedTime, 0.5},
          {0.25, C::Stop, 0.0},
          {1.0, C::ElapsedTime, 0.0},
          {1.0, C::ElapsedTime, 0.0},
          {0, C::Start, 0.0},
          {0.125, C::ElapsedTime, 0.125}}});
}

TEST_P(CounterClock, CommandsOnAStoppedClockReadNoCounter) {
    DemoClock(C::Start);
    DemoClock(C::Stop);
    // Taken after Start and Stop, so the test does not depend on how often those two read the
    // counter. AbsoluteTime is left out of the loop because it reads the timer even while stopped.
    int reads = time.counterReads;
    for (C c : {C::AppTime, C::ElapsedTime, C::Advance, C::Reset, C::Stop}) {
        DemoClock(c);
    }
    EXPECT_EQ(time.counterReads, reads);
    DemoClock(C::Start);
    EXPECT_EQ(time.counterReads, reads + 1);
}

// The alias gives these tests a suite name of their own, so they run with this one parameter and
// not with both.
INSTANTIATE_TEST_SUITE_P(Timer, CounterClock, ::testing::Values(Counter));

// Here the 0.25 s between the last query and the Stop is still handed out, once, by the first
// query after it; the second finds nothing left.
TEST_P(MillisecondClock, ElapsedTimeAfterStopRunsUpToTheStopThenIsZero) {
    run({"milliseconds",
         {{0, C::Start, 0.0},
          {0.5, C::ElapsedTime, 0.5},
          {0.25, C::Stop, 0.0},
          {1.0, C::ElapsedTime, 0.25},
          {1.0, C::ElapsedTime, 0.0}}});
}

TEST_P(MillisecondClock, TimesResolveToWholeMilliseconds) {
    // The fake timer drops the fraction of a millisecond. The last three steps stand at 1000.0011,
    // 1000.0013 and 1000.0022 s and read 1000.001, 1000.001 and 1000.002, so the differences are
    // 1, 0 and 1 ms.
    run({"resolution",
         {{0.0004, C::AbsoluteTime, 1000.0},
          {0, C::Start, 0.0},
          {0.0007, C::ElapsedTime, 0.001}, // the timer read 1000.000, then 1000.001
          {0.0002, C::ElapsedTime, 0.0},
          {0.0009, C::ElapsedTime, 0.001}}});
    EXPECT_EQ(time.counterReads, 0);
}

TEST_P(MillisecondClock, TheTimerChoiceHoldsForTheRun) {
    // The first command has to come before the counter is made available, since it settles which
    // timer is used.
    DemoClock(C::Start);
    source.counterAvailable = true; // a counter that turns up later is not used
    kelvarn::SetTimeSource(&source);
    // 1.5 ms tells the timers apart: the millisecond timer gives 0.001, the counter would give
    // 0.0015.
    time.wait(0.0015);
    EXPECT_NEAR(DemoClock(C::AppTime), 0.001, 1e-12);
    EXPECT_EQ(time.counterReads, 0);
}

INSTANTIATE_TEST_SUITE_P(Timer, MillisecondClock, ::testing::Values(Milliseconds));

} // namespace
