/*
 * Drives the message queue through the Win32 calls, with no user input: messages are posted to
 * windows from the fixture, then read back to check order, filtering, dispatch, key translation,
 * blocking reads and event sources. Most tests count on the queue being empty at certain points,
 * so a message left unread can upset a later check.
 */
#include "Win32Fixture.h"

#include "platform/win32/window_model.h"

#include <thread>

namespace {

using ::testing::ElementsAre;

// Removes the messages that pass the filter and returns their numbers in reading order. A first
// and last of 0 mean no range limit. It stops after WM_QUIT, leaving whatever is still queued.
std::vector<UINT> drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
    std::vector<UINT> out;
    MSG m;
    while (PeekMessageA(&m, filter, first, last, PM_REMOVE)) {
        out.push_back(m.message);
        if (m.message == WM_QUIT) {
            break;
        }
    }
    return out;
}

TEST_F(Win32Test, PostedMessagesComeInOrderAndNoRemoveLeavesThem) {
    HWND h = make();
    PostMessageA(h, WM_USER + 1, 10, 20);
    PostMessageA(h, WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.message, (UINT)WM_USER + 1);
    EXPECT_EQ(m.wParam, 10u);
    EXPECT_EQ(m.lParam, 20);
    // Both messages are still there, so the peek above took nothing out.
    EXPECT_THAT(drain(), ElementsAre(WM_USER + 1, WM_USER + 2));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Win32Test, QuitComesAfterThePostedMessagesAndPassesEveryFilter) {
    HWND h = make();
    PostQuitMessage(0);
    PostMessageA(h, WM_USER, 0, 0);
    EXPECT_THAT(drain(), ElementsAre(WM_USER, WM_QUIT));
    // The first drain consumed the earlier quit, so a new one is needed. WM_QUIT lies outside the
    // window and range asked for below and must still come through.
    PostQuitMessage(0);
    EXPECT_THAT(drain(h, WM_USER, WM_USER), ElementsAre(WM_QUIT));
}

TEST_F(Win32Test, FiltersTakeOneWindowOrOneRange) {
    HWND a = make();
    HWND b = make();
    PostMessageA(a, WM_USER, 0, 0);
    PostMessageA(b, WM_USER + 1, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0); // a message for the thread
    EXPECT_THAT(drain(b), ElementsAre(WM_USER + 1));
    // A window of -1 selects just the messages posted with a null window.
    EXPECT_THAT(drain((HWND)-1), ElementsAre(WM_USER + 2));
    PostMessageA(a, WM_USER + 5, 0, 0);
    EXPECT_THAT(drain(nullptr, WM_USER + 4, WM_USER + 6), ElementsAre(WM_USER + 5));
    // The first message was passed over by three filtered reads and must still be queued.
    EXPECT_THAT(drain(), ElementsAre(WM_USER));
}

TEST_F(Win32Test, SendCallsTheProcedureAtOnceAndDispatchDeliversPostedMessages) {
    HWND h = make();
    // The result is twice wParam, so sending 21 gives 42 and dispatching the posted 5 gives 10.
    handler = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        r = (LRESULT)w * 2;
        return m == WM_USER;
    };
    seen.clear();
    EXPECT_EQ(SendMessageA(h, WM_USER, 21, 0), 42);
    PostMessageA(h, WM_USER, 5, 0);
    EXPECT_EQ(seen.size(), 1u); // posting does not call the procedure
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessageA(&m), 10);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Win32Test, TranslateMakesTheControlCharactersOfKeysRightAfterThem) {
    HWND h = make();
    struct Case {
        WPARAM key;
        bool makesChar;
        WPARAM character;
    };
    for (Case c : {Case{VK_ESCAPE, true, 0x1B}, Case{VK_RETURN, true, 0x0D},
                   Case{VK_BACK, true, 0x08}, Case{VK_TAB, true, 0x09}, Case{'E', false, 0},
                   Case{VK_PAUSE, false, 0}, Case{VK_F12, false, 0}}) {
        PostMessageA(h, WM_KEYDOWN, c.key, 1);
        PostMessageA(h, WM_USER, 0, 0); // later input stays behind the character
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // TRUE is expected for keys that make no character too, so the return value doesn't tell
        // whether a WM_CHAR was queued.
        EXPECT_TRUE(TranslateMessage(&m));
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        if (c.makesChar) {
            EXPECT_EQ(m.message, (UINT)WM_CHAR) << c.key;
            EXPECT_EQ(m.wParam, c.character);
            // Steps past the character, so both kinds of key end on WM_USER and leave the queue
            // empty for the next case.
            ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        }
        EXPECT_EQ(m.message, (UINT)WM_USER) << c.key;
    }
    MSG up{h, WM_USER, 0, 0, 0, {}};
    EXPECT_FALSE(TranslateMessage(&up)); // not a key message
}

TEST_F(Win32Test, GetMessageWaitsForAMessagePostedByAnotherThread) {
    // The delay gives the main thread time to block in GetMessageA first. The null-window post
    // comes from the other thread, yet the main thread must receive it.
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageA(nullptr, WM_USER + 9, 0, 0);
    });
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, (UINT)WM_USER + 9);
    poster.join();
    HWND h = make();
    DestroyWindow(h);
    // The error value is -1, not FALSE, so a loop that tests only for nonzero would keep running.
    EXPECT_EQ(GetMessageA(&m, h, 0, 0), -1); // a filter window that does not exist
}

TEST_F(Win32Test, RegisteredEventSourcesArePumpedBeforeTheQueueIsRead) {
    HWND h = make();
    struct Toolkit {
        HWND window;
        int pumped = 0;
    } toolkit{h};
    kelvarn::win32::EventSource source{[](void* u) {
                                           auto* t = static_cast<Toolkit*>(u);
                                           // Posts on the first pump only, so one message shows
                                           // that the source ran inside the peek.
                                           if (t->pumped++ == 0) {
                                               PostMessageA(t->window, WM_COMMAND, 7, 0);
                                           }
                                       },
                                       &toolkit};
    // The source points at a local, so it has to be removed before the test returns.
    kelvarn::win32::AddEventSource(source);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_COMMAND);
    EXPECT_EQ(m.wParam, 7u);
    kelvarn::win32::RemoveEventSource(source);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(toolkit.pumped, 1); // a removed source is not pumped again
}

} // namespace
