#include "platform/d3d8/gl/gl_flavour.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace kelvarn::gl {

Dialect BuildDialect() {
    return Dialect::Glsl330;
}

void UseFirstVertexForFlatShading() {
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
}

void SetWireframe(bool wireframe) {
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void DrawTriangles(GLenum mode, GLint first, GLsizei count, bool) {
    glDrawArrays(mode, first, count);
}

void SetClipPlane(int i, bool enabled) {
    if (enabled) {
        glEnable(GL_CLIP_DISTANCE0 + i);
    } else {
        glDisable(GL_CLIP_DISTANCE0 + i);
    }
}

void SetDepthRange(float nearZ, float farZ) {
    glDepthRange(nearZ, farZ);
}

void SetDepthClamp(bool enabled) {
    if (enabled) {
        glEnable(GL_DEPTH_CLAMP);
    } else {
        glDisable(GL_DEPTH_CLAMP);
    }
}

void SetClearDepth(float z) {
    glClearDepth(z);
}

void ReadPixelsBgra(int width, int height, void* dst, size_t dstPitch) {
    auto* out = static_cast<uint8_t*>(dst);
    if (dstPitch % 4 == 0) {
        glPixelStorei(GL_PACK_ROW_LENGTH, (GLint)(dstPitch / 4));
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        for (int y = 0; y < height; ++y) {
            glReadPixels(0, y, width, 1, GL_BGRA, GL_UNSIGNED_BYTE, out + y * dstPitch);
        }
    }
}

void WaitForDriver() {
    glFinish();
}

bool SwitchToFullscreen(void* window, const D3DDISPLAYMODE& mode, std::string& reason) {
    auto* w = static_cast<SDL_Window*>(window);
    SDL_DisplayMode want{};
    want.w = (int)mode.Width;
    want.h = (int)mode.Height;
    want.refresh_rate = (int)mode.RefreshRate;
    want.format = SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest;
    int display = SDL_GetWindowDisplayIndex(w);
    const SDL_DisplayMode* use =
        SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &closest) ? &closest : &want;
    SDL_SetWindowDisplayMode(w, use);
    if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) != 0) {
        reason = SDL_GetError();
        return false;
    }
    return true;
}

void LeaveFullscreen(void* window) {
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), 0);
}

void FitWindow(void* window, UINT width, UINT height) {
    auto* w = static_cast<SDL_Window*>(window);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    if (cw != (int)width || ch != (int)height) {
        SDL_SetWindowSize(w, (int)width, (int)height);
    }
}

void ShowWindowCursor(void*, bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace kelvarn::gl
