// The dialog controls: buttons (push buttons, check boxes, group boxes), statics (labels and
// pictures) and drop-down lists, each keeping its state in the model and telling its view.
#include "platform/win32/dialog_internal.h"

#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace kelvarn::win32 {
namespace {

// Allocated once and never freed, so it outlives static destruction. References to its values
// survive insertions, which lets a window procedure hold one while other controls gain entries.
std::unordered_map<HWND, ControlState>& states() {
    static auto* map = new std::unordered_map<HWND, ControlState>();
    return *map;
}

bool classIs(const Window& w, const char* name) {
    WindowClass* c = FindClassByAtom(w.classAtom);
    return c && strcasecmp(c->name.c_str(), name) == 0;
}

// A child window's menu field carries its control id. Id 1000 with CBN_SELCHANGE (1) is sent as
// wParam 0x103E8. The parent handles it before this returns and may destroy the control, so
// callers touch no state afterwards.
void notifyParent(HWND control, WORD code) {
    Window* w = LookupWindow(control);
    if (!w || !w->parent) {
        return;
    }
    HWND parent = w->parent;
    WORD id = LOWORD((UINT_PTR)w->menu);
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)control);
}

LRESULT common(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCDESTROY) {
        // Invalidates any ControlState reference the calling procedure holds, so those return
        // directly after common().
        states().erase(hWnd);
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK buttonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ControlState& s = states()[hWnd];
    switch (msg) {
    case BM_GETCHECK:
        return s.check;
    case BM_SETCHECK:
        s.check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        if (ControlView* v = ViewOf(hWnd)) {
            v->setCheck(s.check == BST_CHECKED);
        }
        return 0;
    case BM_CLICK: {
        if (!IsWindowEnabled(hWnd)) {
            return 0;
        }
        ControlKind kind = KindOf(hWnd);
        if (kind == ControlKind::GroupBox) {
            return 0;
        }
        if (kind == ControlKind::CheckBox &&
            (GetWindowLongPtrA(hWnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            if (ControlView* v = ViewOf(hWnd)) {
                v->setCheck(s.check == BST_CHECKED);
            }
        }
        notifyParent(hWnd, BN_CLICKED);
        return 0;
    }
    default:
        return common(hWnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK staticProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // For SS_BITMAP the name may be a resource number in place of a text pointer. It is stored
        // during creation, so createControl can size the picture as soon as the window exists.
        // Other statics get no entry in the map.
        if ((cs->style & SS_TYPEMASK) == SS_BITMAP && cs->lpszName &&
            IS_INTRESOURCE(cs->lpszName)) {
            states()[hWnd].bitmap = (int)(UINT_PTR)cs->lpszName;
        }
    }
    return common(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK comboProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ControlState& s = states()[hWnd];
    const int count = (int)s.items.size();
    auto show = [&] {
        if (ControlView* v = ViewOf(hWnd)) {
            v->setItems(s.items, s.selection);
        }
    };
    switch (msg) {
    case CB_ADDSTRING:
        s.items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        show();
        return count;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return s.selection;
    case CB_SETCURSEL: {
        int index = (int)wParam;
        s.selection = index >= 0 && index < count ? index : CB_ERR;
        show();
        return s.selection;
    }
    case CB_RESETCONTENT:
        s.items.clear();
        s.selection = CB_ERR;
        show();
        return 0;
    case CB_GETLBTEXTLEN: {
        int index = (int)wParam;
        return index >= 0 && index < count ? (LRESULT)s.items[index].size() : CB_ERR;
    }
    case CB_GETLBTEXT: {
        int index = (int)wParam;
        if (index < 0 || index >= count || !lParam) {
            return CB_ERR;
        }
        std::memcpy(reinterpret_cast<char*>(lParam), s.items[index].c_str(),
                    s.items[index].size() + 1);
        return (LRESULT)s.items[index].size();
    }
    case kListChoiceMessage: {
        int index = (int)wParam;
        if (!IsWindowEnabled(hWnd) || index < 0 || index >= count) {
            show(); // the view goes back to the model's selection
            return 0;
        }
        s.selection = index;
        show();
        notifyParent(hWnd, CBN_SELCHANGE);
        return 0;
    }
    default:
        return common(hWnd, msg, wParam, lParam);
    }
}

void registerClass(const char* name, WNDPROC proc, int extra) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExA(&wc);
}

} // namespace

LRESULT CALLBACK DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

void EnsureDialogClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // The extra bytes hold the message result and dialog procedure that DialogWindowProc reads,
    // plus one pointer-sized slot at DWLP_USER.
    registerClass(kDialogClass, DialogWindowProc, DWLP_USER + (int)sizeof(LONG_PTR));
    registerClass("Button", buttonProc, 0);
    registerClass("Static", staticProc, 0);
    registerClass("ComboBox", comboProc, 0);
}

ControlView* ViewOf(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    return w ? dynamic_cast<ControlView*>(w->backend.get()) : nullptr;
}

// Uses find, so asking creates no entry. The pointer holds until the control's WM_NCDESTROY.
const ControlState* FindControlState(HWND control) {
    auto it = states().find(control);
    return it == states().end() ? nullptr : &it->second;
}

ControlKind KindOf(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return ControlKind::None;
    }
    if (classIs(*w, "Button")) {
        // Button types are numbers, not flags, so the masked value is compared whole: BS_GROUPBOX
        // (7) contains the bits of BS_AUTOCHECKBOX (3). Types not named here, such as radio
        // buttons, count as push buttons.
        switch (w->style & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON:
            return ControlKind::DefaultPushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return ControlKind::CheckBox;
        case BS_GROUPBOX:
            return ControlKind::GroupBox;
        default:
            return ControlKind::PushButton;
        }
    }
    if (classIs(*w, "Static")) {
        return (w->style & SS_TYPEMASK) == SS_BITMAP ? ControlKind::Picture : ControlKind::Label;
    }
    if (classIs(*w, "ComboBox")) {
        return ControlKind::ComboBox;
    }
    return ControlKind::None;
}

} // namespace kelvarn::win32

namespace kelvarn {

// Posted, so it returns before the click is handled; buttonProc does the work when the message is
// dispatched.
void PostControlClick(HWND control) {
    PostMessageA(control, BM_CLICK, 0, 0);
}

void PostListChoice(HWND comboBox, int index) {
    PostMessageA(comboBox, win32::kListChoiceMessage, (WPARAM)index, 0);
}

// Clicks the first default push button among the direct children. Without one nothing happens, and
// a disabled one ignores the click.
void PostDialogEnter(HWND dialog) {
    win32::Window* w = win32::LookupWindow(dialog);
    if (!w) {
        return;
    }
    for (HWND child : w->children) {
        if (win32::KindOf(child) == win32::ControlKind::DefaultPushButton) {
            PostControlClick(child);
            return;
        }
    }
}

// Unless the dialog's own procedure handles WM_CLOSE, DefDlgProcA turns it into a Cancel command.
void PostDialogCloseBox(HWND dialog) {
    PostMessageA(dialog, WM_CLOSE, 0, 0);
}

bool DispatchPendingMessages() {
    MSG m;
    // Looks before removing, so that WM_QUIT stays queued for the next reader and false tells the
    // caller to stop. Messages posted by handlers meanwhile are dispatched in the same call.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
        if (m.message == WM_QUIT) {
            return false;
        }
        PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return true;
}

} // namespace kelvarn
