// WebGL 2's side of gl_api.h's functions with bodies of their own.
#include "platform/d3d8/gl/gl_api.h"

#include <emscripten/html5.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kelvarn::gl {
namespace {

// Two indices per edge: a triangle's three edges, each triangle as the mode builds it.
void edgeIndices(GLenum mode, GLint first, GLsizei count, std::vector<GLuint>& out) {
    out.clear();
    auto triangle = [&](GLuint a, GLuint b, GLuint c) { out.insert(out.end(), {a, b, b, c, c, a}); };
    const GLuint f = (GLuint)first;
    if (mode == GL_TRIANGLES) {
        for (GLsizei i = 0; i + 2 < count; i += 3) {
            triangle(f + i, f + i + 1, f + i + 2);
        }
    } else if (mode == GL_TRIANGLE_STRIP) {
        for (GLsizei i = 0; i + 2 < count; ++i) {
            triangle(f + i, f + i + 1, f + i + 2);
        }
    } else {
        for (GLsizei i = 1; i + 1 < count; ++i) {
            triangle(f, f + i, f + i + 1);
        }
    }
}

} // namespace

void DrawTriangles(GLenum mode, GLint first, GLsizei count, bool wireframe) {
    if (!wireframe) {
        glDrawArrays(mode, first, count);
        return;
    }
    // One element buffer a context; nothing else of the device uses element buffers.
    static std::unordered_map<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE, GLuint> elements;
    static std::vector<GLuint> indices;
    GLuint& buffer = elements[emscripten_webgl_get_current_context()];
    if (!buffer) {
        glGenBuffers(1, &buffer);
    }
    edgeIndices(mode, first, count, indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_LINES, (GLsizei)indices.size(), GL_UNSIGNED_INT, nullptr);
}

void WaitForDriver() {
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

} // namespace kelvarn::gl
