// The page side of the dialogs: a form for each dialog on the screen, a box inside it for each
// dialog inside another, and a form element for each control, all placed in pixels as the model
// says. The elements' events only post messages to the program's queue; the model stays the one
// truth, and the elements follow it.
#include "platform/web/WebLoop.h"
#include "platform/web/kelvarn_web.h"
#include "platform/win32/dialog_internal.h"

#include <emscripten.h>

namespace kelvarn::win32 {
namespace {

// What the page reports, by the code kelvarn_web.js gives it.
enum PageEvent { kClick = 1, kListChoice = 2, kEnter = 3, kCloseBox = 4 };

int handleOf(HWND hWnd) {
    return (int)(intptr_t)hWnd;
}

class DomView final : public ControlView {
public:
    explicit DomView(HWND hWnd) : handle_(handleOf(hWnd)) {}
    ~DomView() override { kv_dom_destroy(handle_); }
    void show(bool visible) override { kv_dom_show(handle_, visible ? 1 : 0); }
    void setText(const std::string& text) override { kv_dom_text(handle_, text.c_str()); }
    void setBounds(int x, int y, int width, int height) override {
        kv_dom_bounds(handle_, x, y, width, height);
    }
    void setEnabled(bool enabled) override { kv_dom_enabled(handle_, enabled ? 1 : 0); }
    void setItems(const std::vector<std::string>& items, int selection) override {
        std::string joined;
        for (size_t i = 0; i < items.size(); ++i) {
            joined += (i ? "\x1f" : "") + items[i];
        }
        kv_dom_items(handle_, joined.c_str(), items.empty() ? CB_ERR : selection);
    }
    void setCheck(int check) override { kv_dom_check(handle_, check == BST_CHECKED ? 1 : 0); }

private:
    int handle_;
};

// The element kind of a window and the flags kv_dom_create takes.
const char* kindOf(HWND hWnd, const Window& w, int* flags) {
    *flags = 0;
    switch (KindOf(hWnd)) {
    case ControlKind::DefaultPushButton:
        *flags = 1;
        return "button";
    case ControlKind::PushButton:
        return "button";
    case ControlKind::CheckBox:
        return "check";
    case ControlKind::GroupBox:
        return "group";
    case ControlKind::Label:
        return "label";
    case ControlKind::Picture:
        *flags = (w.style & SS_SUNKEN) ? 2 : 0;
        return "picture";
    case ControlKind::ComboBox:
        return "list";
    case ControlKind::None:
        return (w.style & WS_CHILD) ? "page" : "dialog";
    }
    return nullptr;
}

bool hasView(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    return w && dynamic_cast<DomView*>(w->backend.get()) != nullptr;
}

} // namespace

bool ToolkitAvailable() {
    return NativeWindowsEnabled();
}

void AttachToolkitView(HWND hWnd) {
    Window* w = LookupWindow(hWnd);
    if (!w || !NativeWindowsEnabled()) {
        return;
    }
    // A child is shown only inside a parent that is shown.
    if ((w->style & WS_CHILD) && !hasView(w->parent)) {
        return;
    }
    int flags = 0;
    const char* kind = kindOf(hWnd, *w, &flags);
    const bool picture = KindOf(hWnd) == ControlKind::Picture;
    kv_dom_create(handleOf(hWnd), handleOf(w->parent), kind, picture ? "" : w->text.c_str(), w->x,
                  w->y, w->width, w->height, flags);
    kv_dom_enabled(handleOf(hWnd), w->enabled ? 1 : 0);
    if (picture) {
        const ControlState* s = FindControlState(hWnd);
        size_t size = 0;
        const unsigned char* bmp = s ? FindBitmapResource(s->bitmap, &size) : nullptr;
        if (bmp) {
            kv_dom_picture(handleOf(hWnd), bmp, size);
        }
    }
    SetWindowBackend(hWnd, std::make_unique<DomView>(hWnd));
}

void PumpToolkitEvents() {
    // The page delivers its events as they happen (kelvarn_web_dialog_event).
}

// The desktop of a dialog is the part of the page that holds the forms.
void DesktopSize(int* width, int* height) {
    kv_viewport_size(width, height);
}

} // namespace kelvarn::win32

// The user's action on a dialog element, as the model's user actions post it.
extern "C" EMSCRIPTEN_KEEPALIVE void kelvarn_web_dialog_event(int handle, int code, int value) {
    using namespace kelvarn::win32;
    HWND hWnd = (HWND)(intptr_t)handle;
    if (!IsWindow(hWnd)) {
        return;
    }
    switch (code) {
    case kClick:
        kelvarn::PostControlClick(hWnd);
        break;
    case kListChoice:
        kelvarn::PostListChoice(hWnd, value);
        break;
    case kEnter:
        kelvarn::PostDialogEnter(hWnd);
        break;
    case kCloseBox:
        kelvarn::PostDialogCloseBox(hWnd);
        break;
    default:
        return;
    }
    kelvarn::web::WakeForInput();
}
