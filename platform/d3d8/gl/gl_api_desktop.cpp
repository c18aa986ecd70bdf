// The desktop's side of gl_api.h's functions with bodies of their own: OpenGL 3.3.
#include "platform/d3d8/gl/gl_api.h"

namespace kelvarn::gl {

void DrawTriangles(GLenum mode, GLint first, GLsizei count, bool) {
    glDrawArrays(mode, first, count); // wireframe through the polygon mode
}

void WaitForDriver() {
    glFinish();
}

} // namespace kelvarn::gl
