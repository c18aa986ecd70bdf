/*
 * Answers the Win32 timing calls (performance counter, tick count and sleep) through one
 * replaceable set of callbacks held in gSource. It starts as the system source, built on the
 * monotonic clock and nanosleep; SetTimeSource swaps in another source or restores that one. The
 * Win32 functions call the callbacks without a null check, so SetTimeSource has to fill in each
 * one the caller left empty.
 */
#include "platform/win32/kelvarn_win32.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr LONGLONG kNanosecondsPerSecond = 1000000000;

LONGLONG monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (LONGLONG)ts.tv_sec * kNanosecondsPerSecond + ts.tv_nsec;
}

LONGLONG systemCounter(void*) {
    return monotonicNanoseconds();
}

DWORD systemMilliseconds(void*) {
    // The cast keeps the low 32 bits, so the value wraps to 0 after 4294967296 ms, about 49.7
    // days.
    return (DWORD)(monotonicNanoseconds() / 1000000);
}

void systemSleep(DWORD ms, void*) {
    timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back into ts, so after a signal only the remainder is
    // slept. 2500 ms starts as 2 s and 500000000 ns.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

kelvarn::TimeSource systemSource() {
    kelvarn::TimeSource s;
    s.counterAvailable = true;
    s.frequency = kNanosecondsPerSecond;
    s.counter = systemCounter;
    s.milliseconds = systemMilliseconds;
    s.sleep = systemSleep;
    return s;
}

kelvarn::TimeSource gSource = systemSource();

} // namespace

namespace kelvarn {

void SetTimeSource(const TimeSource* source) {
    TimeSource system = systemSource();
    if (!source) {
        gSource = system;
        return;
    }
    // The struct is copied, so the caller's own need not outlive this call.
    gSource = *source;
    if (!gSource.counter) {
        gSource.counter = system.counter;
    }
    if (!gSource.milliseconds) {
        gSource.milliseconds = system.milliseconds;
    }
    if (!gSource.sleep) {
        gSource.sleep = system.sleep;
    }
}

} // namespace kelvarn

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    bool available = gSource.counterAvailable && gSource.frequency > 0;
    if (lpFrequency) {
        lpFrequency->QuadPart = available ? gSource.frequency : 0;
    }
    return available && lpFrequency ? TRUE : FALSE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) {
        return FALSE;
    }
    if (!gSource.counterAvailable) {
        lpPerformanceCount->QuadPart = 0;
        return FALSE;
    }
    lpPerformanceCount->QuadPart = gSource.counter(gSource.user);
    return TRUE;
}

DWORD WINAPI timeGetTime() {
    return gSource.milliseconds(gSource.user);
}

DWORD WINAPI GetTickCount() {
    return gSource.milliseconds(gSource.user);
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    gSource.sleep(dwMilliseconds, gSource.user);
}
