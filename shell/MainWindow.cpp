/*
 * Creates the demo's borderless window and turns its messages into clock commands, render-state
 * changes and jumps of the engine's tick count. The main loop dispatches messages to
 * MainWindowProc, which keeps its switches in one static object that MainWindowState exposes.
 * Render states go straight to the device, while clock and tick changes show when the loop next
 * reads them.
 */
#include "shell/MainWindow.h"

#include "GFX/Engine.h"
#include "shell/DemoClock.h"

const char kMainWindowTitle[] = "Kelvarn 3D Engine Test Application (DX8)";

namespace {

MainWindowFlags flags;

// The render-state toggles: the state follows the switch, which then flips.
void toggleRenderState(int32_t& on, D3DRENDERSTATETYPE state, DWORD whenOff, DWORD whenOn) {
    // Without a device only the switch flips. With one, the first 'r' finds lightingOn at 1, sends
    // whenOn, which is FALSE, and leaves the switch at 0.
    if (engine.device) {
        engine.device->SetRenderState(state, on == 0 ? whenOff : whenOn);
    }
    on = on == 0 ? 1 : 0;
}

} // namespace

MainWindowFlags& MainWindowState() {
    return flags;
}

HWND CreateMainWindow(HINSTANCE instance, int width, int height) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kMainWindowTitle;
    wc.hIconSm = nullptr;
    if (!RegisterClassExA(&wc)) {
        return nullptr;
    }
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, kMainWindowTitle, kMainWindowTitle, WS_POPUP, 0,
                                  0, width, height, nullptr, nullptr, instance, nullptr);
    SetCursor(nullptr);
    return window;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_PAUSE:
            flags.paused = flags.paused == 0 ? 1 : 0;
            // The flag has already flipped, so 1 means stop now; Start therefore follows a Stop.
            DemoClock(flags.paused ? ClockCommand::Stop : ClockCommand::Start);
            break;
        case VK_ESCAPE:
        case VK_F12:
            // DefWindowProcA answers WM_CLOSE by destroying the window, and WM_DESTROY then posts
            // the quit message.
            PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        break;
    case WM_CHAR:
        switch (wParam) {
        case 'e':
            toggleRenderState(flags.wireframe, D3DRS_FILLMODE, D3DFILL_WIREFRAME, D3DFILL_SOLID);
            break;
        case 'q':
            // While the clock is paused no tick falls due, so the end comes only after it
            // restarts.
            engine.tickCount = 1000000; // past the end: the next due tick ends the demo
            break;
        case 'r':
            toggleRenderState(flags.lightingOn, D3DRS_LIGHTING, TRUE, FALSE);
            break;
        case 't':
            toggleRenderState(flags.fogSwitch, D3DRS_FOGENABLE, TRUE, FALSE);
            break;
        case 'w':
            engine.tickCount += 2;
            break;
        default:
            break;
        }
        break;
    case WM_SETCURSOR:
        // Returning TRUE ends the handling here; DefWindowProcA would put the class's arrow back.
        SetCursor(nullptr);
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
