/*
 * Drives the windowing layer through its win32 calls and compares return values, window state and
 * the order of messages with what is expected. The procedure of Win32Test records each message in
 * `seen` before it asks `handler`; a handler that returns false passes the message on to
 * DefWindowProcA. Several tests clear `seen` after creating a window, so that the creation
 * messages don't mix with those under test. TearDown destroys the windows listed in `created` and
 * then expects the class to unregister, so a test that bypasses make() must list or destroy its
 * window itself.
 */
#include "Win32Fixture.h"

#include <cstring>

namespace {

using ::testing::ElementsAre;

TEST_F(Win32Test, CreationSendsNcCreateThenCreateWithTheParameters) {
    int param = 7;
    handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
        if (m == WM_CREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
            EXPECT_EQ(cs->lpCreateParams, &param);
            EXPECT_EQ(cs->x, 5);
            EXPECT_EQ(cs->cy, 60);
            EXPECT_STREQ(cs->lpszName, "title");
        }
        // Observe without answering: DefWindowProcA still handles the message, so creation goes
        // on.
        return false;
    };
    HWND h = CreateWindowExA(WS_EX_APPWINDOW, kClass, "title", WS_POPUP, 5, 6, 50, 60, nullptr,
                             nullptr, nullptr, &param);
    ASSERT_NE(h, nullptr);
    // This window did not come from make(), so it is listed by hand; left alive, it would keep the
    // class from being unregistered in TearDown.
    created.push_back(h);
    EXPECT_THAT(kinds(), ElementsAre(WM_NCCREATE, WM_CREATE));
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    // The rectangle holds edges, not a size: 5 + 50 = 55 and, below, 6 + 60 = 66.
    EXPECT_EQ(r.right, 55);
    EXPECT_EQ(r.bottom, 66);
    char text[16];
    EXPECT_EQ(GetWindowTextA(h, text, sizeof text), 5);
    EXPECT_STREQ(text, "title");
    EXPECT_EQ(GetWindowLongPtrA(h, GWL_EXSTYLE), WS_EX_APPWINDOW);
    EXPECT_EQ(kelvarn::GetNativeWindow(h), nullptr); // native windows are off in these tests
}

TEST_F(Win32Test, CreationFailsWhenCreateAnswersMinusOneOrTheClassIsUnknown) {
    handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        // The result is set for each message but counts only when the handler returns true, here
        // for WM_CREATE; WM_NCCREATE still gets the default answer.
        r = -1;
        return m == WM_CREATE;
    };
    EXPECT_EQ(make(), nullptr);
    // A refused WM_CREATE still brings the two destroy messages, so a procedure can release what
    // it set up in WM_NCCREATE.
    EXPECT_THAT(kinds(), ElementsAre(WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

TEST_F(Win32Test, DefaultCloseDestroysAndTheDestroyHandlerEndsTheLoop) {
    handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == WM_DESTROY) {
            PostQuitMessage(3);
        }
        return false;
    };
    HWND h = make();
    seen.clear();
    // Posting only queues the message. The procedure sees WM_CLOSE at DispatchMessageA, where the
    // default handling destroys the window and the handler's WM_DESTROY branch requests the quit.
    ASSERT_TRUE(PostMessageA(h, WM_CLOSE, 0, 0));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_CLOSE);
    DispatchMessageA(&m);
    EXPECT_THAT(kinds(), ElementsAre(WM_CLOSE, WM_DESTROY, WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(h));
    // GetMessageA answers FALSE for WM_QUIT, which is what ends a usual message loop; the exit
    // code 3 given to PostQuitMessage arrives in wParam.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)); // the quit request is taken once
}

TEST_F(Win32Test, DestroyingAParentDestroysItsChildren) {
    HWND parent = make();
    // For a child window the menu argument carries the control id, which is how 42 comes back from
    // GetDlgCtrlID. make() does not list children in `created`, since destroying the parent takes
    // them along.
    HWND child = make(parent, WS_CHILD | WS_VISIBLE, 42);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetDlgCtrlID(child), 42);
    seen.clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes to the parent first; WM_NCDESTROY to the children first.
    EXPECT_THAT(seen,
                ElementsAre(Seen{parent, WM_DESTROY, 0, 0}, Seen{child, WM_DESTROY, 0, 0},
                            Seen{child, WM_NCDESTROY, 0, 0}, Seen{parent, WM_NCDESTROY, 0, 0}));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(
        CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr),
        nullptr); // a child needs a live parent
}

TEST_F(Win32Test, StaleHandlesFindNothingAndAreNeverReused) {
    HWND first = make();
    // Left in the queue on purpose, to show below that destroying the window drops its pending
    // messages.
    PostMessageA(first, WM_USER, 1, 2);
    DestroyWindow(first);
    HWND second = make();
    EXPECT_NE(first, second);
    seen.clear();
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)); // its messages went with it
    // The queue no longer holds a message for this window, so one is built by hand to test
    // dispatching to a dead handle.
    m = MSG{first, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageA(&m), 0);
    EXPECT_EQ(SendMessageA(first, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(first, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_TRUE(seen.empty());
}

TEST_F(Win32Test, ShowAndUpdatePaintOnceUntilValidated) {
    HWND h = make();
    seen.clear();
    // ShowWindow returns the earlier visibility, not success, so FALSE is right for the first
    // show.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW)); // it was hidden
    EXPECT_TRUE(IsWindowVisible(h));
    UpdateWindow(h);
    // UpdateWindow sends WM_PAINT straight to the procedure, which is why it is in `seen` without
    // a message loop.
    EXPECT_THAT(kinds(), ElementsAre(WM_SHOWWINDOW, WM_PAINT));
    seen.clear();
    UpdateWindow(h); // DefWindowProcA validated it
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(h, nullptr, FALSE);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_PAINT);
    // The paint request was taken from the queue but not dispatched, so the procedure has seen
    // nothing.
    EXPECT_TRUE(seen.empty());
}

TEST_F(Win32Test, DefaultSetCursorTakesTheClassCursorInTheClientArea) {
    HWND h = make();
    SetCursor(nullptr);
    // The low word of lParam is the hit-test code and the high word the mouse message. Outside the
    // client area the default handling returns FALSE and leaves the cursor as it was.
    EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, (WPARAM)h, MAKELPARAM(HTNOWHERE, WM_MOUSEMOVE)), FALSE);
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, (WPARAM)h, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(Win32Test, AltF4AndTheSystemCloseCommandBecomeClose) {
    for (UINT msg : {(UINT)WM_SYSKEYDOWN, (UINT)WM_SYSCOMMAND}) {
        HWND h = make();
        seen.clear();
        // Each message needs its own wParam: the key code for WM_SYSKEYDOWN, the command for
        // WM_SYSCOMMAND.
        SendMessageA(h, msg, msg == WM_SYSKEYDOWN ? VK_F4 : SC_CLOSE, 0);
        EXPECT_FALSE(IsWindow(h)) << msg;
        EXPECT_NE(std::find(kinds().begin(), kinds().end(), (UINT)WM_CLOSE), kinds().end());
    }
}

TEST_F(Win32Test, WindowLongSlotsTextAndEnabledStateLiveInTheModel) {
    HWND h = make();
    // SetWindowLongPtrA returns the previous value of the slot, which is 0 on a new window.
    EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 1234);
    SetWindowLongPtrA(h, DWLP_USER, 99);
    EXPECT_EQ(GetWindowLongPtrA(h, DWLP_USER), 99);
    EXPECT_EQ((WNDPROC)GetWindowLongPtrA(h, GWLP_WNDPROC), &Win32Test::proc);
    ASSERT_TRUE(SetWindowTextA(h, "a longer text"));
    // Room for four characters and the terminator: "a longer text" is cut to "a lo", while
    // GetWindowTextLengthA still reports the full 13.
    char small[5];
    EXPECT_EQ(GetWindowTextA(h, small, sizeof small), 4); // cut to fit, terminated
    EXPECT_STREQ(small, "a lo");
    EXPECT_EQ(GetWindowTextLengthA(h), 13);
    // EnableWindow returns whether the window was disabled before the call, so the first call
    // gives FALSE and the later one TRUE.
    EXPECT_FALSE(EnableWindow(h, FALSE));
    EXPECT_FALSE(IsWindowEnabled(h));
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_STYLE) & WS_DISABLED);
    EXPECT_TRUE(EnableWindow(h, TRUE)); // it was disabled
}

TEST_F(Win32Test, ClassRegistrationRules) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Test::proc;
    wc.lpszClassName = "recordingwindow"; // names compare without case
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    // From here each refused registration has a single cause: one field is made wrong, tried and
    // put right before the next, so the final call succeeds with the same structure.
    wc.lpszClassName = "Other";
    wc.cbSize = sizeof wc - 1;
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    wc.lpfnWndProc = &Win32Test::proc;
    ATOM atom = RegisterClassExA(&wc);
    ASSERT_NE(atom, 0);
    // The atom stands in for the class name. The window is not listed in `created` because the
    // test destroys it itself.
    HWND h = CreateWindowExA(0, MAKEINTATOM(atom), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(UnregisterClassA("Other", nullptr)); // a window of it is alive
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassA("Other", nullptr));
    WNDCLASSEXA info{};
    EXPECT_FALSE(GetClassInfoExA(nullptr, "Other", &info));
}

} // namespace
