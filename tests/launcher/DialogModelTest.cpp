// The dialog part of the windowing layer without a display: templates in pixels, the controls'
// own state and the messages a click, a list choice, Enter and the close box become.
#include "LauncherFixture.h"

#include <gmock/gmock.h>

namespace {

// One WM_COMMAND as a dialog procedure receives it. The dialog handle tells a page's notification
// from the launcher's; wParam packs the control id into its low word and the notification code
// into its high word.
struct Command {
    HWND dialog;
    WPARAM wParam;
    LPARAM lParam;
};

// A dialog procedure is a plain function pointer with no context argument, so what it records goes
// into globals, which SetUp empties before each test.
std::vector<Command> commands;
std::vector<UINT> messages;
std::vector<LPARAM> initParams;

// TRUE marks a message as handled and FALSE leaves it to the default dialog handling. Only
// WM_INITDIALOG and WM_COMMAND are claimed, so WM_CLOSE falls through to the default.
BOOL CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    messages.push_back(message);
    if (message == WM_INITDIALOG) {
        initParams.push_back(lParam);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        commands.push_back({dialog, wParam, lParam});
        return TRUE;
    }
    return FALSE;
}

class DialogModel : public ::testing::Test {
protected:
    void SetUp() override {
        kelvarn::SetNativeWindowsEnabled(false);
        // Templates 101 and 102 are looked up by resource id, so they must be registered before
        // either dialog is created.
        RegisterLauncherResources();
        commands.clear();
        messages.clear();
        initParams.clear();
        dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, RecordingProc, 77);
        ASSERT_NE(dialog, nullptr);
        page = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), dialog, RecordingProc, 0);
        ASSERT_NE(page, nullptr);
        // Only the commands are emptied again: a test then sees just the ones it causes, while
        // initParams must survive for the creation test.
        commands.clear();
    }
    void TearDown() override {
        DestroyWindow(dialog);
        MSG m;
        // Messages still queued are dropped so that the next test does not dispatch them.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND dialog = nullptr;
    HWND page = nullptr;
};

TEST_F(DialogModel, TemplatesArePlacedInPixelsOfTheirFontAndInitialisedOnCreation) {
    RECT r;
    GetClientRect(dialog, &r);
    EXPECT_EQ(r.right, 503); // 335 units of a 6-pixel-wide font, rounded
    // Vertical units are eighths of the font's height: 180 units at 13 pixels make 292.5, rounded
    // to 293.
    EXPECT_EQ(r.bottom, 293);
    GetClientRect(page, &r);
    EXPECT_EQ(r.right, 387);
    EXPECT_EQ(r.bottom, 62);
    EXPECT_THAT(initParams, ::testing::ElementsAre(77, 0)); // the launcher's, then the page's
    EXPECT_EQ(GetParent(page), dialog);
    // Launch at (278, 7) units, 50 x 14.
    GetWindowRect(GetDlgItem(dialog, 1), &r);
    RECT d;
    GetWindowRect(dialog, &d);
    // Window rectangles are in screen coordinates, hence the subtraction. 278 * 6 / 4 is 417, and
    // 7 * 13 / 8 is 11.375, rounded to 11.
    EXPECT_EQ(r.left - d.left, 417);
    EXPECT_EQ(r.top - d.top, 11);
    EXPECT_EQ(r.right - r.left, 75);
    EXPECT_EQ(r.bottom - r.top, 23);
    char text[32];
    GetWindowTextA(GetDlgItem(dialog, 1000), text, sizeof text);
    EXPECT_STREQ(text, "About");
    // CBS_DROPDOWNLIST is made of the bits of CBS_SIMPLE and CBS_DROPDOWN together, so the masked
    // style must equal it; a non-zero result would not be enough.
    EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(page, 1003), GWL_STYLE) & CBS_DROPDOWNLIST,
              CBS_DROPDOWNLIST);
    // A picture takes its bitmap's size, 400 x 50.
    kelvarn::win32::Window* w = kelvarn::win32::LookupWindow(dialog);
    int pictures = 0;
    for (HWND child : w->children) {
        // The low style bits mean something else for other control classes, so the kind has to be
        // checked as well.
        if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP &&
            kelvarn::win32::KindOf(child) == kelvarn::win32::ControlKind::Picture) {
            GetClientRect(child, &r);
            EXPECT_EQ(r.right, 400);
            EXPECT_EQ(r.bottom, 50);
            ++pictures;
        }
    }
    // Without this count the loop would pass even if it matched no child.
    EXPECT_EQ(pictures, 2);
}

TEST_F(DialogModel, AnAutomaticCheckBoxTogglesItselfThenNotifiesUnlessDisabled) {
    HWND box = GetDlgItem(page, 1005);
    // The click is only queued; the box changes when the messages are dispatched.
    kelvarn::PostControlClick(box);
    ASSERT_TRUE(kelvarn::DispatchPendingMessages());
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].dialog, page);
    EXPECT_EQ(commands[0].wParam, (WPARAM)1005); // BN_CLICKED is 0
    EXPECT_EQ(commands[0].lParam, (LPARAM)box);

    // The box keeps the tick from the first click and the command count stays at one, so the
    // second click neither toggled nor notified.
    EnableWindow(box, FALSE);
    kelvarn::PostControlClick(box);
    ASSERT_TRUE(kelvarn::DispatchPendingMessages());
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(DialogModel, AListChoiceSelectsThenNotifiesWithSelChange) {
    HWND list = GetDlgItem(page, 1003);
    for (const char* item : {"a", "b", "c"}) {
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)item);
    }
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 3, 0), CB_ERR); // out of range clears
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(commands.empty()) << "the program's own changes notify nobody";

    kelvarn::PostListChoice(list, 2);
    kelvarn::PostListChoice(list, 7); // not an entry: ignored
    ASSERT_TRUE(kelvarn::DispatchPendingMessages());
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
    ASSERT_EQ(commands.size(), 1u);
    // The id is in the low word and the code in the high word: 1003 + (1 << 16) is 66539.
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1003, CBN_SELCHANGE));

    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(DialogModel, EnterClicksTheDefaultButtonAndTheCloseBoxSendsClose) {
    kelvarn::PostDialogEnter(dialog);
    kelvarn::PostDialogCloseBox(dialog);
    // Drops what creation recorded, so that a WM_CLOSE found below comes from this dispatch.
    messages.clear();
    ASSERT_TRUE(kelvarn::DispatchPendingMessages());
    ASSERT_GE(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, (WPARAM)1);
    EXPECT_THAT(messages, ::testing::Contains(WM_CLOSE));
    // The procedure left WM_CLOSE to the default handling: Cancel, and the dialog stays.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].wParam, (WPARAM)IDCANCEL);
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(DialogModel, EndDialogHidesAModelessDialogAndDestroyingItTakesItsPages) {
    ShowWindow(dialog, SW_SHOW);
    EndDialog(dialog, 2);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowVisible(dialog));
    // The handle is taken while the page still exists; afterwards it serves to show that the
    // list's stored state went with its window.
    HWND list = GetDlgItem(page, 1002);
    DestroyWindow(dialog);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(kelvarn::win32::FindControlState(list), nullptr);
}

TEST_F(DialogModel, TheDesktopWindowHasTheScreensSize) {
    kelvarn::SetModelDesktopSize(1280, 1024);
    RECT r;
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &r));
    EXPECT_EQ(r.right, 1280);
    EXPECT_EQ(r.bottom, 1024);
}

} // namespace
