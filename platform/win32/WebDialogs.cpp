// The page's toolkit for the dialogs: a form for each dialog on the screen, a box inside it for
// each dialog inside another, and a form element for each control, all placed in pixels as the
// model says. The elements' events come back through kelvarn_web_dialog_event and go to the
// model's DialogEvents; the model stays the one truth, and the elements follow it.
#include "platform/web/WebLoop.h"
#include "platform/web/kelvarn_web.h"
#include "platform/win32/dialog_view.h"

#include <emscripten.h>

#include <unordered_map>

namespace kelvarn::win32 {
namespace {

// What the page reports, by the code kelvarn_web.js gives it.
enum PageEvent { kClick = 1, kListChoice = 2, kEnter = 3, kCloseBox = 4 };

int handleOf(HWND hWnd) {
    return (int)(intptr_t)hWnd;
}

class DomView;

// The views by the handle their elements report with.
std::unordered_map<int, DomView*>& views() {
    static auto* map = new std::unordered_map<int, DomView*>();
    return *map;
}

class DomView final : public ControlView {
public:
    DomView(const ViewSpec& spec, DialogEvents& events)
        : window_(spec.window), handle_(handleOf(spec.window)), events_(events) {
        views()[handle_] = this;
    }
    ~DomView() override {
        views().erase(handle_);
        kv_dom_destroy(handle_);
    }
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
        kv_dom_items(handle_, joined.c_str(), items.empty() ? -1 : selection);
    }
    void setCheck(bool checked) override { kv_dom_check(handle_, checked ? 1 : 0); }

    int handle() const { return handle_; }

    void report(int code, int value) {
        switch (code) {
        case kClick:
            events_.clicked(window_);
            break;
        case kListChoice:
            events_.chose(window_, value);
            break;
        case kEnter:
            events_.enter(window_);
            break;
        case kCloseBox:
            events_.closeBox(window_);
            break;
        default:
            break;
        }
    }

private:
    HWND window_;
    int handle_;
    DialogEvents& events_;
};

// The element kind kv_dom_create takes, and its flags (1 default button, 2 sunken picture).
const char* kindOf(const ViewSpec& spec, int* flags) {
    *flags = 0;
    switch (spec.kind) {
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
        *flags = spec.sunken ? 2 : 0;
        return "picture";
    case ControlKind::ComboBox:
        return "list";
    case ControlKind::None:
        return spec.topLevel ? "dialog" : "page";
    }
    return "label";
}

class WebToolkit final : public DialogToolkit {
public:
    bool start() override { return true; }

    // The page delivers its events as they happen.
    void pump() override {}

    std::unique_ptr<ControlView> createView(const ViewSpec& spec, ControlView* parent,
                                            DialogEvents& events) override {
        auto* parentView = dynamic_cast<DomView*>(parent);
        if (!spec.topLevel && !parentView) {
            return nullptr;
        }
        int flags = 0;
        const char* kind = kindOf(spec, &flags);
        const bool picture = spec.kind == ControlKind::Picture;
        const int parentHandle = spec.topLevel ? 0 : parentView->handle();
        kv_dom_create(handleOf(spec.window), parentHandle, kind, picture ? "" : spec.text.c_str(),
                      spec.x, spec.y, spec.width, spec.height, flags);
        kv_dom_enabled(handleOf(spec.window), spec.enabled ? 1 : 0);
        if (picture && spec.bitmap) {
            kv_dom_picture(handleOf(spec.window), spec.bitmap, spec.bitmapSize);
        }
        return std::make_unique<DomView>(spec, events);
    }

    // The desktop of a dialog is the part of the page that holds the forms.
    bool desktopSize(int* width, int* height) override {
        kv_viewport_size(width, height);
        return true;
    }
};

} // namespace

std::unique_ptr<DialogToolkit> CreateNativeToolkit() {
    return std::make_unique<WebToolkit>();
}

} // namespace kelvarn::win32

// The user's action on a dialog element, handed to the model.
extern "C" EMSCRIPTEN_KEEPALIVE void kelvarn_web_dialog_event(int handle, int code, int value) {
    auto& views = kelvarn::win32::views();
    auto it = views.find(handle);
    if (it == views.end()) {
        return;
    }
    it->second->report(code, value);
    kelvarn::web::WakeForInput();
}
