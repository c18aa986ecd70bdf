// The model's end of the seam to the toolkit that shows the dialogs: which toolkit, starting it
// once, the views it is asked for with all they show, and the user's actions it reports, which
// become the messages the toolkit-free tests post (kelvarn_dialogs.h).
#include "platform/win32/dialog_internal.h"

namespace kelvarn::win32 {
namespace {

class PostedEvents final : public DialogEvents {
public:
    void clicked(HWND control) override { PostControlClick(control); }
    void chose(HWND comboBox, int index) override { PostListChoice(comboBox, index); }
    void enter(HWND dialog) override { PostDialogEnter(dialog); }
    void closeBox(HWND dialog) override { PostDialogCloseBox(dialog); }
};

struct Toolkit {
    std::unique_ptr<DialogToolkit> toolkit;
    bool tried = false;
    bool running = false;
    PostedEvents events;
};

Toolkit& state() {
    static auto* t = new Toolkit();
    return *t;
}

void pumpToolkit(void* toolkit) {
    static_cast<DialogToolkit*>(toolkit)->pump();
}

DialogToolkit* runningToolkit() {
    Toolkit& t = state();
    return t.running ? t.toolkit.get() : nullptr;
}

} // namespace

bool StartToolkit() {
    Toolkit& t = state();
    if (!t.tried) {
        t.tried = true;
        if (!t.toolkit) {
            t.toolkit = CreateNativeToolkit();
        }
        t.running = t.toolkit->start();
        if (t.running) {
            AddEventSource(EventSource{pumpToolkit, t.toolkit.get()});
        }
    }
    return t.running;
}

void SetDialogToolkit(std::unique_ptr<DialogToolkit> toolkit) {
    Toolkit& t = state();
    if (t.running) {
        RemoveEventSource(EventSource{pumpToolkit, t.toolkit.get()});
    }
    t.toolkit = std::move(toolkit);
    t.tried = false;
    t.running = false;
}

void AttachView(HWND hWnd) {
    DialogToolkit* toolkit = runningToolkit();
    Window* w = toolkit ? LookupWindow(hWnd) : nullptr;
    if (!w) {
        return;
    }
    ViewSpec spec;
    spec.window = hWnd;
    spec.kind = KindOf(hWnd);
    spec.topLevel = spec.kind == ControlKind::None && !(w->style & WS_CHILD);
    spec.text = w->text;
    spec.x = w->x;
    spec.y = w->y;
    spec.width = w->width;
    spec.height = w->height;
    spec.enabled = w->enabled;
    spec.sunken = (w->style & SS_SUNKEN) != 0 && spec.kind == ControlKind::Picture;
    if (const ControlState* s = FindControlState(hWnd); s && s->bitmap) {
        spec.bitmap = FindBitmapResource(s->bitmap, &spec.bitmapSize);
    }
    ControlView* parent = nullptr;
    if (!spec.topLevel) {
        parent = ViewOf(w->parent);
        if (!parent) {
            return; // shown by nothing, as its parent is
        }
    }
    if (std::unique_ptr<ControlView> view = toolkit->createView(spec, parent, state().events)) {
        SetWindowBackend(hWnd, std::move(view));
    }
}

bool ToolkitDesktopSize(int* width, int* height) {
    DialogToolkit* toolkit = runningToolkit();
    return toolkit && toolkit->desktopSize(width, height);
}

} // namespace kelvarn::win32
