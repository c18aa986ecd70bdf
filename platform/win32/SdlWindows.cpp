// The SDL side of the windowing layer: top-level windows shown as SDL windows, SDL events turned
// into messages, the cursor's visibility and message boxes.
#include "platform/d3dx/dxtrace.h"
#include "platform/win32/internal.h"
#include "platform/win32/kelvarn_win32.h"

#include <SDL.h>

#include <cstdio>
#include <unordered_map>

namespace kelvarn::win32 {
namespace {

// Video is tried once: gVideoTried stops another attempt after a failure, and gVideoStarted keeps
// the outcome.
bool gVideoTried = false;
bool gVideoStarted = false;
// Holds the wanted state even while video is not running; startVideo applies it when it comes up.
bool gCursorVisible = true;

// Leads from SDL's window ids back to the model's windows. The map is never freed, so it is still
// there for a backend destroyed late in the program's exit.
std::unordered_map<Uint32, HWND>& windowsById() {
    static auto* map = new std::unordered_map<Uint32, HWND>();
    return *map;
}

// The first shown window: a message box belongs to it, which also makes SDL use the window's
// own video driver for the box.
SDL_Window* ownerWindow(HWND owner) {
    if (void* native = GetNativeWindow(owner)) {
        return static_cast<SDL_Window*>(native);
    }
    for (HWND h : TopLevelWindows()) {
        if (void* native = GetNativeWindow(h)) {
            return static_cast<SDL_Window*>(native);
        }
    }
    return nullptr;
}

// Given to the tracing code as a callback by startVideo. It knows no owner, so the first shown
// window is used.
void showTraceMessageBox(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, ownerWindow(nullptr));
}

bool startVideo() {
    if (gVideoTried) {
        return gVideoStarted;
    }
    gVideoTried = true;
    // The window's close request becomes WM_CLOSE; the program decides when to end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Otherwise a full-screen window would be minimised when it loses the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A window keeps its native window for life: the window surface is the plain X11 frame
    // buffer, not a renderer's texture, which would make SDL recreate the window for OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "kelvarn: no display (%s); windows are not shown\n", SDL_GetError());
        return false;
    }
    gVideoStarted = true;
    // SDL_TEXTINPUT events, from which postText makes characters, arrive only while text input is
    // on.
    SDL_StartTextInput();
    SDL_ShowCursor(gCursorVisible ? SDL_ENABLE : SDL_DISABLE);
    kelvarn::SetTraceMessageBox(showTraceMessageBox);
    return true;
}

// Asks SDL itself and not gVideoStarted, so the answer is the subsystem's present state.
bool videoRunning() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

class SdlBackend final : public WindowBackend {
public:
    explicit SdlBackend(SDL_Window* window) : window_(window), id_(SDL_GetWindowID(window)) {}
    // The SDL window is hidden, not destroyed: a device made for it may still hold it until its
    // own release, which the program does after the window has gone.
    ~SdlBackend() override {
        windowsById().erase(id_);
        SDL_HideWindow(window_);
    }
    void show(bool visible) override {
        if (visible) {
            SDL_ShowWindow(window_);
        } else {
            SDL_HideWindow(window_);
        }
    }
    void setText(const std::string& text) override { SDL_SetWindowTitle(window_, text.c_str()); }
    void setBounds(int x, int y, int width, int height) override {
        SDL_SetWindowPosition(window_, x, y);
        SDL_SetWindowSize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
    }
    void* nativeWindow() override { return window_; }
    void* openGlWindow() override {
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) {
            return window_;
        }
        // SDL chooses a window's pixel format when it makes it: a window for OpenGL is a new
        // one, with the old one's title, place, size, style and visibility, and its handle.
        const Uint32 kept = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                            SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        SDL_Window* gl = SDL_CreateWindow(SDL_GetWindowTitle(window_), x, y, w, h,
                                          (flags & kept) | SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        if (!gl) {
            std::fprintf(stderr, "kelvarn: cannot open a window for OpenGL (%s)\n", SDL_GetError());
            return nullptr;
        }
        HWND handle = windowsById()[id_];
        windowsById().erase(id_);
        SDL_DestroyWindow(window_);
        window_ = gl;
        id_ = SDL_GetWindowID(gl);
        windowsById()[id_] = handle;
        if (flags & SDL_WINDOW_SHOWN) {
            SDL_ShowWindow(gl);
        }
        return window_;
    }

private:
    SDL_Window* window_;
    Uint32 id_;
};

// Virtual-key code of an SDL key: letters and digits by the character the layout gives them (by
// position when it gives none), the rest by position.
UINT virtualKey(const SDL_Keysym& key) {
    SDL_Keycode sym = key.sym;
    // The layout decides first: on a French keyboard the key in the place of the American Q gives
    // SDLK_a and so 'A'.
    if (sym >= SDLK_a && sym <= SDLK_z) {
        return (UINT)('A' + (sym - SDLK_a));
    }
    if (sym >= SDLK_0 && sym <= SDLK_9) {
        // SDL's codes for the digits are their ASCII codes, which are also the virtual-key codes.
        return (UINT)sym;
    }
    SDL_Scancode sc = key.scancode;
    // Reached when the layout gives neither a Latin letter nor a digit, as a Cyrillic one does;
    // the key then counts by its position.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        return (UINT)('A' + (sc - SDL_SCANCODE_A));
    }
    // SDL orders these scancodes 1 to 9 and then 0, so 0 has its own case below; the keypad is
    // ordered the same way. The French top-row key that types '&' ends here as '1'.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        return (UINT)('1' + (sc - SDL_SCANCODE_1));
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
        return (UINT)(VK_F1 + (sc - SDL_SCANCODE_F1));
    }
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        return (UINT)(VK_NUMPAD1 + (sc - SDL_SCANCODE_KP_1));
    }
    switch (sc) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    // Left and right share one code. For Ctrl and Alt, isExtendedKey marks the right one in the
    // message's flags.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VK_MENU;
    case SDL_SCANCODE_KP_0:
        return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD:
        return VK_DECIMAL;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    default:
        // No code for this key; postKey drops it.
        return 0;
    }
}

// Tells apart keys that share a virtual-key code, such as the keypad's Enter and the main one,
// which are both VK_RETURN.
bool isExtendedKey(SDL_Scancode sc) {
    switch (sc) {
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return true;
    default:
        return false;
    }
}

// An unknown id falls back on the focused window, and gives nullptr if there is no valid one.
HWND targetOf(Uint32 windowId) {
    if (HWND h = WindowFromNativeId(windowId)) {
        return h;
    }
    return IsWindow(CurrentFocus()) ? CurrentFocus() : nullptr;
}

// The window that takes keyboard input: the focused window inside the SDL window, else the SDL
// window itself.
HWND keyTarget(Uint32 windowId) {
    return KeyTarget(targetOf(windowId));
}

void postKey(const SDL_KeyboardEvent& e) {
    HWND hWnd = keyTarget(e.windowID);
    UINT vk = virtualKey(e.keysym);
    if (!hWnd || vk == 0) {
        return;
    }
    PostKeyMessage(hWnd, vk, e.type == SDL_KEYDOWN, (e.keysym.mod & KMOD_ALT) != 0, e.repeat != 0,
                   isExtendedKey(e.keysym.scancode));
}

// The characters of SDL's UTF-8 text as the single-byte characters of the A functions: ASCII
// and Latin-1 as themselves, anything else as '?'.
void postText(const SDL_TextInputEvent& e) {
    HWND hWnd = keyTarget(e.windowID);
    if (!hWnd) {
        return;
    }
    UINT msg = (SDL_GetModState() & KMOD_ALT) ? WM_SYSCHAR : WM_CHAR;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
    while (*p) {
        unsigned int cp = *p;
        int extra = cp < 0x80 ? 0 : cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : -1;
        if (extra < 0) {
            ++p; // a stray continuation byte
            continue;
        }
        cp = extra == 0 ? cp : cp & (0x3F >> extra);
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) {
            cp = (cp << 6) | (*p & 0x3F);
        }
        PostMessageA(hWnd, msg, AnsiCharacter(cp), 1);
    }
}

void postMouse(HWND hWnd, UINT msg, int x, int y, Uint32 buttons) {
    if (!hWnd) {
        return;
    }
    SDL_Keymod mod = SDL_GetModState();
    PostMouseMessage(hWnd, msg,
                     MouseKeys(buttons & SDL_BUTTON_LMASK, buttons & SDL_BUTTON_RMASK,
                               buttons & SDL_BUTTON_MMASK, mod & KMOD_SHIFT, mod & KMOD_CTRL),
                     x, y);
}

void windowEvent(const SDL_WindowEvent& e) {
    HWND hWnd = WindowFromNativeId(e.windowID);
    Window* w = LookupWindow(hWnd);
    if (!w) {
        return;
    }
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        PostMessageA(hWnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        InvalidateRect(hWnd, nullptr, FALSE);
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (e.data1 != w->x || e.data2 != w->y) {
            w->x = e.data1;
            w->y = e.data2;
            SendMessageA(hWnd, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2));
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (e.data1 != w->width || e.data2 != w->height) {
            w->width = e.data1;
            w->height = e.data2;
            SendMessageA(hWnd, WM_SIZE, 0, MAKELPARAM(e.data1, e.data2));
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        ActivateWindow(hWnd, e.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        break;
    default:
        break;
    }
}

void translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        postKey(e.key);
        break;
    case SDL_TEXTINPUT:
        postText(e.text);
        break;
    case SDL_MOUSEMOTION:
        // Mouse events go by the window id alone, without the fallback on the focus that keys
        // have.
        postMouse(WindowFromNativeId(e.motion.windowID), WM_MOUSEMOVE, e.motion.x, e.motion.y,
                  e.motion.state);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Stays 0 for buttons other than these three, and nothing is posted.
        UINT msg = 0;
        if (e.button.button == SDL_BUTTON_LEFT) {
            msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        } else if (e.button.button == SDL_BUTTON_MIDDLE) {
            msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        }
        if (msg) {
            // A button event carries no mask of the held buttons, so SDL is asked for it.
            postMouse(WindowFromNativeId(e.button.windowID), msg, e.button.x, e.button.y,
                      SDL_GetMouseState(nullptr, nullptr));
        }
        break;
    }
    case SDL_WINDOWEVENT:
        windowEvent(e.window);
        break;
    case SDL_QUIT:
        // An interrupt or terminate signal: every shown window (SDL's or a dialog's toolkit
        // window) is asked to close.
        for (HWND h : TopLevelWindows()) {
            // A window without a backend is not on the screen and is left out.
            if (Window* w = LookupWindow(h); w && w->backend) {
                PostMessageA(h, WM_CLOSE, 0, 0);
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<WindowBackend> CreateNativeBackend(HWND hWnd, const Window& window) {
    if (!startVideo()) {
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((window.style & WS_POPUP) && (window.style & WS_CAPTION) != WS_CAPTION) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if (window.style & WS_THICKFRAME) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if (window.exStyle & WS_EX_TOPMOST) {
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
    if (window.exStyle & WS_EX_TOOLWINDOW) {
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    }
    SDL_Window* sdl = SDL_CreateWindow(window.text.c_str(), window.x, window.y,
                                       window.width > 0 ? window.width : 1,
                                       window.height > 0 ? window.height : 1, flags);
    if (!sdl) {
        std::fprintf(stderr, "kelvarn: cannot open a window (%s)\n", SDL_GetError());
        return nullptr;
    }
    windowsById()[SDL_GetWindowID(sdl)] = hWnd;
    return std::make_unique<SdlBackend>(sdl);
}

void PumpNativeEvents() {
    if (!videoRunning()) {
        return;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        translate(e);
    }
}

bool WaitForNativeEvent(int milliseconds) {
    if (!videoRunning()) {
        return false;
    }
    SDL_WaitEventTimeout(nullptr, milliseconds);
    return true;
}

void ApplyCursorVisibility(bool visible) {
    gCursorVisible = visible;
    if (videoRunning()) {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }
}

bool ShowNativeMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int* button) {
    if (!NativeWindowsEnabled()) {
        return false;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        flags = SDL_MESSAGEBOX_ERROR;
        break;
    case MB_ICONWARNING:
        flags = SDL_MESSAGEBOX_WARNING;
        break;
    }
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        break;
    case MB_YESNO:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        break;
    default:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            IDOK, "OK"};
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = ownerWindow(owner);
    data.title = caption ? caption : "Error";
    data.message = text ? text : "";
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        return false;
    }
    *button = pressed < 0 ? buttons[count - 1].buttonid : pressed;
    return true;
}

} // namespace kelvarn::win32

namespace kelvarn {

HWND WindowFromNativeId(unsigned int sdlWindowId) {
    auto& map = win32::windowsById();
    auto it = map.find(sdlWindowId);
    // An id whose window is no longer valid is treated like an unknown one.
    return it != map.end() && IsWindow(it->second) ? it->second : nullptr;
}

} // namespace kelvarn
