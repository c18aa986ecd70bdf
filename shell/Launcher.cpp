#include "shell/Launcher.h"

#include "GFX/Engine.h"
#include "GFX/GFX_Setup.h"
#include "shell/LauncherResources.h"
#include "sound/SoundSystem.h"

#include <cstdio>

int32_t launchAccepted;

namespace {

constexpr int kLauncherTemplate = 101;
constexpr WPARAM kLaunchClicked = 1; // IDOK with BN_CLICKED
constexpr WPARAM kCancelClicked = 2; // IDCANCEL with BN_CLICKED

// The launcher's top-left corner so that its client area sits in the middle of the desktop's.
void CentreOnDesktop(HWND dialog) {
    RECT desktop, own;
    GetClientRect(GetDesktopWindow(), &desktop);
    GetClientRect(dialog, &own);
    SetWindowPos(dialog, nullptr, (desktop.right - own.right) / 2,
                 (desktop.bottom - own.bottom) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void Finish(HWND dialog, int32_t accepted, INT_PTR result) {
    launchAccepted = accepted;
    EndDialog(dialog, result);
    PostQuitMessage(0);
}

} // namespace

BOOL CALLBACK LauncherProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOnDesktop(dialog);
        return TRUE;
    case WM_COMMAND:
        if (wParam == kLaunchClicked) {
            // Without a display mode there is nothing to start: the launcher stays up.
            if (!DisplayChoiceUsable()) {
                MessageBoxA(dialog,
                            "The chosen display adapter offers no 32-bit video mode the demo "
                            "can use. Choose another adapter or Cancel.",
                            kLauncherCaption, MB_OK | MB_ICONERROR);
                return TRUE;
            }
            Finish(dialog, 1, 1);
            return TRUE;
        }
        if (wParam == kCancelClicked) {
            Finish(dialog, 0, 2);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        Finish(dialog, 0, 2);
        return TRUE;
    default:
        return FALSE;
    }
}

int RunLauncher(HINSTANCE instance) {
    RegisterLauncherResources();
    HWND launcher =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(kLauncherTemplate), nullptr, LauncherProc, 0);
    if (!launcher) {
        // Nothing could post the quit request the loop below waits for.
        std::fprintf(stderr, "kelvarn: cannot show the launcher: no display\n");
        return kLauncherUnavailable;
    }
    HWND displayPage = engine.setupDisplayPage(instance, launcher);
    soundSystem.setupSoundPage(instance, launcher);
    ShowWindow(launcher, SW_SHOW);
    UpdateWindow(launcher);
    SetFocus(launcher);
    launchAccepted = 0;

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    DestroyWindow(displayPage);
    DestroyWindow(launcher); // and the sound page with it
    if (launchAccepted == 0) {
        return 0;
    }
    engine.applyDisplaySettings();
    soundSystem.applySoundSettings();
    return 1;
}
