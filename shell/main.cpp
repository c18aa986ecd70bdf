// The executable's entry: the data files are found and their folder entered, the device shows
// its frames in the windows of the windowing layer, and the rest is WinMain.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/win32/kelvarn_win32.h"
#include "shell/DataFolder.h"

int main() {
    if (!EnterDataFolder()) {
        return 1;
    }
    kelvarn::SetWindowResolver(kelvarn::GetNativeWindow);
    kelvarn::SetOpenGlWindowResolver(kelvarn::GetOpenGlNativeWindow);
    char noCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWDEFAULT);
}
