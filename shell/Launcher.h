// The launcher: the dialog shown before anything else, with the display and sound pages. Launch
// hands the choices to the Engine and the SoundSystem; Cancel or the close box ends the program.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>

// RunLauncher's answer when no launcher can be shown (no display): nothing was chosen.
constexpr int kLauncherUnavailable = -1;

// 1 after Launch (the choices have been applied), 0 after Cancel or the close box, or
// kLauncherUnavailable (with one line on stderr) when the launcher cannot be created.
int RunLauncher(HINSTANCE instance);

BOOL CALLBACK LauncherProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// 1 after Launch, 0 after Cancel; alive for the whole run.
extern int32_t launchAccepted;
