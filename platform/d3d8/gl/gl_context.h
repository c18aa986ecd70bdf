// OpenGL 3.3 core contexts for the OpenGL device: one for an SDL window (SDL's own OpenGL
// context, swapped by Present), or one with no window at all through EGL (Mesa's surfaceless
// platform where it is offered, else a 1 x 1 pbuffer), for kelvarn-render and the tests.
//
// Functions are loaded through libepoxy, which follows whichever context is current. libepoxy
// aborts when it cannot open the GL or EGL library, so both are looked for first and their
// absence is a reason like any other.
//
// Nothing here crashes or throws on a machine without a driver: creation returns nullptr and a
// one-line reason ("no EGL library (libEGL.so.1)", "OpenGL 3.0 is below 3.3", ...).
#pragma once

#include <memory>
#include <string>

namespace kelvarn::gl {

// What the driver says of itself once a context is current.
struct DriverInfo {
    std::string renderer; // GL_RENDERER
    std::string vendor;   // GL_VENDOR
    std::string version;  // GL_VERSION
    int major = 0, minor = 0;
    int maxTextureSize = 0;
    // The driver renders on the CPU (Mesa's llvmpipe, softpipe, swrast): a graphics card it
    // is not, and the software device is listed before it.
    bool cpu = false;
};

// Whether a GL_RENDERER string names a driver that renders on the CPU.
bool IsCpuRenderer(const std::string& renderer);

class Context {
public:
    virtual ~Context() = default;
    // Makes this context current on the calling thread; cheap when it already is.
    virtual bool makeCurrent() = 0;
    // Shows the window's back buffer (nothing offscreen).
    virtual void swap() {}
    // 0: swap at once; 1: wait for the vertical retrace. Ignored offscreen.
    virtual void setSwapInterval(int) {}
    // The window's drawable size in pixels (0 x 0 offscreen).
    virtual void drawableSize(int& width, int& height) const {
        width = 0;
        height = 0;
    }
    const DriverInfo& info() const { return info_; }

protected:
    // Reads the driver's strings and limits into info_; false (with a reason) below OpenGL 3.3
    // (OpenGL ES 3.0 for an ES context).
    bool readInfo(bool es, std::string& reason);
    // The part of readInfo that every flavour does alike: the strings, the CPU renderer and the
    // largest texture (gl_driver.cpp).
    void readDriverStrings();
    DriverInfo info_;
};

// Sets the SDL window attributes the context needs (version 3.3, core profile, double
// buffering, no depth or stencil: the device draws into a frame buffer of its own). Call before
// the SDL window is created, since the window's pixel format is chosen then.
void PrepareWindowAttributes();

// A context for an SDL_Window (void* so that callers need no SDL header) that was created with
// SDL_WINDOW_OPENGL.
std::unique_ptr<Context> CreateWindowContext(void* sdlWindow, std::string& reason);

// A context with no window: OpenGL 3.3 core, or OpenGL ES 3.0 (the web build's language, so that
// the tests can compile its shaders too).
enum class Api { Desktop, Es3 };
std::unique_ptr<Context> CreateOffscreenContext(std::string& reason, Api api = Api::Desktop);

// The driver an offscreen context finds, looked for once per process and remembered: the
// adapter list names it, or leaves the OpenGL device out with the reason.
struct Probe {
    bool usable = false;
    DriverInfo info;
    std::string reason;
};
const Probe& ProbeOffscreenDriver();

} // namespace kelvarn::gl
