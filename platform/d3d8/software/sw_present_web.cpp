// Showing the back buffer in a canvas of the page: the X8R8G8B8 rows become RGBA bytes and go to
// the canvas's 2D context. Full screen is the browser's full-screen request on the canvas, which
// the page scales to the screen.
#include "platform/d3d8/software/sw_present.h"

#include "platform/d3d8/displays.h"

#include "platform/web/WebCanvas.h"
#include "platform/web/WebLoop.h"
#include "platform/web/kelvarn_web.h"

#include <vector>

namespace kelvarn::sw {

struct Presenter {
    void* window;
    int canvas;
    bool fullscreen;
    std::vector<uint32_t> rgba; // the frame as the canvas takes it
};

Presenter* createPresenter(void* nativeWindow, bool windowed, const D3DDISPLAYMODE* mode) {
    const auto* canvas = static_cast<const kelvarn::web::WebCanvas*>(nativeWindow);
    auto* p = new Presenter{nativeWindow, canvas->id, false, {}};
    if (mode) {
        p->fullscreen = d3d8::ShowInMode(nativeWindow, windowed, *mode);
    }
    return p;
}

void destroyPresenter(Presenter* p) {
    if (p && p->fullscreen) {
        d3d8::LeaveFullscreen(p->window);
    }
    delete p;
}

void presentFrame(Presenter* p, const uint32_t* pixels, UINT width, UINT height, UINT pitch) {
    if (!p) {
        return;
    }
    p->rgba.resize(size_t{width} * height);
    for (UINT y = 0; y < height; ++y) {
        const uint32_t* src = pixels + size_t{y} * pitch;
        uint32_t* dst = p->rgba.data() + size_t{y} * width;
        for (UINT x = 0; x < width; ++x) {
            // Bytes B, G, R, X in memory become R, G, B, 255.
            const uint32_t v = src[x];
            dst[x] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16) | 0xFF000000u;
        }
    }
    kv_canvas_put(p->canvas, p->rgba.data(), (int)width, (int)height);
    kelvarn::web::NoteFramePresented();
}

void presenterShowCursor(Presenter* p, bool show) {
    if (p) {
        d3d8::ShowWindowCursor(p->window, show);
    }
}

} // namespace kelvarn::sw
