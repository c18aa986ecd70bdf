// Real SDL windows on the test X server: the user's keys and the window system's close request
// arrive as the messages the engine expects. X11 and its test extension play the user.
#include "platform/win32/kelvarn_win32.h"
#include "platform/win32/win32.h"
#include "tests/win32/PrivateXServer.h"

#include <gtest/gtest.h>

// After gtest: the X11 headers define macros (None, True, Bool) that gtest's own names collide
// with.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/XWindows.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Message {
    UINT message;
    WPARAM wParam;
    bool operator==(const Message&) const = default;
};

std::vector<Message> gSeen;

// SDL's video reads DISPLAY once, when the first window opens, and keeps it for the process: the
// server lives as long as the program.
PrivateXServer& server() {
    static PrivateXServer s;
    return s;
}

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_CLOSE || m == WM_DESTROY) {
        gSeen.push_back({m, w});
    }
    return DefWindowProcA(h, m, w, l);
}

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server().name().empty()) {
            setenv("DISPLAY", server().name().c_str(), 1);
        }
        display = XOpenDisplay(nullptr);
        if (!display) {
            GTEST_SKIP() << "no X display";
        }
        // SDL writes the decoration hint only once a window manager has made its atom; the test
        // server runs none, so the test makes it.
        XInternAtom(display, "_MOTIF_WM_HINTS", False);
        XSync(display, False);
        kelvarn::SetNativeWindowsEnabled(true);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "SdlWindowTest";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window = CreateWindowExA(WS_EX_APPWINDOW, "SdlWindowTest", "input test", WS_POPUP, 0, 0,
                                 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        auto* sdl = static_cast<SDL_Window*>(kelvarn::GetNativeWindow(window));
        ASSERT_NE(sdl, nullptr);
        ShowWindow(window, SW_SHOW);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
        xwindow = info.info.x11.window;
        XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
        XSync(display, False);
        pump(std::chrono::milliseconds(300));
        gSeen.clear();
    }

    void TearDown() override {
        if (!display) {
            return;
        }
        DestroyWindow(window);
        pump(std::chrono::milliseconds(50));
        UnregisterClassA("SdlWindowTest", nullptr);
        XCloseDisplay(display);
    }

    // Reads the queue as the main loop does, for the given time or until `count` messages came.
    void pump(std::chrono::milliseconds limit, size_t count = SIZE_MAX) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end && gSeen.size() < count) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message != WM_QUIT) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void press(KeySym key, KeySym modifier = NoSymbol) {
        KeyCode code = XKeysymToKeycode(display, key);
        ASSERT_NE(code, 0) << "no key for keysym " << key;
        KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(display, modifier);
        if (mod) {
            XTestFakeKeyEvent(display, mod, True, CurrentTime);
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (mod) {
            XTestFakeKeyEvent(display, mod, False, CurrentTime);
        }
        XSync(display, False);
    }

    Display* display = nullptr;
    Window xwindow = 0;
    HWND window = nullptr;
};

TEST_F(SdlWindowTest, KeysArriveAsVirtualKeysAndTheExactCharacters) {
    struct Case {
        KeySym key;
        KeySym modifier;
        std::vector<Message> expected;
    };
    const Case cases[] = {
        {XK_e, NoSymbol, {{WM_KEYDOWN, 'E'}, {WM_CHAR, 'e'}}},
        {XK_e, XK_Shift_L, {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'E'}, {WM_CHAR, 'E'}}},
        {XK_q, NoSymbol, {{WM_KEYDOWN, 'Q'}, {WM_CHAR, 'q'}}},
        {XK_7, NoSymbol, {{WM_KEYDOWN, '7'}, {WM_CHAR, '7'}}},
        {XK_Escape, NoSymbol, {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 0x1B}}},
        {XK_Pause, NoSymbol, {{WM_KEYDOWN, VK_PAUSE}}},
        {XK_F12, NoSymbol, {{WM_KEYDOWN, VK_F12}}},
    };
    for (const Case& c : cases) {
        gSeen.clear();
        press(c.key, c.modifier);
        pump(std::chrono::milliseconds(2000), c.expected.size());
        pump(std::chrono::milliseconds(50)); // nothing more follows
        EXPECT_EQ(gSeen, c.expected) << "keysym " << c.key;
    }
}

TEST_F(SdlWindowTest, TheCloseRequestArrivesAsCloseAndDestroysTheWindow) {
    SendCloseRequest(display, xwindow);
    pump(std::chrono::milliseconds(2000), 2);
    EXPECT_EQ(gSeen, (std::vector<Message>{{WM_CLOSE, 0}, {WM_DESTROY, 0}}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(kelvarn::GetNativeWindow(window), nullptr);
}

TEST_F(SdlWindowTest, APopupIsBorderlessAtItsPositionAndSize) {
    Window root, child;
    int x, y;
    unsigned width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(display, xwindow, &root, &x, &y, &width, &height, &border, &depth));
    ASSERT_TRUE(XTranslateCoordinates(display, xwindow, root, 0, 0, &x, &y, &child));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    // The hint that asks window managers for no decorations: flags bit 1, decorations 0.
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    ASSERT_NE(hints, (Atom)None);
    ASSERT_EQ(XGetWindowProperty(display, xwindow, hints, 0, 5, False, AnyPropertyType, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(count, 3u);
    const long* values = reinterpret_cast<const long*>(data);
    EXPECT_TRUE(values[0] & 2);
    EXPECT_EQ(values[2], 0);
    XFree(data);
}

} // namespace
