// What the device tells of a driver from its strings, and the offscreen driver it finds, on
// every flavour.
#include "platform/d3d8/gl/gl_api.h"
#include "platform/d3d8/gl/gl_context.h"

namespace kelvarn::gl {

bool IsCpuRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software"}) {
        if (renderer.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Context::readDriverStrings() {
    auto text = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    info_.renderer = text(GL_RENDERER);
    info_.vendor = text(GL_VENDOR);
    info_.version = text(GL_VERSION);
    info_.cpu = IsCpuRenderer(info_.renderer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info_.maxTextureSize);
}

const Probe& ProbeOffscreenDriver() {
    static const Probe probe = [] {
        Probe p;
        std::unique_ptr<Context> context = CreateOffscreenContext(p.reason);
        if (context) {
            p.usable = true;
            p.info = context->info();
#ifdef __EMSCRIPTEN__
            // The adapter list reads "WebGL 2 device on <renderer> (OpenGL ES 3.0)".
            p.info.renderer = "WebGL 2 device on " + p.info.renderer;
            p.info.version =
                "ES " + std::to_string(p.info.major) + "." + std::to_string(p.info.minor);
#endif
        }
        return p;
    }();
    return probe;
}

} // namespace kelvarn::gl
