#include "platform/d3d8/gl/gl_context.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kelvarn::gl {

namespace {

// libepoxy exits the process when the library it needs cannot be opened; this asks first.
bool libraryPresent(const char* name) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        return false;
    }
    dlclose(handle);
    return true;
}

bool desktopGlLibraryPresent(std::string& reason) {
    if (libraryPresent("libOpenGL.so.0") || libraryPresent("libGL.so.1")) {
        return true;
    }
    reason = "no OpenGL library (libOpenGL.so.0 or libGL.so.1)";
    return false;
}

bool hasWord(const char* list, const char* word) {
    if (!list) {
        return false;
    }
    size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

#ifdef KELVARN_SANITIZE
// The leak checker runs at exit, after the OpenGL driver's libraries were unloaded, and then
// cannot name them: the driver's own one-time allocations could be neither told apart nor
// suppressed. Under the sanitizers the driver's libraries, once loaded, stay.
void keepDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            for (const char* part :
                 {"_dri.so", "libEGL_mesa", "libGLX_mesa", "libLLVM", "libglapi", "libgallium"}) {
                if (name && std::strstr(name, part)) {
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                }
            }
            return 0;
        },
        nullptr);
}
#else
void keepDriverLoaded() {}
#endif

std::string eglError(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (EGL error 0x%04x)", what, (unsigned)eglGetError());
    return text;
}

// One EGL display for every offscreen context of the process, initialised on first use and
// terminated when the last context goes (eglTerminate would pull it from under the others).
struct SharedDisplay {
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
    int users = 0;
};

SharedDisplay& sharedDisplay() {
    static auto* shared = new SharedDisplay();
    return *shared;
}

EGLDisplay acquireDisplay(std::string& reason) {
    SharedDisplay& s = sharedDisplay();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users > 0) {
        ++s.users;
        return s.display;
    }
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (hasWord(client, "EGL_MESA_platform_surfaceless") &&
        hasWord(client, "EGL_EXT_platform_base")) {
        display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    if (display == EGL_NO_DISPLAY) {
        reason = "no EGL display";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        reason = eglError("no EGL driver could be initialised");
        return EGL_NO_DISPLAY;
    }
    s.display = display;
    s.users = 1;
    return display;
}

void releaseDisplay() {
    SharedDisplay& s = sharedDisplay();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users > 0 && --s.users == 0) {
        eglTerminate(s.display);
        s.display = EGL_NO_DISPLAY;
    }
}

class EglContext final : public Context {
public:
    ~EglContext() override {
        if (context_ != EGL_NO_CONTEXT) {
            if (eglGetCurrentContext() == context_) {
                eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(display_, context_);
        }
        if (surface_ != EGL_NO_SURFACE) {
            eglDestroySurface(display_, surface_);
        }
        if (display_ != EGL_NO_DISPLAY) {
            releaseDisplay();
        }
    }

    bool create(Api api, std::string& reason) {
        display_ = acquireDisplay(reason);
        if (display_ == EGL_NO_DISPLAY) {
            return false;
        }
        bool es = api == Api::Es3;
        if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
            reason = es ? "the EGL driver offers no OpenGL ES"
                        : "the EGL driver offers no desktop OpenGL";
            return false;
        }
        const char* ext = eglQueryString(display_, EGL_EXTENSIONS);
        bool surfaceless = hasWord(ext, "EGL_KHR_surfaceless_context");
        bool configless = hasWord(ext, "EGL_KHR_no_config_context") ||
                          hasWord(ext, "EGL_MESA_configless_context");
        EGLConfig config = nullptr;
        if (!surfaceless || !configless) {
            const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                   es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(display_, want, &config, 1, &count) || count < 1) {
                reason = "the EGL driver has no configuration for the context";
                return false;
            }
        }
        const EGLint desktop[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  3,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        const EGLint embedded[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                   EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, es ? embedded : desktop);
        if (context_ == EGL_NO_CONTEXT) {
            reason = eglError(es ? "the driver refused an OpenGL ES 3.0 context"
                                 : "the driver refused an OpenGL 3.3 core context");
            return false;
        }
        if (!surfaceless) {
            const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface_ = eglCreatePbufferSurface(display_, config, size);
            if (surface_ == EGL_NO_SURFACE) {
                reason = eglError("the driver refused a pbuffer");
                return false;
            }
        }
        if (!makeCurrent()) {
            reason = eglError("the OpenGL context cannot be made current");
            return false;
        }
        return readInfo(es, reason);
    }

    bool makeCurrent() override {
        if (eglGetCurrentContext() == context_) {
            return true;
        }
        return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
};

class SdlContext final : public Context {
public:
    explicit SdlContext(SDL_Window* window) : window_(window) {}
    ~SdlContext() override {
        if (context_) {
            if (SDL_GL_GetCurrentContext() == context_) {
                SDL_GL_MakeCurrent(window_, nullptr);
            }
            SDL_GL_DeleteContext(context_);
        }
    }

    bool create(std::string& reason) {
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL)) {
            reason = "the window cannot hold an OpenGL context";
            return false;
        }
        PrepareWindowAttributes();
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            reason = std::string("the driver refused an OpenGL 3.3 core context (") +
                     SDL_GetError() + ")";
            return false;
        }
        if (!makeCurrent()) {
            reason =
                std::string("the OpenGL context cannot be made current (") + SDL_GetError() + ")";
            return false;
        }
        return readInfo(false, reason);
    }

    bool makeCurrent() override {
        if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == window_) {
            return true;
        }
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void swap() override { SDL_GL_SwapWindow(window_); }
    void setSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    void drawableSize(int& width, int& height) const override {
        SDL_GL_GetDrawableSize(window_, &width, &height);
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
};

} // namespace

bool Context::readInfo(bool es, std::string& reason) {
    keepDriverLoaded();
    readDriverStrings();
    int version = epoxy_gl_version();
    info_.major = version / 10;
    info_.minor = version % 10;
    bool desktop = epoxy_is_desktop_gl() != 0;
    if (es ? desktop || version < 30 : !desktop || version < 33) {
        char text[64];
        std::snprintf(text, sizeof text, "OpenGL%s %d.%d is below %s", desktop ? "" : " ES",
                      info_.major, info_.minor, es ? "ES 3.0" : "3.3");
        reason = text;
        return false;
    }
    return true;
}

void PrepareWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

std::unique_ptr<Context> CreateWindowContext(void* sdlWindow, std::string& reason) {
    if (!sdlWindow) {
        reason = "no window";
        return nullptr;
    }
    if (!desktopGlLibraryPresent(reason)) {
        return nullptr;
    }
    auto context = std::make_unique<SdlContext>(static_cast<SDL_Window*>(sdlWindow));
    if (!context->create(reason)) {
        return nullptr;
    }
    return context;
}

std::unique_ptr<Context> CreateOffscreenContext(std::string& reason, Api api) {
    if (!libraryPresent("libEGL.so.1")) {
        reason = "no EGL library (libEGL.so.1)";
        return nullptr;
    }
    if (api == Api::Desktop && !desktopGlLibraryPresent(reason)) {
        return nullptr;
    }
    if (api == Api::Es3 && !libraryPresent("libGLESv2.so.2")) {
        reason = "no OpenGL ES library (libGLESv2.so.2)";
        return nullptr;
    }
    auto context = std::make_unique<EglContext>();
    if (!context->create(api, reason)) {
        return nullptr;
    }
    return context;
}

} // namespace kelvarn::gl
