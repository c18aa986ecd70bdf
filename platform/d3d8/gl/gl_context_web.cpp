// WebGL 2 contexts for the OpenGL device in a browser: one for the canvas of a window, whose
// drawing buffer the browser shows when the program next gives it its turn, or one on a hidden
// canvas of its own for offscreen rendering. Functions are WebGL 2's, as Emscripten gives them;
// the shaders are GLSL ES 3.00.
#include "platform/d3d8/gl/gl_context.h"

#include "platform/web/WebCanvas.h"
#include "platform/web/WebLoop.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

namespace kelvarn::gl {
namespace {

class WebGlContext final : public Context {
public:
    ~WebGlContext() override {
        if (handle_ > 0) {
            emscripten_webgl_destroy_context(handle_);
        }
        if (hiddenCanvas_ >= 0) {
            EM_ASM(
                {
                    const c = document.getElementById('kelvarn-gl-offscreen-' + $0);
                    if (c)
                        c.remove();
                },
                hiddenCanvas_);
        }
    }

    bool create(const char* selector, std::string& reason) {
        EmscriptenWebGLContextAttributes a;
        emscripten_webgl_init_context_attributes(&a);
        a.majorVersion = 2;
        a.minorVersion = 0;
        // The device draws into frame buffers of its own and copies the frame into the canvas.
        a.alpha = EM_FALSE;
        a.depth = EM_FALSE;
        a.stencil = EM_FALSE;
        a.antialias = EM_FALSE;
        a.premultipliedAlpha = EM_FALSE;
        a.preserveDrawingBuffer = EM_FALSE;
        a.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
        handle_ = emscripten_webgl_create_context(selector, &a);
        if (handle_ <= 0) {
            reason = "the browser offers no WebGL 2 context";
            return false;
        }
        if (!makeCurrent()) {
            reason = "the WebGL 2 context cannot be made current";
            return false;
        }
        return readInfo(true, reason);
    }

    // A hidden canvas of the context's own, 1 x 1: offscreen drawing goes to frame buffers.
    bool createHidden(std::string& reason) {
        static int next = 0;
        hiddenCanvas_ = next++;
        EM_ASM(
            {
                const c = document.createElement('canvas');
                c.id = 'kelvarn-gl-offscreen-' + $0;
                c.width = 1;
                c.height = 1;
                c.style.display = 'none';
                document.body.appendChild(c);
            },
            hiddenCanvas_);
        char selector[48];
        std::snprintf(selector, sizeof selector, "#kelvarn-gl-offscreen-%d", hiddenCanvas_);
        return create(selector, reason);
    }

    bool makeCurrent() override {
        if (emscripten_webgl_get_current_context() == handle_) {
            return true;
        }
        return emscripten_webgl_make_context_current(handle_) == EMSCRIPTEN_RESULT_SUCCESS;
    }

    // The browser shows the drawing buffer when the program next gives it its turn, which the
    // message queue does at the next animation frame once it knows a frame is there.
    void swap() override { web::NoteFramePresented(); }

    void drawableSize(int& width, int& height) const override {
        width = height = 0;
        if (hiddenCanvas_ < 0) {
            emscripten_webgl_get_drawing_buffer_size(handle_, &width, &height);
        }
    }

private:
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle_ = 0;
    int hiddenCanvas_ = -1;
};

} // namespace

// WebGL 2 calls itself "OpenGL ES 3.0 (WebGL 2.0 ...)".
bool Context::readInfo(bool, std::string& reason) {
    readDriverStrings();
    info_.major = info_.minor = 0;
    std::sscanf(info_.version.c_str(), "OpenGL ES %d.%d", &info_.major, &info_.minor);
    if (info_.major < 3) {
        reason = "WebGL " + info_.version + " is below WebGL 2";
        return false;
    }
    return true;
}

void PrepareWindowAttributes() {}

std::unique_ptr<Context> CreateWindowContext(void* window, std::string& reason) {
    if (!window) {
        reason = "no window";
        return nullptr;
    }
    auto context = std::make_unique<WebGlContext>();
    if (!context->create(static_cast<const web::WebCanvas*>(window)->selector, reason)) {
        return nullptr;
    }
    return context;
}

std::unique_ptr<Context> CreateOffscreenContext(std::string& reason, Api) {
    auto context = std::make_unique<WebGlContext>();
    if (!context->createHidden(reason)) {
        return nullptr;
    }
    return context;
}

} // namespace kelvarn::gl
