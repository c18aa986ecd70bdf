// Where adapters come from on this platform: the displays of the video system.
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
// Whether every window the windowing layer hands over can hold an OpenGL context (the page's
// canvases can); otherwise the OpenGL device asks its own resolver for such a window.
bool WindowsHoldOpenGl();
// The drawable size of a window the windowing layer handed over.
void WindowSize(void* window, UINT* width, UINT* height);

} // namespace kelvarn::d3d8
