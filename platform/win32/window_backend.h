// The view of one window on a native toolkit (SDL for top-level windows, GTK for dialogs), as
// the window model sees it: the model tells it every change of its own state, and a toolkit
// needs nothing else of the model to implement it.
#pragma once

#include <string>

namespace kelvarn::win32 {

// Shows a window on a native toolkit. The model calls it after its own state has changed.
class WindowBackend {
public:
    virtual ~WindowBackend() = default; // destroys the native window
    virtual void show(bool visible) { (void)visible; }
    virtual void setText(const std::string& text) { (void)text; }
    virtual void setBounds(int x, int y, int width, int height) {
        (void)x, (void)y, (void)width, (void)height;
    }
    virtual void setEnabled(bool enabled) { (void)enabled; }
    virtual void* nativeWindow() { return nullptr; } // the SDL_Window* of the SDL backend
    // The same, able to hold an OpenGL context: made anew if it was not (nullptr if it cannot).
    virtual void* openGlWindow() { return nullptr; }
};

} // namespace kelvarn::win32
