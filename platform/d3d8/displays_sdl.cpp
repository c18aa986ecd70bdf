// The displays SDL reports, as adapters: names, modes and the desktop mode. The only file of the
// front that talks to SDL; a build without SDL's video replaces it.
#include "platform/d3d8/displays.h"

#include <SDL.h>

#include <algorithm>

namespace kelvarn::d3d8 {

namespace {

D3DFORMAT formatOf(Uint32 sdlFormat) {
    int bits = SDL_BITSPERPIXEL(sdlFormat);
    if (bits >= 24) {
        return D3DFMT_X8R8G8B8;
    }
    if (bits == 16) {
        return D3DFMT_R5G6B5;
    }
    if (bits == 15) {
        return D3DFMT_X1R5G5B5;
    }
    return D3DFMT_UNKNOWN;
}

D3DDISPLAYMODE modeOf(const SDL_DisplayMode& m) {
    return D3DDISPLAYMODE{(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate, formatOf(m.format)};
}

} // namespace

std::vector<FakeAdapter> DisplayAdapters() {
    std::vector<FakeAdapter> list;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return list;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    int displays = SDL_GetNumVideoDisplays();
    for (int d = 0; d < displays; ++d) {
        FakeAdapter a;
        const char* name = SDL_GetDisplayName(d);
        a.description = name ? name : "Display";
        a.driver = driver ? driver : "";
        int count = SDL_GetNumDisplayModes(d);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(d, i, &m) != 0) {
                continue;
            }
            D3DDISPLAYMODE mode = modeOf(m);
            if (mode.Format == D3DFMT_UNKNOWN) {
                continue;
            }
            bool seen = std::any_of(a.modes.begin(), a.modes.end(), [&](const D3DDISPLAYMODE& o) {
                return o.Width == mode.Width && o.Height == mode.Height &&
                       o.RefreshRate == mode.RefreshRate && o.Format == mode.Format;
            });
            if (!seen) {
                a.modes.push_back(mode);
            }
        }
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(d, &desk) == 0) {
            a.desktop = modeOf(desk);
        }
        a.caps = DefaultDeviceCaps((UINT)d);
        list.push_back(std::move(a));
    }
    return list;
}

bool ShowInMode(void* sdlWindow, bool windowed, const D3DDISPLAYMODE& mode) {
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    if (windowed) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w != (int)mode.Width || h != (int)mode.Height) {
            SDL_SetWindowSize(window, (int)mode.Width, (int)mode.Height);
        }
        return false;
    }
    SDL_DisplayMode want{};
    want.w = (int)mode.Width;
    want.h = (int)mode.Height;
    want.refresh_rate = (int)mode.RefreshRate;
    want.format = mode.Format == D3DFMT_R5G6B5     ? SDL_PIXELFORMAT_RGB565
                  : mode.Format == D3DFMT_X1R5G5B5 ? SDL_PIXELFORMAT_RGB555
                                                   : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest;
    int display = SDL_GetWindowDisplayIndex(window);
    const SDL_DisplayMode* use =
        SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &closest) ? &closest : &want;
    SDL_SetWindowDisplayMode(window, use);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_Log("full screen switch failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

void LeaveFullscreen(void* window) {
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window), 0);
}

bool StartDisplays() {
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void StopDisplays() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowSize(void* window, UINT* width, UINT* height) {
    int w = 0, h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
    *width = (UINT)std::max(w, 0);
    *height = (UINT)std::max(h, 0);
}

void ShowWindowCursor(void*, bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace kelvarn::d3d8
