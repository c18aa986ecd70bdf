// The launcher's sound options page: the sound library's drivers, one of which the user picks.
#include "platform/win32/win32.h"
#include "sound/SoundSystem.h"

#include <cstring>

namespace {

constexpr int kPageTemplate = 103;
constexpr int kDriverList = 1002;
constexpr int kPageX = 20;
constexpr int kPageY = 156;
constexpr int kOutputType = FSOUND_OUTPUT_WINMM;

} // namespace

HWND SoundSystem::setupSoundPage(HINSTANCE instance, HWND parent) {
    // Set before the drivers are counted, since the list depends on the output type.
    // SoundSystem::init sets the same output, so a driver number chosen here means the same there.
    FSOUND_SetOutput(kOutputType);
    driverCount = FSOUND_GetNumDrivers();
    // The table holds FSOUND_MAX_DRIVERS names of at most FSOUND_MAX_DRIVER_NAME characters:
    // further drivers are not offered and longer names are cut.
    if (driverCount < 0) {
        driverCount = 0;
    } else if (driverCount > FSOUND_MAX_DRIVERS) {
        driverCount = FSOUND_MAX_DRIVERS;
    }
    for (int32_t i = 0; i < driverCount; ++i) {
        const char* name = FSOUND_GetDriverName(i);
        // The length stops at FSOUND_MAX_DRIVER_NAME, and the table's extra byte holds the
        // terminator. A null name becomes an empty entry, which keeps list positions equal to
        // driver numbers.
        size_t length = name ? strnlen(name, FSOUND_MAX_DRIVER_NAME) : 0;
        std::memcpy(driverNames[i], name ? name : "", length);
        driverNames[i][length] = '\0';
    }

    // WM_INITDIALOG arrives during this call and reads the table, so the names must be complete by
    // now.
    HWND page =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(kPageTemplate), parent, SoundPageProc, 0);
    SetWindowPos(page, nullptr, kPageX, kPageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(page, SW_SHOW);
    UpdateWindow(page);
    return page;
}

BOOL CALLBACK SoundSystem::SoundPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        selectedDriver = 0;
        for (int32_t i = 0; i < driverCount; ++i) {
            // The list style does not sort, so entry i remains driver i.
            SendDlgItemMessageA(page, kDriverList, CB_ADDSTRING, 0, (LPARAM)driverNames[i]);
        }
        SendDlgItemMessageA(page, kDriverList, CB_SETCURSEL, selectedDriver, 0);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kDriverList) {
            LRESULT chosen = SendDlgItemMessageA(page, kDriverList, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives a negative value when nothing is selected; the previous choice
            // then stands until applySoundSettings copies it.
            if (chosen >= 0) {
                selectedDriver = (int32_t)chosen;
            }
        }
        return FALSE;
    default:
        return FALSE;
    }
}
