#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_win32.h"

namespace {

constexpr LONGLONG kNanosecondsPerSecond = 1000000000;

LONGLONG systemCounter(void*) {
    return kelvarn::win32::SystemCounter();
}

DWORD systemMilliseconds(void*) {
    return (DWORD)(kelvarn::win32::SystemCounter() / 1000000);
}

// The system's sleep stays a direct call (sleep left empty): in a browser it suspends the
// program, which only works along calls the build can follow.
kelvarn::TimeSource systemSource() {
    kelvarn::TimeSource s;
    s.counterAvailable = true;
    s.frequency = kNanosecondsPerSecond;
    s.counter = systemCounter;
    s.milliseconds = systemMilliseconds;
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
    gSource = *source;
    if (!gSource.counter) {
        gSource.counter = system.counter;
    }
    if (!gSource.milliseconds) {
        gSource.milliseconds = system.milliseconds;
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
    if (gSource.sleep) {
        gSource.sleep(dwMilliseconds, gSource.user);
    } else {
        kelvarn::win32::SystemSleep(dwMilliseconds);
    }
}
