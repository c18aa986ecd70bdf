#include "platform/d3d8/gl/gl_flavour.h"

#include "platform/web/WebCanvas.h"
#include "platform/web/kelvarn_web.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kelvarn::gl {

Dialect BuildDialect() {
    return Dialect::Essl300;
}

void UseFirstVertexForFlatShading() {}

void SetWireframe(bool) {}

namespace {

// Two indices per edge: a triangle's three edges, each triangle as the mode builds it.
void edgeIndices(GLenum mode, GLint first, GLsizei count, std::vector<GLuint>& out) {
    out.clear();
    auto triangle = [&](GLuint a, GLuint b, GLuint c) {
        out.insert(out.end(), {a, b, b, c, c, a});
    };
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

void SetClipPlane(int, bool) {}

void SetDepthRange(float nearZ, float farZ) {
    glDepthRangef(nearZ, farZ);
}

void SetDepthClamp(bool) {}

void SetClearDepth(float z) {
    glClearDepthf(z);
}

// WebGL 2 reads R, G, B, A only: read so, then swap red and blue.
void ReadPixelsBgra(int width, int height, void* dst, size_t dstPitch) {
    auto* out = static_cast<uint8_t*>(dst);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + size_t(y) * width * 4;
        uint8_t* row = out + size_t(y) * dstPitch;
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = src[4 * x + 2];
            row[4 * x + 1] = src[4 * x + 1];
            row[4 * x + 2] = src[4 * x + 0];
            row[4 * x + 3] = src[4 * x + 3];
        }
    }
}

// WebGL's finish does not wait for the GPU process; reading a pixel does.
void WaitForDriver() {
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

// The browser's full-screen request on the canvas; the page scales it to the screen. It needs
// the user's recent action (Launch), and a refusal comes later, so it is not reported here.
bool SwitchToFullscreen(void* window, const D3DDISPLAYMODE&, std::string&) {
    kv_canvas_fullscreen(static_cast<const web::WebCanvas*>(window)->id);
    return true;
}

void LeaveFullscreen(void*) {}

void FitWindow(void* window, UINT width, UINT height) {
    kv_canvas_resize(static_cast<const web::WebCanvas*>(window)->id, (int)width, (int)height);
}

void ShowWindowCursor(void*, bool shown) {
    kv_canvas_cursor(shown ? 1 : 0);
}

} // namespace kelvarn::gl
