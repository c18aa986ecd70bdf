// The dialog model and the toolkit that shows it meet only through the view interfaces: on a
// recording toolkit, without a display, the model hands each view all it shows, tells it every
// change, and takes the user's actions back as the messages a dialog procedure gets.
#include "LauncherFixture.h"

#include <map>

namespace {

using kelvarn::win32::ControlKind;
using kelvarn::win32::ControlView;
using kelvarn::win32::DialogEvents;
using kelvarn::win32::ViewSpec;

struct RecordedView;
std::map<HWND, RecordedView*> views; // the live views, by the window they show

struct RecordedView final : ControlView {
    RecordedView(const ViewSpec& s, ControlView* p, DialogEvents& e)
        : spec(s), parent(p), events(e), text(s.text), enabled(s.enabled) {
        views[spec.window] = this;
    }
    ~RecordedView() override { views.erase(spec.window); }
    void show(bool v) override { visible = v; }
    void setText(const std::string& t) override { text = t; }
    void setEnabled(bool e) override { enabled = e; }
    void setItems(const std::vector<std::string>& i, int s) override {
        items = i;
        selection = s;
    }
    void setCheck(bool c) override { checked = c; }

    ViewSpec spec;
    ControlView* parent;
    DialogEvents& events;
    std::string text;
    bool enabled;
    bool visible = false;
    std::vector<std::string> items;
    int selection = -2;
    bool checked = false;
};

struct RecordingToolkit final : kelvarn::win32::DialogToolkit {
    bool start() override { return true; }
    void pump() override { ++pumps; }
    std::unique_ptr<ControlView> createView(const ViewSpec& spec, ControlView* parent,
                                            DialogEvents& events) override {
        return std::make_unique<RecordedView>(spec, parent, events);
    }
    bool desktopSize(int* width, int* height) override {
        *width = 1920;
        *height = 1080;
        return true;
    }
    int pumps = 0;
};

std::vector<WPARAM> commands;

BOOL CALLBACK RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        commands.push_back(wParam);
    }
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

TEST(DialogView, TheModelShowsItselfThroughTheToolkitAndHearsItsUser) {
    auto owned = std::make_unique<RecordingToolkit>();
    RecordingToolkit* toolkit = owned.get();
    kelvarn::win32::SetDialogToolkit(std::move(owned));
    kelvarn::SetNativeWindowsEnabled(true);
    RegisterLauncherResources();
    commands.clear();
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, RecordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND page = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), dialog, RecordingProc, 0);
    ASSERT_NE(page, nullptr);

    // Every window has a view, made from the model's own record, inside its parent's view.
    ASSERT_TRUE(views.count(dialog) && views.count(page));
    const RecordedView& top = *views[dialog];
    EXPECT_TRUE(top.spec.topLevel);
    EXPECT_EQ(top.parent, nullptr);
    EXPECT_EQ(top.spec.width, 503);
    EXPECT_EQ(top.spec.height, 293);
    EXPECT_EQ(top.text.rfind("Kelvarn Vedi2001.", 0), 0u);
    EXPECT_FALSE(views[page]->spec.topLevel);
    EXPECT_EQ(views[page]->parent, views[dialog]);
    int pictures = 0;
    for (HWND child : kelvarn::win32::LookupWindow(dialog)->children) {
        ASSERT_TRUE(views.count(child));
        const RecordedView& v = *views[child];
        EXPECT_EQ(v.parent, views[dialog]);
        EXPECT_EQ(v.spec.kind, kelvarn::win32::KindOf(child));
        if (v.spec.kind == ControlKind::Picture) {
            EXPECT_TRUE(v.spec.sunken);
            EXPECT_GT(v.spec.bitmapSize, 54u);
            EXPECT_EQ(v.spec.width, 400);
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(views[GetDlgItem(dialog, 1)]->spec.kind, ControlKind::DefaultPushButton);

    // What the program does to the model reaches the views.
    HWND list = GetDlgItem(page, 1003), box = GetDlgItem(page, 1005);
    for (const char* item : {"a", "b"}) {
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)item);
    }
    SendMessageA(list, CB_SETCURSEL, 1, 0);
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    EnableWindow(box, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetWindowTextA(dialog, "Renamed");
    EXPECT_EQ(views[list]->items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(views[list]->selection, 1);
    EXPECT_TRUE(views[box]->checked);
    EXPECT_FALSE(views[box]->enabled);
    EXPECT_TRUE(views[dialog]->visible);
    EXPECT_EQ(views[dialog]->text, "Renamed");

    // What the user does in a view reaches the dialog procedures; the toolkit is pumped by the
    // queue.
    views[list]->events.chose(list, 0);
    views[dialog]->events.enter(dialog);
    views[dialog]->events.closeBox(dialog);
    const int pumpsBefore = toolkit->pumps;
    ASSERT_TRUE(kelvarn::DispatchPendingMessages());
    EXPECT_GT(toolkit->pumps, pumpsBefore);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(views[list]->selection, 0);
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(1003, CBN_SELCHANGE), IDOK, IDCANCEL}));

    // The desktop is the toolkit's screen; destroying the dialog destroys every view.
    RECT r;
    GetClientRect(GetDesktopWindow(), &r);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(r.bottom, 1080);
    DestroyWindow(dialog);
    EXPECT_TRUE(views.empty());

    kelvarn::SetNativeWindowsEnabled(false);
    kelvarn::win32::SetDialogToolkit(nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
