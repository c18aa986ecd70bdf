// In a browser the OpenGL device's functions are WebGL 2's, which Emscripten gives as OpenGL
// ES 3.0; nothing is loaded at run time.
#pragma once

#include <GLES3/gl3.h>

// Enumerants of OpenGL 3.3 that the device names on paths of the desktop's dialect only, which a
// WebGL 2 build never takes.
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
