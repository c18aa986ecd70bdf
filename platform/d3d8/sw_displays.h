// The displays the adapters stand for, from the system the device shows its frames on: SDL's
// displays on the desktop (sw_displays_sdl.cpp), the page in a browser (sw_displays_web.cpp).
#pragma once

#include "platform/d3d8/kelvarn_d3d8.h"

#include <vector>

namespace kelvarn::sw {

// A reference on the display system, taken before adapters are listed; false when it cannot
// start (no display), and then no reference is held.
bool startDisplays();
void stopDisplays();

// One adapter per display, with its modes and desktop mode, as the system reports them.
std::vector<FakeAdapter> systemAdapters();

// The client size of a native window (what the windowing layer resolves an HWND to).
void nativeWindowSize(void* nativeWindow, int* width, int* height);

} // namespace kelvarn::sw
