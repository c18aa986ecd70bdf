// Showing the back buffer in an SDL window. The only part of the device that talks to SDL's
// video, besides the adapter enumeration.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>

namespace kelvarn::sw {

struct Presenter;

// windowed false switches the window's display to mode (width, height, refresh) full screen.
Presenter* createPresenter(void* sdlWindow, bool windowed, const D3DDISPLAYMODE* mode);
void destroyPresenter(Presenter* p);
void presentFrame(Presenter* p, const uint32_t* pixels, UINT width, UINT height, UINT pitch);
void presenterShowCursor(Presenter* p, bool show);

} // namespace kelvarn::sw
