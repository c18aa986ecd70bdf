// What the OpenGL device does differently on OpenGL 3.3 (the desktop, gl_flavour_desktop.cpp)
// and on WebGL 2 (a browser, gl_flavour_web.cpp): the shading language, the few state calls that
// WebGL 2 lacks, reading pixels back, and what a window can be told.
#pragma once

#include "platform/d3d8/d3d8types.h"
#include "platform/d3d8/gl/gl_shader_key.h"

#include <epoxy/gl.h>

#include <string>

namespace kelvarn::gl {

// The language the shaders are generated in.
Dialect BuildDialect();

// Flat shading takes the colours of a triangle's first vertex. WebGL 2 takes the last one's and
// cannot be told otherwise.
void UseFirstVertexForFlatShading();
// Wireframe or solid, for the draws after it (OpenGL's polygon mode).
void SetWireframe(bool wireframe);
// Draws count vertices from first as triangles of mode (a list, strip or fan); wireframe as set.
// WebGL 2 has no polygon modes: there a wireframe draw is the triangles' edges as lines, which
// culling does not remove.
void DrawTriangles(GLenum mode, GLint first, GLsizei count, bool wireframe);
// User clip plane i. In WebGL 2 the fragment shader discards instead, so nothing is enabled.
void SetClipPlane(int i, bool enabled);
void SetDepthRange(float nearZ, float farZ);
// Depth clamping (for pre-transformed vertices); WebGL 2 has none, so they are clipped there.
void SetDepthClamp(bool enabled);
void SetClearDepth(float z);
// The bound read frame buffer's width x height pixels as B, G, R, A bytes, rows dstPitch bytes
// apart, bottom row first as OpenGL reads them.
void ReadPixelsBgra(int width, int height, void* dst, size_t dstPitch);

// Returns when the driver has carried out every command so far (on the bound frame buffer).
void WaitForDriver();

// The window the device presents in (what the windowing layer resolved the HWND to).
// false, with the reason, when full screen is refused.
bool SwitchToFullscreen(void* window, const D3DDISPLAYMODE& mode, std::string& reason);
void LeaveFullscreen(void* window);
void FitWindow(void* window, UINT width, UINT height);
void ShowWindowCursor(void* window, bool shown);

} // namespace kelvarn::gl
