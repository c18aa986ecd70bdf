/*
 * Runs one process-wide stopwatch behind a single command function. The first call picks the
 * performance counter or, failing that, the millisecond timer, and the choice holds until the
 * state is forgotten. While the clock is stopped, application and elapsed time are read from the
 * stop instant instead of the live timer. The state has no locking, so calls belong on one thread.
 */
#include "shell/DemoClock.h"

#include "platform/win32/win32.h"

namespace {

struct ClockState {
    bool initialised;
    bool useCounter;
    int64_t ticksPerSecond;
    // Counter path, in counts. "Stopped" is stopTime != 0.
    int64_t baseTime;
    int64_t stopTime;
    int64_t lastElapsedTime;
    // Millisecond-timer path, in seconds. "Stopped" is stopSeconds != 0.0.
    double baseSeconds;
    double stopSeconds;
    double lastElapsedSeconds;
};

ClockState state;

double counterPath(ClockCommand command) {
    int64_t now;
    // Start needs the live time to measure the pause, and AbsoluteTime ignores stops.
    if (state.stopTime != 0 && command != ClockCommand::Start &&
        command != ClockCommand::AbsoluteTime) {
        now = state.stopTime;
    } else {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        now = counter.QuadPart;
    }
    const double perSecond = (double)state.ticksPerSecond;
    switch (command) {
    case ClockCommand::Reset:
        state.baseTime = now;
        state.lastElapsedTime = now;
        return 0.0;
    case ClockCommand::Start:
        // Shifts the base by the length of the pause. With base 100, stop 300 and now 500, the
        // base becomes 300, so AppTime resumes at 200 counts.
        state.baseTime += now - state.stopTime;
        state.stopTime = 0;
        state.lastElapsedTime = now;
        return 0.0;
    case ClockCommand::Stop:
        state.stopTime = now;
        state.lastElapsedTime = now;
        return 0.0;
    case ClockCommand::Advance:
        // Steps a stopped clock by a tenth of a second: 100000 counts at 1000000 per second.
        state.stopTime += state.ticksPerSecond / 10;
        return 0.0;
    case ClockCommand::AbsoluteTime:
        return (double)now / perSecond;
    case ClockCommand::AppTime:
        return (double)(now - state.baseTime) / perSecond;
    case ClockCommand::ElapsedTime: {
        int64_t elapsed = now - state.lastElapsedTime;
        // Each query starts the next interval, so two readers would split the elapsed time between
        // them.
        state.lastElapsedTime = now;
        return (double)elapsed / perSecond;
    }
    }
    return -1.0;
}

double millisecondPath(ClockCommand command) {
    double now;
    if (state.stopSeconds != 0.0 && command != ClockCommand::Start &&
        command != ClockCommand::AbsoluteTime) {
        now = state.stopSeconds;
    } else {
        now = (double)timeGetTime() * 0.001;
    }
    switch (command) {
    case ClockCommand::Reset:
        state.baseSeconds = now;
        state.lastElapsedSeconds = now;
        return 0.0;
    case ClockCommand::Start:
        // Same shift in seconds: base 10, stop 12 and now 15 give base 13, and AppTime resumes at
        // 2.
        state.baseSeconds += now - state.stopSeconds;
        state.stopSeconds = 0.0;
        state.lastElapsedSeconds = now;
        return 0.0;
    case ClockCommand::Stop:
        state.stopSeconds = now; // the reference of ElapsedTime stays where it was
        return 0.0;
    case ClockCommand::Advance:
        state.stopSeconds += 0.1;
        return 0.0;
    case ClockCommand::AbsoluteTime:
        return now;
    case ClockCommand::AppTime:
        return now - state.baseSeconds;
    case ClockCommand::ElapsedTime: {
        double elapsed = now - state.lastElapsedSeconds;
        state.lastElapsedSeconds = now;
        return elapsed;
    }
    }
    return -1.0;
}

} // namespace

double DemoClock(ClockCommand command) {
    if (!state.initialised) {
        state.initialised = true;
        LARGE_INTEGER frequency;
        state.useCounter = QueryPerformanceFrequency(&frequency) != FALSE;
        if (state.useCounter) {
            state.ticksPerSecond = frequency.QuadPart;
        }
    }
    int32_t code = static_cast<int32_t>(command);
    // Checked after the setup above, so even a rejected command fixes the choice of timer.
    if (code < 0 || code > 6) {
        return -1.0;
    }
    return state.useCounter ? counterPath(command) : millisecondPath(command);
}

void ForgetDemoClock() {
    // Needed after the time source changes, since the timer choice and frequency are cached.
    state = ClockState{};
}
