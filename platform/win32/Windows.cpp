#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace kelvarn::win32 {
namespace {

struct Registry {
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> order; // creation order, for TopLevelWindows
    // Handles grow by 0x10 per window (0x10010, then 0x10020) and are not reused, so a stale
    // handle fails lookup instead of reaching a newer window.
    UINT_PTR nextHandle = 0x10010;
    HWND focus = nullptr;
};

Registry& registry() {
    // Never destroyed: static destructors must not run window procedures or toolkit calls.
    static auto* r = new Registry();
    return *r;
}

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Calls the window's current procedure directly, for the creation and destruction messages. A
// missing window yields 0, which counts as failure for WM_NCCREATE but as success for WM_CREATE.
LRESULT callProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(hWnd);
    if (!w || !w->proc) {
        return 0;
    }
    return w->proc(hWnd, msg, wParam, lParam);
}

// Removes the record after WM_DESTROY and WM_NCDESTROY; children go first.
void destroyTree(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return;
    }
    // Iterates over a copy because each destroyed child erases itself from w->children.
    std::vector<HWND> children = w->children;
    for (HWND child : children) {
        destroyTree(child);
    }
    callProc(hWnd, WM_NCDESTROY, 0, 0);
    // The WM_NCDESTROY handler may have removed this window itself, so the earlier pointer can't
    // be trusted.
    w = LookupWindow(hWnd);
    if (!w) {
        return;
    }
    if (Window* parent = LookupWindow(w->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
    }
    // Gives back the count taken in CreateWindowObject; at zero the class can be unregistered.
    if (WindowClass* c = FindClassByAtom(w->classAtom)) {
        c->windowCount--;
    }
    Registry& r = registry();
    if (r.focus == hWnd) {
        r.focus = nullptr;
    }
    // The record is taken out of the map first and freed last, so anything the backend's
    // destructor triggers no longer finds this handle.
    std::unique_ptr<Window> record = std::move(r.windows[hWnd]);
    r.windows.erase(hWnd);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), hWnd), r.order.end());
    ForgetWindowMessages(hWnd);
    record.reset(); // the backend closes the native window here
}

// Sends WM_DESTROY to the parent before its children, the reverse of the order in which
// destroyTree removes them. The records all still exist at this stage, so a parent's handler can
// still read its children.
void sendDestroy(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return;
    }
    // Copied before the message because the handler may destroy children; those then fail the
    // lookup and are skipped.
    std::vector<HWND> children = w->children;
    callProc(hWnd, WM_DESTROY, 0, 0);
    for (HWND child : children) {
        sendDestroy(child);
    }
}

} // namespace

Window* LookupWindow(HWND hWnd) {
    if (!hWnd) {
        return nullptr;
    }
    auto& windows = registry().windows;
    auto it = windows.find(hWnd);
    return it == windows.end() ? nullptr : it->second.get();
}

HWND CreateWindowObject(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                        LPVOID param, NativeWindow native) {
    WindowClass* c = FindClass(className);
    if (!c) {
        return nullptr;
    }
    if ((style & WS_CHILD) && !LookupWindow(parent)) {
        return nullptr;
    }
    if (parent && !LookupWindow(parent)) {
        return nullptr;
    }
    Registry& r = registry();
    auto record = std::make_unique<Window>();
    HWND hWnd = reinterpret_cast<HWND>(r.nextHandle);
    r.nextHandle += 0x10;
    record->handle = hWnd;
    record->classAtom = c->atom;
    record->proc = c->info.lpfnWndProc;
    record->instance = instance;
    record->style = style & ~(DWORD)WS_VISIBLE;
    record->exStyle = exStyle;
    record->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
    record->x = x == CW_USEDEFAULT ? 0 : x;
    record->y = x == CW_USEDEFAULT ? 0 : y;
    record->width = width == CW_USEDEFAULT ? kDefaultWidth : std::max(width, 0);
    record->height = width == CW_USEDEFAULT ? kDefaultHeight : std::max(height, 0);
    record->parent = parent;
    record->menu = menu;
    record->enabled = !(style & WS_DISABLED);
    for (int offset = 0; offset + (int)sizeof(LONG_PTR) <= c->info.cbWndExtra;
         offset += sizeof(LONG_PTR)) {
        record->longs[offset] = 0;
    }
    c->windowCount++;
    Window* w = record.get();
    r.windows.emplace(hWnd, std::move(record));
    r.order.push_back(hWnd);
    if (Window* p = LookupWindow(parent)) {
        p->children.push_back(hWnd);
    }
    if (native == NativeWindow::Default && !(style & WS_CHILD) && NativeWindowsEnabled()) {
        w->backend = CreateNativeBackend(hWnd, *w);
    }

    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = w->width;
    cs.cy = w->height;
    cs.x = w->x;
    cs.y = w->y;
    cs.style = (LONG)style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!callProc(hWnd, WM_NCCREATE, 0, (LPARAM)&cs) ||
        callProc(hWnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    if ((style & WS_VISIBLE) && LookupWindow(hWnd)) {
        ShowWindow(hWnd, SW_SHOW);
    }
    return LookupWindow(hWnd) ? hWnd : nullptr;
}

void SetWindowBackend(HWND hWnd, std::unique_ptr<WindowBackend> backend) {
    if (Window* w = LookupWindow(hWnd)) {
        w->backend = std::move(backend);
    }
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> result;
    for (HWND h : registry().order) {
        // Leaves out every window with a parent, including those created without WS_CHILD.
        if (Window* w = LookupWindow(h); w && !w->parent) {
            result.push_back(h);
        }
    }
    return result;
}

HCURSOR ClassCursor(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    WindowClass* c = w ? FindClassByAtom(w->classAtom) : nullptr;
    return c ? c->info.hCursor : nullptr;
}

HBRUSH ClassBackground(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    WindowClass* c = w ? FindClassByAtom(w->classAtom) : nullptr;
    return c ? c->info.hbrBackground : nullptr;
}

HWND CurrentFocus() {
    return registry().focus;
}

void SetCurrentFocus(HWND hWnd) {
    registry().focus = hWnd;
}

} // namespace kelvarn::win32

using namespace kelvarn::win32;

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
    return CreateWindowObject(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
                              hWndParent, hMenu, hInstance, lpParam, NativeWindow::Default);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    // Destruction is already under way when a handler calls this again, so report success without
    // sending the messages twice.
    if (!w || w->destroying) {
        return w ? TRUE : FALSE;
    }
    w->destroying = true;
    // Hidden directly rather than through ShowWindow, so no WM_SHOWWINDOW is sent during
    // destruction.
    if (w->visible) {
        w->visible = false;
        if (w->backend) {
            w->backend->show(false);
        }
    }
    sendDestroy(hWnd);
    destroyTree(hWnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    return LookupWindow(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    bool wasVisible = w->visible;
    // Every command other than SW_HIDE just shows the window; minimized and maximized states are
    // not told apart.
    bool visible = nCmdShow != SW_HIDE;
    if (visible != wasVisible) {
        w->visible = visible;
        if (visible) {
            w->needsPaint = true;
        }
        if (w->backend) {
            w->backend->show(visible);
        }
        SendMessageA(hWnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    }
    // The result is the previous visibility, not success: showing a hidden window returns FALSE.
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    // Paints at once if a repaint is pending. The flag is cleared by whoever handles WM_PAINT,
    // through ValidateRect or DefWindowProcA, not here.
    if (w->needsPaint && w->visible) {
        SendMessageA(hWnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    // A window counts as visible only if all its ancestors are too. An unknown handle skips the
    // loop and gets FALSE from the lookup below.
    for (Window* w = LookupWindow(hWnd); w; w = LookupWindow(w->parent)) {
        if (!w->visible) {
            return FALSE;
        }
    }
    return LookupWindow(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    bool wasDisabled = !w->enabled;
    bool enabled = bEnable != FALSE;
    // The flag and the WS_DISABLED style bit change together, and WM_ENABLE goes out only on a
    // real change. The result tells whether the window was disabled before.
    if (enabled != w->enabled) {
        w->enabled = enabled;
        if (enabled) {
            w->style &= ~(DWORD)WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
        }
        if (w->backend) {
            w->backend->setEnabled(enabled);
        }
        SendMessageA(hWnd, WM_ENABLE, enabled ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    return w && w->enabled ? TRUE : FALSE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    bool moved = X != w->x || Y != w->y;
    bool resized = nWidth != w->width || nHeight != w->height;
    w->x = X;
    w->y = Y;
    w->width = std::max(nWidth, 0);
    w->height = std::max(nHeight, 0);
    if (w->backend) {
        w->backend->setBounds(w->x, w->y, w->width, w->height);
    }
    if (bRepaint) {
        w->needsPaint = true;
    }
    if (moved) {
        SendMessageA(hWnd, WM_MOVE, 0, MAKELPARAM(X, Y));
    }
    // The WM_MOVE handler may have destroyed or resized the window, so it is looked up again and
    // WM_SIZE reports the size stored now.
    if (resized && (w = LookupWindow(hWnd))) {
        SendMessageA(hWnd, WM_SIZE, 0, MAKELPARAM(w->width, w->height));
    }
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window* w = LookupWindow(hWnd);
    if (!w || !lpRect) {
        return FALSE;
    }
    *lpRect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = LookupWindow(hWnd);
    if (!w || !lpRect) {
        return FALSE;
    }
    LONG x = 0, y = 0;
    // Positions are relative to the parent, so they are summed up the chain. A 30 by 40 child at
    // (10, 20) in a top-level window at (100, 50) gives (110, 70, 140, 110).
    for (Window* p = w; p; p = LookupWindow(p->parent)) {
        x += p->x;
        y += p->y;
    }
    *lpRect = RECT{x, y, x + w->width, y + w->height};
    return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!LookupWindow(hWnd)) {
        return FALSE;
    }
    // Text goes through messages so that a window procedure can intercept it; DefWindowProcA does
    // the actual storing and reading.
    return SendMessageA(hWnd, WM_SETTEXT, 0, (LPARAM)(lpString ? lpString : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) {
        return 0;
    }
    // Terminated up front, so the caller gets an empty string even if the window is unknown or its
    // procedure writes nothing.
    lpString[0] = '\0';
    if (!LookupWindow(hWnd)) {
        return 0;
    }
    return (int)SendMessageA(hWnd, WM_GETTEXT, (WPARAM)nMaxCount, (LPARAM)lpString);
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
    return LookupWindow(hWnd) ? (int)SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0) : 0;
}

HWND WINAPI GetParent(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    return w ? w->parent : nullptr;
}

HWND WINAPI SetFocus(HWND hWnd) {
    HWND previous = CurrentFocus();
    if (hWnd && !LookupWindow(hWnd)) {
        return nullptr;
    }
    if (previous == hWnd) {
        return previous;
    }
    // Stored before the messages, so a WM_KILLFOCUS handler that calls GetFocus already sees the
    // new window. A null hWnd just clears the focus.
    SetCurrentFocus(hWnd);
    if (LookupWindow(previous)) {
        SendMessageA(previous, WM_KILLFOCUS, (WPARAM)hWnd, 0);
    }
    // The WM_KILLFOCUS handler may have destroyed the window that is gaining the focus.
    if (hWnd && LookupWindow(hWnd)) {
        SendMessageA(hWnd, WM_SETFOCUS, (WPARAM)previous, 0);
    }
    return previous;
}

HWND WINAPI GetFocus() {
    return CurrentFocus();
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    // For a child window the menu field carries its control id, the same value that GWLP_ID reads
    // and writes.
    return w && (w->style & WS_CHILD) ? (int)(UINT_PTR)w->menu : 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC:
        return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE:
        return (LONG_PTR)w->instance;
    case GWLP_HWNDPARENT:
        return (LONG_PTR)w->parent;
    case GWLP_ID:
        return (LONG_PTR)w->menu;
    case GWL_STYLE:
        return (LONG_PTR)(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE:
        return (LONG_PTR)w->exStyle;
    default: {
        auto it = w->longs.find(nIndex);
        // An index that was never written reads as 0, and no slot is created for it.
        return it == w->longs.end() ? 0 : it->second;
    }
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return 0;
    }
    // Read before the switch changes anything, so the caller gets the old value, such as the
    // procedure to hand to CallWindowProcA when subclassing.
    LONG_PTR previous = GetWindowLongPtrA(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC:
        // A null procedure is ignored and the current one stays in place.
        if (dwNewLong) {
            w->proc = (WNDPROC)dwNewLong;
        }
        break;
    case GWLP_HINSTANCE:
        w->instance = (HINSTANCE)dwNewLong;
        break;
    case GWLP_ID:
        w->menu = (HMENU)dwNewLong;
        break;
    case GWL_STYLE:
        // Writing the style can't show or hide the window; that takes ShowWindow.
        w->style = (DWORD)dwNewLong & ~(DWORD)WS_VISIBLE;
        break;
    case GWL_EXSTYLE:
        w->exStyle = (DWORD)dwNewLong;
        break;
    case GWLP_HWNDPARENT:
        return 0; // re-parenting is not modelled
    default:
        w->longs[nIndex] = dwNewLong;
        break;
    }
    return previous;
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    // The whole window is marked, whatever rectangle was passed. Nothing is painted until a
    // WM_PAINT is sent.
    w->needsPaint = true;
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    w->needsPaint = false;
    return TRUE;
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return 0;
    }
    switch (Msg) {
    case WM_NCCREATE:
        // A procedure that passes this message on must get a nonzero result, or creation would be
        // refused.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing, so 0xF062 still matches SC_CLOSE,
        // 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) { // Alt+F4
            // Closing goes from WM_SYSCOMMAND to WM_CLOSE to DestroyWindow, and each message
            // passes through the window procedure, which can stop it there.
            SendMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SETCURSOR: {
        // A parent may claim the cursor for its children first.
        if ((w->style & WS_CHILD) && w->parent &&
            SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) {
            return TRUE;
        }
        HCURSOR cursor = ClassCursor(hWnd);
        // The class cursor applies only over the client area; elsewhere, or without a class
        // cursor, FALSE leaves the message unclaimed.
        if (LOWORD(lParam) == HTCLIENT && cursor) {
            SetCursor(cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_PAINT:
        // Clears the pending repaint, or each later UpdateWindow would send WM_PAINT again.
        w->needsPaint = false;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const char* text = (const char*)lParam;
        w->text = text ? text : "";
        if (w->backend) {
            w->backend->setText(w->text);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = (char*)lParam;
        size_t capacity = (size_t)wParam;
        if (!buffer || capacity == 0) {
            return 0;
        }
        // One byte is reserved for the terminator and not counted in the result: capacity 5 with
        // the text "Settings" stores "Sett" and returns 4.
        size_t n = std::min(capacity - 1, w->text.size());
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)w->text.size();
    default:
        return 0;
    }
}

namespace kelvarn {
namespace {
bool gNativeEnabled = true;
} // namespace

void SetNativeWindowsEnabled(bool enabled) {
    gNativeEnabled = enabled;
}

void* GetNativeWindow(HWND hWnd) {
    win32::Window* w = win32::LookupWindow(hWnd);
    return w && w->backend ? w->backend->nativeWindow() : nullptr;
}

void* GetOpenGlNativeWindow(HWND hWnd) {
    win32::Window* w = win32::LookupWindow(hWnd);
    return w && w->backend ? w->backend->openGlWindow() : nullptr;
}

} // namespace kelvarn

bool kelvarn::win32::NativeWindowsEnabled() {
    return gNativeEnabled;
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    int button = IDOK;
    if (!kelvarn::win32::ShowNativeMessageBox(hWnd, lpText, lpCaption, uType, &button)) {
        std::fprintf(stderr, "%s: %s\n", lpCaption ? lpCaption : "Error", lpText ? lpText : "");
        button = (uType & 0x0F) == MB_YESNO      ? IDNO
                 : (uType & 0x0F) == MB_OKCANCEL ? IDCANCEL
                                                 : IDOK;
    }
    return button;
}
