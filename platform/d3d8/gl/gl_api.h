// The OpenGL the device calls, and the few calls of desktop OpenGL 3.3 that WebGL 2 lacks, each
// as a function that does what the device needs on either (or without it, where the device can:
// wireframe as lines on the web, no depth clamp, clip planes in the fragment shader).
//
// The desktop build loads every function through libepoxy and writes GLSL 3.30; a build for
// WebGL 2 (Emscripten's OpenGL ES 3.0 headers) writes GLSL ES 3.00, whose shaders swap the red
// and blue of texels that reach it in the device's B, G, R, A order.
#pragma once

#include "platform/d3d8/gl/gl_shader_key.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace kelvarn::gl {

#ifdef __EMSCRIPTEN__
constexpr Dialect kDialect = Dialect::Essl300;
#else
constexpr Dialect kDialect = Dialect::Glsl330;
#endif

inline void SetWireframe(bool on) {
#ifdef __EMSCRIPTEN__
    (void)on; // DrawTriangles draws the edges
#else
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
#endif
}

// Pretransformed vertices keep their depth, clamped, and are not clipped at near and far.
inline void SetDepthClamp(bool on) {
#ifdef __EMSCRIPTEN__
    (void)on;
#else
    if (on) {
        glEnable(GL_DEPTH_CLAMP);
    } else {
        glDisable(GL_DEPTH_CLAMP);
    }
#endif
}

inline void SetClipDistance(int plane, bool on) {
#ifdef __EMSCRIPTEN__
    (void)plane, (void)on; // the fragment shader discards
#else
    if (on) {
        glEnable(GL_CLIP_DISTANCE0 + plane);
    } else {
        glDisable(GL_CLIP_DISTANCE0 + plane);
    }
#endif
}

// Flat shading takes a triangle's first vertex's colours (WebGL: its last).
inline void ProvokeWithFirstVertex() {
#ifndef __EMSCRIPTEN__
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
#endif
}

inline void ClearDepthTo(float z) {
#ifdef __EMSCRIPTEN__
    glClearDepthf(z);
#else
    glClearDepth(z);
#endif
}

inline void SetDepthRange(float near, float far) {
#ifdef __EMSCRIPTEN__
    glDepthRangef(near, far);
#else
    glDepthRange(near, far);
#endif
}

// How the device's B, G, R, A texels and pixels travel: as they are on the desktop, as R, G, B,
// A bytes on the web (its shaders swap, and so does its read-back).
struct PixelLayout {
    GLenum format, type;
};
inline PixelLayout DevicePixels() {
#ifdef __EMSCRIPTEN__
    return {GL_RGBA, GL_UNSIGNED_BYTE};
#else
    return {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
#endif
}
inline PixelLayout ReadBackPixels() {
#ifdef __EMSCRIPTEN__
    return {GL_RGBA, GL_UNSIGNED_BYTE};
#else
    return {GL_BGRA, GL_UNSIGNED_BYTE};
#endif
}

// A buffer range to write, mapped without waiting for the draws that read the buffer before;
// nullptr on the web, which maps nothing (the caller copies with glBufferSubData).
inline void* MapForWriting(GLenum target, size_t offset, size_t size, bool wholeBuffer) {
#ifdef __EMSCRIPTEN__
    (void)target, (void)offset, (void)size, (void)wholeBuffer;
    return nullptr;
#else
    GLbitfield how =
        GL_MAP_WRITE_BIT | (wholeBuffer ? GL_MAP_INVALIDATE_BUFFER_BIT
                                        : GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    return glMapBufferRange(target, (GLintptr)offset, (GLsizeiptr)size, how);
#endif
}

// Draws count vertices from first as triangles of mode (a list, strip or fan), in wireframe as
// the state says. WebGL 2 has no polygon modes: there a wireframe draw is the triangles' edges as
// lines, which culling does not remove (gl_api_web.cpp; gl_api_desktop.cpp draws them as they
// are, the polygon mode set).
void DrawTriangles(GLenum mode, GLint first, GLsizei count, bool wireframe);

// Returns when the driver has carried out every command so far. WebGL's finish does not wait
// for the GPU process, so there a pixel of the bound frame buffer is read instead.
void WaitForDriver();

} // namespace kelvarn::gl
