// Pieces shared by the files of the windowing layer; not for use outside platform/win32.
#pragma once

#include "platform/win32/window_model.h"

#include <memory>

namespace kelvarn::win32 {

// Window classes (WindowClasses.cpp).
struct WindowClass {
    ATOM atom = 0;
    std::string name;
    WNDCLASSEXA info{};
    std::string menuName;
    int windowCount = 0;
};
WindowClass* FindClass(LPCSTR nameOrAtom);
WindowClass* FindClassByAtom(ATOM atom);

// The window with the keyboard focus (Windows.cpp).
HWND CurrentFocus();
void SetCurrentFocus(HWND hWnd);

// SDL (SdlWindows.cpp). None of these needs a display: without one they do nothing.
bool NativeWindowsEnabled();
std::unique_ptr<WindowBackend> CreateSdlBackend(HWND hWnd, const Window& window);
void PumpSdlEvents();
bool WaitForSdlEvent(int milliseconds); // false at once when SDL's video is not running
void ApplyCursorVisibility(bool visible);
bool ShowSdlMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int* button);

// The queue (MessageQueue.cpp): the messages waiting for one window are dropped when it goes.
void ForgetWindowMessages(HWND hWnd);

} // namespace kelvarn::win32
