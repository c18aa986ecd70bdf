// The display in a browser: the page. Its modes are the canvas sizes the demo offers, with the
// screen's own size among them; every mode is 32-bit at 60 Hz, the rate animation frames come at.
#include "platform/d3d8/displays.h"

#include "platform/web/WebCanvas.h"
#include "platform/web/kelvarn_web.h"

#include <algorithm>
#include <emscripten.h>

namespace kelvarn::d3d8 {
namespace {

constexpr UINT kRefresh = 60;
constexpr D3DDISPLAYMODE kCanvasSizes[] = {
    {640, 480, kRefresh, D3DFMT_X8R8G8B8},  {800, 600, kRefresh, D3DFMT_X8R8G8B8},
    {960, 540, kRefresh, D3DFMT_X8R8G8B8},  {1024, 768, kRefresh, D3DFMT_X8R8G8B8},
    {1280, 720, kRefresh, D3DFMT_X8R8G8B8}, {1280, 1024, kRefresh, D3DFMT_X8R8G8B8},
    {1600, 900, kRefresh, D3DFMT_X8R8G8B8}, {1920, 1080, kRefresh, D3DFMT_X8R8G8B8},
};

bool sameSize(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width == b.Width && a.Height == b.Height;
}

} // namespace

bool StartDisplays() {
    return true;
}

void StopDisplays() {}

std::vector<FakeAdapter> DisplayAdapters() {
    int width = 0, height = 0;
    kv_screen_size(&width, &height);
    FakeAdapter a;
    a.description = "The page";
    a.driver = "browser";
    a.desktop = D3DDISPLAYMODE{(UINT)std::max(width, 1), (UINT)std::max(height, 1), kRefresh,
                               D3DFMT_X8R8G8B8};
    a.modes.assign(std::begin(kCanvasSizes), std::end(kCanvasSizes));
    if (std::none_of(a.modes.begin(), a.modes.end(),
                     [&](const D3DDISPLAYMODE& m) { return sameSize(m, a.desktop); })) {
        a.modes.push_back(a.desktop);
    }
    a.caps = DefaultDeviceCaps(0);
    return {a};
}

// Full screen is the browser's request on the canvas, which the page scales to the screen; it
// needs the user's recent action (Launch), and a refusal comes later, so it is taken as made.
bool ShowInMode(void* window, bool windowed, const D3DDISPLAYMODE& mode) {
    const int canvas = static_cast<const kelvarn::web::WebCanvas*>(window)->id;
    kv_canvas_resize(canvas, (int)mode.Width, (int)mode.Height);
    if (windowed) {
        return false;
    }
    kv_canvas_fullscreen(canvas);
    return true;
}

void LeaveFullscreen(void*) {
    EM_ASM({
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    });
}

void ShowWindowCursor(void*, bool shown) {
    kv_canvas_cursor(shown ? 1 : 0);
}

void WindowSize(void* window, UINT* width, UINT* height) {
    const auto* canvas = static_cast<const kelvarn::web::WebCanvas*>(window);
    *width = (UINT)EM_ASM_INT(
        {
            const c = document.getElementById('kelvarn-window-' + $0);
            return c ? c.width : 0;
        },
        canvas->id);
    *height = (UINT)EM_ASM_INT(
        {
            const c = document.getElementById('kelvarn-window-' + $0);
            return c ? c.height : 0;
        },
        canvas->id);
}

} // namespace kelvarn::d3d8
