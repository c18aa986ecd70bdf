// Where adapters come from on this platform: the displays of the video system (SDL's on the
// desktop, displays_sdl.cpp; the page in a browser, displays_web.cpp).
#pragma once

#include "platform/d3d8/kelvarn_d3d8.h"

#include <vector>

namespace kelvarn::d3d8 {

// Brings the video system up for enumeration (false: it would not start) and takes it down.
bool StartDisplays();
void StopDisplays();
// One adapter per display, each with its modes, desktop mode and DefaultDeviceCaps; none when
// the video system is not up.
std::vector<FakeAdapter> DisplayAdapters();
// The drawable size of a window the windowing layer handed over.
void WindowSize(void* window, UINT* width, UINT* height);

// A device's window as its present parameters ask: full screen in the display mode nearest
// `mode` (windowed false; true when the switch was made, which LeaveFullscreen undoes), or a
// window of the mode's size. Every device's presenter calls these.
bool ShowInMode(void* window, bool windowed, const D3DDISPLAYMODE& mode);
void LeaveFullscreen(void* window);
// The mouse cursor over a device's window.
void ShowWindowCursor(void* window, bool shown);

} // namespace kelvarn::d3d8
