// The demo clock: the program's only source of time.
//
// One operation taking a command, with its state in static storage. Application time counts the
// seconds since the first Start, not counting the time spent stopped. The clock prefers the
// performance counter and falls back to the millisecond timer (with millisecond resolution) when
// the counter is not available; the choice is made at the first command and holds for the run.
//
// Callers issue Start only to a fresh or a stopped clock and Advance only to a stopped one.
#pragma once

#include <cstdint>

enum class ClockCommand : int32_t {
    Reset = 0,        // application time restarts at 0
    Start = 1,        // leave the stopped state (on a fresh clock: set the origin of time)
    Stop = 2,         // freeze the clock
    Advance = 3,      // move a stopped clock on by 0.1 s
    AbsoluteTime = 4, // seconds on the underlying timer
    AppTime = 5,      // seconds of application time
    ElapsedTime = 6,  // seconds since the last ElapsedTime, Reset or Start (counter: or Stop)
};

// The state-changing commands return 0.0, the queries a time in seconds, and a command outside
// 0 to 6 returns -1.0 and changes nothing.
double DemoClock(ClockCommand command);

// Returns the clock to its fresh state, timer choice included, so that a test can start over on
// another time source. The program never calls it.
void ForgetDemoClock();
