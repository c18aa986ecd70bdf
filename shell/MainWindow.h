// The main window: its class, creation and the window procedure with the keyboard commands.
//
// Keys (WM_KEYDOWN): Pause stops or restarts the demo clock; Esc and F12 close the window.
// Characters (WM_CHAR, matched exactly, so upper case does nothing): 'e' wireframe, 'r'
// lighting, 't' fog, 'q' jumps to the end, 'w' steps two ticks ahead. The mouse cursor is hidden
// over the window, and destroying the window ends the main loop through WM_QUIT.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>

// Class name and title of the main window.
extern const char kMainWindowTitle[];

// Registers the class and creates the borderless popup at (0, 0); nullptr when the class cannot
// be registered.
HWND CreateMainWindow(HINSTANCE instance, int width, int height);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window procedure's switches, 0 or 1 each, alive for the whole run.
struct MainWindowFlags {
    int32_t paused = 0;     // the Pause key has stopped the clock
    int32_t wireframe = 0;  // the fill mode is wireframe
    int32_t lightingOn = 1; // the device starts with lighting on
    int32_t fogSwitch = 0;  // the fog command's own switch; clear although start-up turns fog on
};
MainWindowFlags& MainWindowState();
