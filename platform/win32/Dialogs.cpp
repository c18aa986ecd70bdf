// Dialogs from the program's templates: creation, the dialog window's procedure with its
// default handling, ending, control lookup, placement and the desktop window.
#include "platform/win32/dialog_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace kelvarn::win32 {
namespace {

struct Resources {
    std::map<int, const DialogTemplate*> dialogs;
    std::map<int, std::pair<const unsigned char*, size_t>> bitmaps;
    int desktopWidth = 1024;
    int desktopHeight = 768;
    HWND desktop = nullptr;
};

Resources& resources() {
    static auto* r = new Resources();
    return *r;
}

constexpr int kClosedListUnits = 12;
constexpr int kEndResultSlot = DWLP_USER + (int)sizeof(LONG_PTR) * 64; // beyond the user's slots

// Base units (average character width and height in pixels) of a template's font. Every
// template of the program uses the 8-point "MS Sans Serif", whose units are 6 x 13; another
// size scales with its points.
void baseUnits(const DialogTemplate& d, int* x, int* y) {
    int points = d.fontPoints > 0 ? d.fontPoints : 8;
    *x = (6 * points + 4) / 8;
    *y = (13 * points + 4) / 8;
}

// MulDiv's rounding: to the nearest integer, halves away from zero.
int scale(int value, int numerator, int denominator) {
    long long p = (long long)value * numerator;
    long long half = denominator / 2;
    return (int)(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}

// The width and height a BMP file declares, or false for anything that is not one.
bool bitmapSize(const unsigned char* bmp, size_t size, int* width, int* height) {
    if (!bmp || size < 26 || bmp[0] != 'B' || bmp[1] != 'M') {
        return false;
    }
    auto i32 = [&](size_t at) {
        return (int32_t)((uint32_t)bmp[at] | (uint32_t)bmp[at + 1] << 8 |
                         (uint32_t)bmp[at + 2] << 16 | (uint32_t)bmp[at + 3] << 24);
    };
    int w = i32(18), h = i32(22);
    if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384) {
        return false;
    }
    *width = w;
    *height = h < 0 ? -h : h;
    return true;
}

HWND createControl(HWND dialog, const DialogTemplate& d, const DialogItemTemplate& item,
                   HINSTANCE instance) {
    int x = DialogUnitsToPixelsX(d, item.x), y = DialogUnitsToPixelsY(d, item.y);
    int w = DialogUnitsToPixelsX(d, item.cx), h = DialogUnitsToPixelsY(d, item.cy);
    // A drop-down list's height in a template includes its open list; the window is the closed
    // box, one row of the font high.
    if (item.className && strcasecmp(item.className, "ComboBox") == 0) {
        h = std::min(h, DialogUnitsToPixelsY(d, kClosedListUnits));
    }
    DWORD style = (item.style | WS_CHILD) & ~(DWORD)WS_VISIBLE;
    HWND control =
        CreateWindowObject(item.exStyle, item.className, item.text, style, x, y, w, h, dialog,
                           (HMENU)(INT_PTR)item.id, instance, nullptr, NativeWindow::None);
    if (!control) {
        return nullptr;
    }
    // A picture takes the size of its bitmap.
    if (const ControlState* s = FindControlState(control); s && s->bitmap) {
        size_t size = 0;
        const unsigned char* bmp = FindBitmapResource(s->bitmap, &size);
        int bw, bh;
        if (bitmapSize(bmp, size, &bw, &bh)) {
            MoveWindow(control, x, y, bw, bh, FALSE);
        }
    }
    AttachView(control);
    if (item.style & WS_VISIBLE) {
        ShowWindow(control, SW_SHOW);
    }
    return control;
}

} // namespace

LRESULT CALLBACK DialogWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = (DLGPROC)GetWindowLongPtrA(hWnd, DWLP_DLGPROC);
    BOOL handled = proc ? proc(hWnd, msg, wParam, lParam) : FALSE;
    if (msg == WM_INITDIALOG) {
        return handled;
    }
    if (handled) {
        return GetWindowLongPtrA(hWnd, DWLP_MSGRESULT);
    }
    return DefDlgProcA(hWnd, msg, wParam, lParam);
}

} // namespace kelvarn::win32

namespace kelvarn {

void RegisterDialogTemplate(int id, const DialogTemplate* dialog) {
    win32::resources().dialogs[id] = dialog;
}

void RegisterBitmapResource(int id, const unsigned char* bmp, size_t size) {
    win32::resources().bitmaps[id] = {bmp, size};
}

const unsigned char* FindBitmapResource(int id, size_t* size) {
    auto& bitmaps = win32::resources().bitmaps;
    auto it = bitmaps.find(id);
    if (it == bitmaps.end()) {
        *size = 0;
        return nullptr;
    }
    *size = it->second.second;
    return it->second.first;
}

int DialogUnitsToPixelsX(const DialogTemplate& dialog, int units) {
    int bx, by;
    win32::baseUnits(dialog, &bx, &by);
    return win32::scale(units, bx, 4);
}

int DialogUnitsToPixelsY(const DialogTemplate& dialog, int units) {
    int bx, by;
    win32::baseUnits(dialog, &bx, &by);
    return win32::scale(units, by, 8);
}

void SetModelDesktopSize(int width, int height) {
    win32::resources().desktopWidth = width;
    win32::resources().desktopHeight = height;
}

} // namespace kelvarn

using namespace kelvarn;
using namespace kelvarn::win32;

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (!lpTemplateName || !IS_INTRESOURCE(lpTemplateName)) {
        return nullptr; // templates are found by number only
    }
    auto& dialogs = resources().dialogs;
    auto found = dialogs.find((int)(UINT_PTR)lpTemplateName);
    if (found == dialogs.end() || !found->second) {
        return nullptr;
    }
    const DialogTemplate& d = *found->second;
    bool child = (d.style & WS_CHILD) != 0;
    if (child && !IsWindow(hWndParent)) {
        return nullptr;
    }
    // A dialog of its own on the screen needs the toolkit; one inside another is shown by its
    // parent's toolkit window, if any.
    if (!child && NativeWindowsEnabled() && !StartToolkit()) {
        return nullptr;
    }
    EnsureDialogClasses();
    DWORD exStyle = d.exStyle | ((d.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    if (d.style & DS_MODALFRAME) {
        exStyle |= WS_EX_DLGMODALFRAME;
    }
    HWND dialog = CreateWindowObject(exStyle, kDialogClass, d.caption, d.style & ~(DWORD)WS_VISIBLE,
                                     DialogUnitsToPixelsX(d, d.x), DialogUnitsToPixelsY(d, d.y),
                                     DialogUnitsToPixelsX(d, d.cx), DialogUnitsToPixelsY(d, d.cy),
                                     hWndParent, nullptr, hInstance, nullptr, NativeWindow::None);
    if (!dialog) {
        return nullptr;
    }
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, (LONG_PTR)lpDialogFunc);
    if (NativeWindowsEnabled()) {
        AttachView(dialog);
    }
    HWND first = nullptr;
    for (size_t i = 0; i < d.itemCount; ++i) {
        HWND control = createControl(dialog, d, d.items[i], hInstance);
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        first = first ? first : control;
    }
    SendMessageA(dialog, WM_INITDIALOG, (WPARAM)first, dwInitParam);
    if (IsWindow(dialog) && (d.style & WS_VISIBLE)) {
        ShowWindow(dialog, SW_SHOW);
    }
    return IsWindow(dialog) ? dialog : nullptr;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    if (!IsWindow(hDlg)) {
        return FALSE;
    }
    // A modeless dialog stays until it is destroyed; ending it hides it and keeps the result.
    SetWindowLongPtrA(hDlg, kEndResultSlot, (LONG_PTR)nResult);
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window* w = LookupWindow(hDlg);
    if (!w) {
        return nullptr;
    }
    for (HWND child : w->children) {
        if (GetDlgCtrlID(child) == nIDDlgItem) {
            return child;
        }
    }
    return nullptr;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                   LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_CLOSE: {
        // A dialog is not destroyed by its close box: it is told that Cancel was chosen.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel)) {
            PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        }
        return 0;
    }
    case WM_INITDIALOG:
        return TRUE;
    default:
        return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return FALSE;
    }
    int x = (uFlags & SWP_NOMOVE) ? w->x : X;
    int y = (uFlags & SWP_NOMOVE) ? w->y : Y;
    int width = (uFlags & SWP_NOSIZE) ? w->width : cx;
    int height = (uFlags & SWP_NOSIZE) ? w->height : cy;
    MoveWindow(hWnd, x, y, width, height, TRUE);
    if (uFlags & SWP_SHOWWINDOW) {
        ShowWindow(hWnd, SW_SHOW);
    } else if (uFlags & SWP_HIDEWINDOW) {
        ShowWindow(hWnd, SW_HIDE);
    }
    return TRUE;
}

HWND WINAPI GetDesktopWindow() {
    Resources& r = resources();
    if (!IsWindow(r.desktop)) {
        EnsureDialogClasses();
        r.desktop = CreateWindowObject(0, "Static", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       nullptr, nullptr, NativeWindow::None);
    }
    if (Window* w = LookupWindow(r.desktop); w && !ToolkitDesktopSize(&w->width, &w->height)) {
        w->width = r.desktopWidth;
        w->height = r.desktopHeight;
    }
    return r.desktop;
}
