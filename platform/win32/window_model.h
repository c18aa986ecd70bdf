// The window model under the windowing subset, for the platform code that adds kinds of windows
// (dialogs and their controls) or shows them on a toolkit (SDL for top-level windows, GTK for
// dialogs).
//
// Every HWND names one Window record. The record holds what the platform's window functions
// report (class, procedure, text, styles, bounds, parent and children, the GetWindowLongPtrA
// slots, visibility, enabled state); a WindowBackend attached to it shows that state and is told
// of every change. A window without a backend is complete in itself, which is how the queue,
// window procedures and dialog procedures run without a display.
//
// Handles are never reused, so a stale HWND finds no record. A Window* is valid only until the
// next call that can run a window procedure (which may destroy windows): look the handle up
// again afterwards.
#pragma once

#include "platform/win32/win32.h"
#include "platform/win32/window_backend.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvarn::win32 {

struct Window {
    HWND handle = nullptr;
    ATOM classAtom = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr; // a child's control identifier
    std::vector<HWND> children;
    std::map<int, LONG_PTR> longs; // GWLP_USERDATA, DWLP_* and the window's extra bytes
    bool visible = false;
    bool enabled = true;
    bool needsPaint = false;
    bool destroying = false;
    std::unique_ptr<WindowBackend> backend;
};

// The record of a live window, or nullptr.
Window* LookupWindow(HWND hWnd);

// Which native window a new window gets: Default gives top-level windows an SDL window (when
// native windows are enabled and SDL's video starts); None leaves the window to the caller, who
// may attach a backend of its own.
enum class NativeWindow { Default, None };

// CreateWindowExA with the choice of native window.
HWND CreateWindowObject(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                        LPVOID param, NativeWindow native);

// Attaches (or, with nullptr, removes) the backend that shows a window.
void SetWindowBackend(HWND hWnd, std::unique_ptr<WindowBackend> backend);

// Every live window without a parent, in creation order.
std::vector<HWND> TopLevelWindows();

// A toolkit whose events become messages (GTK for the dialogs). Every PeekMessageA and
// GetMessageA first calls each source's pump, which turns the toolkit's waiting events into posted
// or sent messages without blocking; GetMessageA pumps again every few milliseconds while the
// queue is empty. SDL's events are pumped the same way without registration.
struct EventSource {
    void (*pump)(void* user);
    void* user;
};
void AddEventSource(EventSource source);
void RemoveEventSource(EventSource source);

// The class cursor and background brush of a window's class.
HCURSOR ClassCursor(HWND hWnd);
HBRUSH ClassBackground(HWND hWnd);

} // namespace kelvarn::win32
