// Kelvarn's own controls over the windowing layer: the replaceable time source, whether top-level
// windows get an SDL window, and the SDL window behind a window handle. Nothing here is part of
// the platform interface the engine is written against.
#pragma once

#include "platform/win32/win32.h"

namespace kelvarn {

// The time source behind QueryPerformanceFrequency, QueryPerformanceCounter, timeGetTime,
// GetTickCount and Sleep. Tests install one to run the clock and the loop on exact instants.
struct TimeSource {
    // QueryPerformanceFrequency reports FALSE (and the clock falls back to the millisecond timer)
    // when this is false or frequency is not positive.
    bool counterAvailable = true;
    LONGLONG frequency = 1000000; // counts per second
    // Each hook left at nullptr keeps the system's.
    LONGLONG (*counter)(void* user) = nullptr;     // the performance counter now
    DWORD (*milliseconds)(void* user) = nullptr;   // the millisecond timer now (wraps at 2^32)
    void (*sleep)(DWORD ms, void* user) = nullptr; // Sleep
    void* user = nullptr;
};

// Installs a time source (copied); nullptr restores the system's monotonic clock.
void SetTimeSource(const TimeSource* source);

// While it lives, the given time source is installed; the system's is restored afterwards.
class ScopedTimeSource {
public:
    explicit ScopedTimeSource(const TimeSource& source) { SetTimeSource(&source); }
    ~ScopedTimeSource() { SetTimeSource(nullptr); }
    ScopedTimeSource(const ScopedTimeSource&) = delete;
    ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;
};

// Whether top-level windows created from now on get an SDL window (default: yes, when SDL's video
// subsystem starts). With false, windows exist only in the layer's model: messages, procedures
// and the queue work without a display.
void SetNativeWindowsEnabled(bool enabled);

// The SDL_Window* that shows a window, as void* so that callers need no SDL header; nullptr for
// a window without one (a child, a dialog shown by another backend, a model-only window, a
// destroyed or unknown handle).
void* GetNativeWindow(HWND hWnd);
// The same window made able to hold an OpenGL context: SDL fixes a window's pixel format when it
// makes it, so a window made without one is made anew (same handle, title, place, size, style
// and visibility; events keep coming to the handle). nullptr where it cannot be.
void* GetOpenGlNativeWindow(HWND hWnd);

// The window shown by an SDL window ID (from an SDL event), or nullptr.
HWND WindowFromNativeId(unsigned int sdlWindowId);

} // namespace kelvarn
