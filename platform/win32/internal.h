// Pieces shared by the files of the windowing layer; not for use outside platform/win32.
#pragma once

#include "platform/win32/window_model.h"

#include <memory>
#include <string>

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

// The native toolkit of top-level windows: SDL on the desktop (SdlWindows.cpp), the page's
// canvases in a browser (WebWindows.cpp). None of these needs a display: without one they do
// nothing.
bool NativeWindowsEnabled();
std::unique_ptr<WindowBackend> CreateNativeBackend(HWND hWnd, const Window& window);
// Turns the toolkit's waiting events into messages. In a browser this is also where the program
// gives the page its turn: after a presented frame it waits for the next animation frame.
void PumpNativeEvents();
// Waits up to `milliseconds` for toolkit input; false at once when there is no toolkit running.
bool WaitForNativeEvent(int milliseconds);
void ApplyCursorVisibility(bool visible);
bool ShowNativeMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int* button);

// Input from a toolkit as messages (Input.cpp).
// The window that takes a top-level window's keyboard input: the focused window inside it, else
// the top-level window itself.
HWND KeyTarget(HWND top);
// WM_KEYDOWN, WM_KEYUP or their WM_SYS forms (with Alt, or for F10) with the key's flags.
void PostKeyMessage(HWND hWnd, UINT vk, bool down, bool altHeld, bool repeat, bool extended);
// A code point as a single-byte character of the A functions: ASCII and Latin-1 as themselves,
// anything else '?'.
unsigned char AnsiCharacter(unsigned int codePoint);
// The MK_* flags of a mouse message.
WPARAM MouseKeys(bool left, bool right, bool middle, bool shift, bool control);
// WM_SETCURSOR, then the mouse message at client position (x, y) unless the window went in
// between; false then.
bool PostMouseMessage(HWND hWnd, UINT msg, WPARAM keys, int x, int y);
// A top-level window gained (active) or lost the toolkit's focus: WM_ACTIVATE, and the keyboard
// focus moves to it, or away from what had it inside it.
void ActivateWindow(HWND top, bool active);

// The system's clock and sleep behind the default time source (System.cpp, WebSystem.cpp).
LONGLONG SystemCounter(); // nanoseconds on a monotonic clock
void SystemSleep(DWORD milliseconds);
// The running executable's path, empty if unknown.
std::string ExecutablePath();

// The queue (MessageQueue.cpp): the messages waiting for one window are dropped when it goes.
void ForgetWindowMessages(HWND hWnd);

} // namespace kelvarn::win32
