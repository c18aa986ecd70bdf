// Keyboard, mouse and focus input as the messages a window gets, the same whichever toolkit the
// input came from (SdlWindows.cpp, WebWindows.cpp).
#include "platform/win32/internal.h"

namespace kelvarn::win32 {

HWND KeyTarget(HWND top) {
    for (HWND h = CurrentFocus(); h; h = GetParent(h)) {
        if (h == top) {
            return CurrentFocus();
        }
    }
    return top;
}

void PostKeyMessage(HWND hWnd, UINT vk, bool down, bool altHeld, bool repeat, bool extended) {
    bool alt = altHeld || vk == VK_MENU;
    bool system = alt || vk == VK_F10;
    UINT msg = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    DWORD flags = 1; // repeat count
    if (extended) {
        flags |= 1u << 24;
    }
    if (alt) {
        flags |= 1u << 29;
    }
    if (!down || repeat) {
        flags |= 1u << 30; // the key was down before
    }
    if (!down) {
        flags |= 1u << 31;
    }
    PostMessageA(hWnd, msg, vk, (LPARAM)flags);
}

unsigned char AnsiCharacter(unsigned int codePoint) {
    return codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF) ? (unsigned char)codePoint
                                                                        : '?';
}

WPARAM MouseKeys(bool left, bool right, bool middle, bool shift, bool control) {
    WPARAM keys = 0;
    if (left) {
        keys |= 0x0001; // MK_LBUTTON
    }
    if (right) {
        keys |= 0x0002; // MK_RBUTTON
    }
    if (middle) {
        keys |= 0x0010; // MK_MBUTTON
    }
    if (shift) {
        keys |= 0x0004; // MK_SHIFT
    }
    if (control) {
        keys |= 0x0008; // MK_CONTROL
    }
    return keys;
}

bool PostMouseMessage(HWND hWnd, UINT msg, WPARAM keys, int x, int y) {
    SendMessageA(hWnd, WM_SETCURSOR, (WPARAM)hWnd, MAKELPARAM(HTCLIENT, msg));
    // The cursor message may have destroyed the window.
    if (!IsWindow(hWnd)) {
        return false;
    }
    PostMessageA(hWnd, msg, keys, MAKELPARAM(x, y));
    return true;
}

void ActivateWindow(HWND top, bool active) {
    if (active) {
        SendMessageA(top, WM_ACTIVATE, WA_ACTIVE, 0);
        if (KeyTarget(top) == top && CurrentFocus() != top) {
            SetFocus(top);
        }
    } else {
        SendMessageA(top, WM_ACTIVATE, WA_INACTIVE, 0);
        if (KeyTarget(top) == CurrentFocus() && CurrentFocus()) {
            SetFocus(nullptr);
        }
    }
}

} // namespace kelvarn::win32
