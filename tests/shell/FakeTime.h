// A time source the test moves by hand: one microsecond counter behind both the performance
// counter (1 MHz) and the millisecond timer.
#pragma once

#include "platform/win32/kelvarn_win32.h"

#include <cmath>

struct FakeTime {
    LONGLONG microseconds = 0;
    int counterReads = 0;

    void wait(double seconds) { microseconds += std::llround(seconds * 1e6); }
    void at(double seconds) { microseconds = std::llround(seconds * 1e6); }

    kelvarn::TimeSource source(bool counterAvailable) {
        kelvarn::TimeSource s;
        s.counterAvailable = counterAvailable;
        s.frequency = 1000000;
        s.counter = [](void* u) {
            auto* t = static_cast<FakeTime*>(u);
            t->counterReads++;
            return t->microseconds;
        };
        s.milliseconds = [](void* u) {
            return (DWORD)(static_cast<FakeTime*>(u)->microseconds / 1000);
        };
        s.sleep = [](DWORD ms, void* u) { static_cast<FakeTime*>(u)->microseconds += ms * 1000LL; };
        s.user = this;
        return s;
    }
};
