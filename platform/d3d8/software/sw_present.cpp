#include "platform/d3d8/software/sw_present.h"

#include "platform/d3d8/displays.h"

#include <SDL.h>

namespace kelvarn::sw {

struct Presenter {
    SDL_Window* window;
    bool fullscreen;
    SDL_Surface* frame = nullptr; // wraps the back buffer; rebuilt when its size changes
    const void* framePixels = nullptr;
};

Presenter* createPresenter(void* sdlWindow, bool windowed, const D3DDISPLAYMODE* mode) {
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    auto* p = new Presenter{window, false};
    if (mode) {
        p->fullscreen = d3d8::ShowInMode(window, windowed, *mode);
    }
    return p;
}

void destroyPresenter(Presenter* p) {
    if (!p) {
        return;
    }
    if (p->frame) {
        SDL_FreeSurface(p->frame);
    }
    if (p->fullscreen) {
        d3d8::LeaveFullscreen(p->window);
    }
    delete p;
}

void presentFrame(Presenter* p, const uint32_t* pixels, UINT width, UINT height, UINT pitch) {
    if (!p) {
        return;
    }
    if (!p->frame || p->framePixels != pixels || p->frame->w != (int)width ||
        p->frame->h != (int)height) {
        if (p->frame) {
            SDL_FreeSurface(p->frame);
        }
        p->frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), (int)width,
                                                      (int)height, 32, (int)pitch * 4,
                                                      SDL_PIXELFORMAT_RGB888);
        p->framePixels = pixels;
        if (!p->frame) {
            return;
        }
    }
    SDL_Surface* target = SDL_GetWindowSurface(p->window);
    if (!target) {
        return;
    }
    if (target->w == (int)width && target->h == (int)height) {
        SDL_BlitSurface(p->frame, nullptr, target, nullptr);
    } else {
        SDL_BlitScaled(p->frame, nullptr, target, nullptr);
    }
    SDL_UpdateWindowSurface(p->window);
}

void presenterShowCursor(Presenter* p, bool show) {
    if (p) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

} // namespace kelvarn::sw
