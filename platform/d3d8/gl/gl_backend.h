// The OpenGL device's backend: the front's draws, clears and presents as OpenGL 3.3 core calls,
// into a frame buffer of its own (colour RGBA8, depth-stencil D24S8) that Present copies into the
// window, or that is read back offscreen.
//
// Conventions, the software device's (the reference for every picture): pixel centres on whole
// coordinates, depth 0 to 1, the same culling turn, the device's own mip levels, wrap addressing.
// The frame buffer is drawn with the top row first, so a read-back needs no turning over; the
// copy to the window turns it.
#pragma once

#include "platform/d3d8/backend.h"

#include <memory>
#include <string>

namespace kelvarn::gl {

// A backend that draws into the SDL window (void*, which must be able to hold an OpenGL
// context) or, with nullptr, offscreen through EGL. nullptr, with the reason, where no usable
// driver is found (none, a version below 3.3, a context refused).
std::unique_ptr<d3d8::Backend> CreateGlBackend(void* sdlWindow, std::string& reason);

} // namespace kelvarn::gl
