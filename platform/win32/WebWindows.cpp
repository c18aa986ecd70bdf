// The browser side of the windowing layer: top-level windows shown as canvases in the page, the
// canvas's keyboard and mouse events turned into messages, the cursor's visibility, message
// boxes as messages in the page, and the program's turns with the browser.
#include "platform/d3dx/dxtrace.h"
#include "platform/web/WebCanvas.h"
#include "platform/web/WebLoop.h"
#include "platform/web/kelvarn_web.h"
#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_win32.h"

#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kelvarn::win32 {
namespace {

bool gStarted = false;
bool gCursorVisible = true;
int gNextCanvas = 1;

std::unordered_map<int, HWND>& windowsById() {
    static auto* map = new std::unordered_map<int, HWND>();
    return *map;
}

void showTraceMessageBox(const char* title, const char* text) {
    kv_message(title, text, 1);
}

void start() {
    if (!gStarted) {
        gStarted = true;
        kelvarn::SetTraceMessageBox(showTraceMessageBox);
    }
}

// Virtual-key codes of the keys by their KeyboardEvent.code, where the code names the key's
// position; letters and digits go by the layout's key code instead.
struct KeyName {
    const char* code;
    UINT vk;
    bool extended;
};
constexpr KeyName kKeys[] = {
    {"Escape", VK_ESCAPE, false},
    {"Enter", VK_RETURN, false},
    {"NumpadEnter", VK_RETURN, true},
    {"Backspace", VK_BACK, false},
    {"Tab", VK_TAB, false},
    {"Space", VK_SPACE, false},
    {"Pause", VK_PAUSE, false},
    {"CapsLock", VK_CAPITAL, false},
    {"PrintScreen", VK_SNAPSHOT, false},
    {"ScrollLock", VK_SCROLL, false},
    {"NumLock", VK_NUMLOCK, true},
    {"Insert", VK_INSERT, true},
    {"Delete", VK_DELETE, true},
    {"Home", VK_HOME, true},
    {"End", VK_END, true},
    {"PageUp", VK_PRIOR, true},
    {"PageDown", VK_NEXT, true},
    {"ArrowLeft", VK_LEFT, true},
    {"ArrowRight", VK_RIGHT, true},
    {"ArrowUp", VK_UP, true},
    {"ArrowDown", VK_DOWN, true},
    {"ShiftLeft", VK_SHIFT, false},
    {"ShiftRight", VK_SHIFT, false},
    {"ControlLeft", VK_CONTROL, false},
    {"ControlRight", VK_CONTROL, true},
    {"AltLeft", VK_MENU, false},
    {"AltRight", VK_MENU, true},
    {"NumpadDecimal", VK_DECIMAL, false},
    {"NumpadAdd", VK_ADD, false},
    {"NumpadSubtract", VK_SUBTRACT, false},
    {"NumpadMultiply", VK_MULTIPLY, false},
    {"NumpadDivide", VK_DIVIDE, true},
};

UINT virtualKey(const EmscriptenKeyboardEvent& e, bool* extended) {
    *extended = false;
    const char* code = e.code;
    if (e.keyCode >= 'A' && e.keyCode <= 'Z') {
        return e.keyCode;
    }
    if (e.keyCode >= '0' && e.keyCode <= '9' && std::strncmp(code, "Digit", 5) == 0) {
        return e.keyCode;
    }
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && !code[4]) {
        return (UINT)code[3];
    }
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && !code[6]) {
        return (UINT)code[5];
    }
    if (code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        int n = std::atoi(code + 1);
        if (n >= 1 && n <= 12) {
            return (UINT)(VK_F1 + n - 1);
        }
    }
    if (std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && !code[7]) {
        return (UINT)(VK_NUMPAD0 + (code[6] - '0'));
    }
    for (const KeyName& k : kKeys) {
        if (std::strcmp(code, k.code) == 0) {
            *extended = k.extended;
            return k.vk;
        }
    }
    return 0;
}

// The character a key event types, as a single-byte character of the A functions (ASCII and
// Latin-1 as themselves, anything else '?'), or 0 when the key types nothing.
unsigned char typedCharacter(const char* key) {
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    unsigned int cp = p[0];
    int extra = cp < 0x80 ? 0 : cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : -1;
    if (extra < 0 || cp == 0) {
        return 0;
    }
    cp = extra == 0 ? cp : cp & (0x3Fu >> extra);
    int i = 1;
    for (; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (p[i] != 0 || cp < 0x20 || cp == 0x7F) {
        return 0; // a named key ("Enter", "F5") or a control character
    }
    return AnsiCharacter(cp);
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    HWND hWnd = KeyTarget(static_cast<HWND>(user));
    bool extended = false;
    UINT vk = virtualKey(*e, &extended);
    if (!IsWindow(hWnd) || vk == 0) {
        return EM_FALSE;
    }
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    PostKeyMessage(hWnd, vk, down, e->altKey, e->repeat, extended);
    if (down && !e->ctrlKey && !e->metaKey) {
        if (unsigned char c = typedCharacter(e->key)) {
            PostMessageA(hWnd, e->altKey ? WM_SYSCHAR : WM_CHAR, c, 1);
        }
    }
    kelvarn::web::WakeForInput();
    // The browser keeps its own shortcuts (with Ctrl or Meta) and the full-screen key.
    return e->ctrlKey || e->metaKey || vk == VK_F11 ? EM_FALSE : EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    HWND hWnd = static_cast<HWND>(user);
    UINT msg = 0;
    bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        msg = WM_MOUSEMOVE;
        break;
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
    case EMSCRIPTEN_EVENT_MOUSEUP:
        msg = e->button == 0   ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
              : e->button == 2 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
              : e->button == 1 ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                               : 0;
        break;
    }
    if (!msg || !IsWindow(hWnd)) {
        return EM_FALSE;
    }
    WPARAM keys =
        MouseKeys(e->buttons & 1, e->buttons & 2, e->buttons & 4, e->shiftKey, e->ctrlKey);
    if (PostMouseMessage(hWnd, msg, keys, e->targetX, e->targetY)) {
        kelvarn::web::WakeForInput();
    }
    return EM_FALSE;
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void* user) {
    HWND hWnd = static_cast<HWND>(user);
    if (!IsWindow(hWnd)) {
        return EM_FALSE;
    }
    ActivateWindow(hWnd, type == EMSCRIPTEN_EVENT_FOCUS);
    return EM_FALSE;
}

class CanvasBackend final : public WindowBackend {
public:
    CanvasBackend(HWND hWnd, int id) : hWnd_(hWnd) {
        canvas_.id = id;
        std::snprintf(canvas_.selector, sizeof canvas_.selector, "#kelvarn-window-%d", id);
        listen(true);
        windowsById()[id] = hWnd;
    }
    ~CanvasBackend() override {
        listen(false);
        windowsById().erase(canvas_.id);
        kv_canvas_destroy(canvas_.id);
    }
    void show(bool visible) override {
        kv_canvas_show(canvas_.id, visible ? 1 : 0);
        if (visible) {
            if (Window* w = LookupWindow(hWnd_)) {
                kv_set_title(w->text.c_str());
            }
        }
    }
    void setText(const std::string& text) override {
        Window* w = LookupWindow(hWnd_);
        if (w && w->visible) {
            kv_set_title(text.c_str());
        }
    }
    // A canvas sits where the page puts it; its size is the window's client size.
    void setBounds(int, int, int width, int height) override {
        kv_canvas_resize(canvas_.id, width, height);
    }
    void* nativeWindow() override { return &canvas_; }
    // Every canvas can hold a WebGL 2 context as it is.
    void* openGlWindow() override { return &canvas_; }

private:
    // The canvas's key, mouse and focus events go to this window, or (on false) nowhere.
    void listen(bool on) {
        const char* s = canvas_.selector;
        void* user = on ? hWnd_ : nullptr;
        auto key = on ? onKey : nullptr;
        auto mouse = on ? onMouse : nullptr;
        auto focus = on ? onFocus : nullptr;
        emscripten_set_keydown_callback(s, user, EM_TRUE, key);
        emscripten_set_keyup_callback(s, user, EM_TRUE, key);
        emscripten_set_mousemove_callback(s, user, EM_TRUE, mouse);
        emscripten_set_mousedown_callback(s, user, EM_TRUE, mouse);
        emscripten_set_mouseup_callback(s, user, EM_TRUE, mouse);
        emscripten_set_focus_callback(s, user, EM_TRUE, focus);
        emscripten_set_blur_callback(s, user, EM_TRUE, focus);
    }

    HWND hWnd_;
    kelvarn::web::WebCanvas canvas_{};
};

} // namespace

std::unique_ptr<WindowBackend> CreateNativeBackend(HWND hWnd, const Window& window) {
    start();
    int id = gNextCanvas++;
    kv_canvas_create(id, window.width, window.height);
    kv_canvas_cursor(gCursorVisible ? 1 : 0);
    return std::make_unique<CanvasBackend>(hWnd, id);
}

void PumpNativeEvents() {
    kelvarn::web::YieldIfDue();
}

bool WaitForNativeEvent(int milliseconds) {
    kelvarn::web::WaitForInput(milliseconds);
    return true;
}

void ApplyCursorVisibility(bool visible) {
    gCursorVisible = visible;
    kv_canvas_cursor(visible ? 1 : 0);
}

// The page cannot stop the program for an answer: the message is shown and the box answers
// with its first button at once.
bool ShowNativeMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type, int* button) {
    if (!NativeWindowsEnabled()) {
        return false;
    }
    kv_message(caption ? caption : "Error", text ? text : "", (type & 0xF0) == MB_ICONERROR);
    *button = (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
    return true;
}

} // namespace kelvarn::win32

namespace kelvarn {

HWND WindowFromNativeId(unsigned int id) {
    auto& map = win32::windowsById();
    auto it = map.find((int)id);
    return it != map.end() && IsWindow(it->second) ? it->second : nullptr;
}

} // namespace kelvarn
