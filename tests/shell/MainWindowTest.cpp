/*
 * Checks the main window's class, style and place on the screen, and what its window procedure
 * does with key and character messages. ShellTest makes a 640 x 480 window before each test, and
 * dispatch() hands one message straight to the procedure, so no message loop runs here. Effects
 * are read back from shared state: the message queue, the engine's tick count, MainWindowState(),
 * DemoClock and, for the render-state keys, a device the derived fixture lends to the engine.
 */
#include "ShellFixture.h"

#include "platform/d3d8/kelvarn_d3d8.h"

namespace {

TEST_F(ShellTest, TheMainWindowIsABorderlessPopupAtTheOriginWithoutACursor) {
    WNDCLASSEXA wc{};
    // The title constant doubles as the name of the window class.
    ASSERT_TRUE(GetClassInfoExA(nullptr, kMainWindowTitle, &wc));
    EXPECT_EQ(wc.style, (UINT)(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.lpfnWndProc, &MainWindowProc);
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE), WS_POPUP);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE), WS_EX_APPWINDOW);
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    char title[64];
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "Kelvarn 3D Engine Test Application (DX8)");
    EXPECT_EQ(GetCursor(), nullptr);
    // The mouse over the window keeps the cursor hidden.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // HTCLIENT puts the pointer in the client area. TRUE says the message is dealt with, so the
    // class's arrow is not put back.
    EXPECT_EQ(SendMessageA(window, WM_SETCURSOR, (WPARAM)window, MAKELPARAM(HTCLIENT, 0)), TRUE);
    EXPECT_EQ(GetCursor(), nullptr);
    // The class exists now, so a second main window cannot be made.
    EXPECT_EQ(CreateMainWindow(nullptr, 640, 480), nullptr);
}

TEST_F(ShellTest, EscAndF12CloseTheWindowAndOtherKeysDoNothing) {
    for (WPARAM key : {(WPARAM)VK_ESCAPE, (WPARAM)VK_F12}) {
        dispatch(WM_KEYDOWN, key);
        MSG m;
        // The key only posts WM_CLOSE. Taking it off the queue undelivered keeps the window alive
        // for the second key.
        ASSERT_TRUE(PeekMessageA(&m, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << key;
        EXPECT_EQ(m.hwnd, window);
    }
    for (WPARAM key : {(WPARAM)'Q', (WPARAM)'W', (WPARAM)VK_F11, (WPARAM)VK_SPACE}) {
        dispatch(WM_KEYDOWN, key);
    }
    MSG m;
    // dispatch() does not call TranslateMessage, so the letter keys bring no WM_CHAR; an empty
    // queue means that no key posted anything.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(engine.tickCount, 0u);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(ShellTest, PauseStopsAndRestartsTheClock) {
    DemoClock(ClockCommand::Start);
    time.wait(1.0);
    dispatch(WM_KEYDOWN, VK_PAUSE);
    EXPECT_EQ(MainWindowState().paused, 1);
    time.wait(10.0);
    // The ten paused seconds do not count: the time stays at 1.0, and half a second after the
    // restart it is 1.5.
    EXPECT_DOUBLE_EQ(DemoClock(ClockCommand::AppTime), 1.0);
    dispatch(WM_KEYDOWN, VK_PAUSE);
    EXPECT_EQ(MainWindowState().paused, 0);
    time.wait(0.5);
    EXPECT_DOUBLE_EQ(DemoClock(ClockCommand::AppTime), 1.5);
}

TEST_F(ShellTest, QJumpsPastTheEndAndWStepsTwoTicks) {
    engine.tickCount = 10;
    dispatch(WM_CHAR, 'w');
    EXPECT_EQ(engine.tickCount, 12u);
    dispatch(WM_CHAR, 'q');
    // The count is set, not added to: 12 becomes exactly 1000000.
    EXPECT_EQ(engine.tickCount, 1000000u);
    for (char c : {'Q', 'W'}) {
        dispatch(WM_CHAR, (WPARAM)c);
    }
    EXPECT_EQ(engine.tickCount, 1000000u);
}

// The render-state keys on the real device, with the states device initialisation leaves
// (lighting and fog on, solid fill).
class RenderStateKeys : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_EQ(kelvarn::CreateOffscreenDevice(16, 16, 1, &device), D3D_OK);
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        engine.device = device;
    }
    void TearDown() override {
        // The engine only borrows the pointer, so it is cleared before the release. The device is
        // null here if its creation failed.
        engine.device = nullptr;
        if (device) {
            device->Release();
        }
        ShellTest::TearDown();
    }
    DWORD state(D3DRENDERSTATETYPE s) {
        // No state tested here has this value, so a read that fails shows up as a mismatch.
        DWORD v = 0xDEAD;
        device->GetRenderState(s, &v);
        return v;
    }
    IDirect3DDevice8* device = nullptr;
};

TEST_F(RenderStateKeys, EachKeyPressSetsTheStateItsSwitchGives) {
    struct Press {
        char key;
        D3DRENDERSTATETYPE state;
        DWORD after;
    };
    // The order of the rows matters, because each switch keeps its value from one press to the
    // next.
    const Press presses[] = {
        {'t', D3DRS_FOGENABLE, TRUE}, // the switch starts clear: fog stays on
        {'t', D3DRS_FOGENABLE, FALSE},
        {'t', D3DRS_FOGENABLE, TRUE},
        {'r', D3DRS_LIGHTING, FALSE},
        {'r', D3DRS_LIGHTING, TRUE},
        {'e', D3DRS_FILLMODE, D3DFILL_WIREFRAME},
        {'e', D3DRS_FILLMODE, D3DFILL_SOLID},
    };
    for (const Press& p : presses) {
        dispatch(WM_CHAR, (WPARAM)p.key);
        EXPECT_EQ(state(p.state), p.after) << p.key;
    }
}

TEST_F(RenderStateKeys, UpperCaseLettersChangeNothing) {
    for (char c : {'E', 'R', 'T'}) {
        dispatch(WM_CHAR, (WPARAM)c);
    }
    EXPECT_EQ(state(D3DRS_FILLMODE), (DWORD)D3DFILL_SOLID);
    EXPECT_EQ(state(D3DRS_LIGHTING), (DWORD)TRUE);
    EXPECT_EQ(state(D3DRS_FOGENABLE), (DWORD)TRUE);
    // The flags are checked too: a first fog press flips its switch yet leaves fog at TRUE, so the
    // device alone would not show it.
    const MainWindowFlags& f = MainWindowState();
    EXPECT_EQ(f.wireframe, 0);
    EXPECT_EQ(f.lightingOn, 1);
    EXPECT_EQ(f.fogSwitch, 0);
}

} // namespace
