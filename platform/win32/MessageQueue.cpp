#include "platform/win32/internal.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace kelvarn::win32 {
namespace {

// The one queue of the program's one thread. Messages without a window (PostMessageA with no
// window, PostQuitMessage) may also be posted from other threads.
struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<MSG> messages;
    bool quitPending = false;
    int quitCode = 0;
};

Queue& queue() {
    static auto* q = new Queue();
    return *q;
}

bool isDescendant(HWND child, HWND ancestor) {
    for (HWND h = child; h; h = GetParent(h)) {
        if (h == ancestor) {
            return true;
        }
    }
    return false;
}

// hWnd: nullptr for every message, (HWND)-1 for messages without a window, or one window and
// its children. A zero range takes every message.
bool matches(const MSG& m, HWND hWnd, UINT first, UINT last) {
    if (hWnd == (HWND)-1) {
        if (m.hwnd) {
            return false;
        }
    } else if (hWnd && !isDescendant(m.hwnd, hWnd)) {
        return false;
    }
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

bool inRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

MSG makeMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hWnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    return m;
}

// Takes the next message for the filter: posted messages first (input included, in arrival
// order), then the quit request, then a window that needs painting.
bool takeMessage(LPMSG out, HWND hWnd, UINT first, UINT last, bool remove) {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
            if (matches(*it, hWnd, first, last)) {
                *out = *it;
                if (remove) {
                    q.messages.erase(it);
                }
                return true;
            }
        }
        if (q.quitPending) { // the quit request passes every filter
            *out = makeMessage(nullptr, WM_QUIT, (WPARAM)q.quitCode, 0);
            if (remove) {
                q.quitPending = false;
            }
            return true;
        }
    }
    if (inRange(WM_PAINT, first, last)) {
        for (HWND top : TopLevelWindows()) {
            std::vector<HWND> pending{top};
            while (!pending.empty()) {
                HWND h = pending.back();
                pending.pop_back();
                Window* w = LookupWindow(h);
                if (!w) {
                    continue;
                }
                if (w->needsPaint && w->visible && (hWnd == nullptr || isDescendant(h, hWnd))) {
                    *out = makeMessage(h, WM_PAINT, 0, 0);
                    return true; // stays due until the window is validated
                }
                pending.insert(pending.end(), w->children.begin(), w->children.end());
            }
        }
    }
    return false;
}

bool validFilter(HWND hWnd) {
    return !hWnd || hWnd == (HWND)-1 || IsWindow(hWnd);
}

std::vector<EventSource>& sources() {
    static auto* s = new std::vector<EventSource>();
    return *s;
}

void pumpEvents() {
    PumpNativeEvents();
    // A copy: a pump may add or remove sources.
    std::vector<EventSource> now = sources();
    for (const EventSource& source : now) {
        source.pump(source.user);
    }
}

} // namespace

void AddEventSource(EventSource source) {
    if (source.pump) {
        sources().push_back(source);
    }
}

void RemoveEventSource(EventSource source) {
    std::erase_if(sources(), [&](const EventSource& s) {
        return s.pump == source.pump && s.user == source.user;
    });
}

void ForgetWindowMessages(HWND hWnd) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    std::erase_if(q.messages, [hWnd](const MSG& m) { return m.hwnd == hWnd; });
}

} // namespace kelvarn::win32

using namespace kelvarn::win32;

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg || !validFilter(hWnd)) {
        return FALSE;
    }
    pumpEvents();
    return takeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg || !validFilter(hWnd)) {
        return -1;
    }
    for (;;) {
        pumpEvents();
        if (takeMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Wake for toolkit input or for a message posted from another thread, whichever comes.
        if (!WaitForNativeEvent(5)) {
            Queue& q = queue();
            std::unique_lock<std::mutex> lock(q.mutex);
            q.posted.wait_for(lock, std::chrono::milliseconds(5));
        }
        if (hWnd && hWnd != (HWND)-1 && !IsWindow(hWnd)) {
            return -1;
        }
    }
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg) {
        return FALSE;
    }
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) {
        return FALSE;
    }
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
        // Printable characters arrive from the toolkit's text input, exactly as typed; the
        // control characters of these keys do not, so they are made here.
        char c = 0;
        switch (lpMsg->wParam) {
        case VK_ESCAPE:
            c = 0x1B;
            break;
        case VK_BACK:
            c = 0x08;
            break;
        case VK_TAB:
            c = 0x09;
            break;
        case VK_RETURN:
            c = 0x0D;
            break;
        }
        if (c) {
            Queue& q = queue();
            std::lock_guard<std::mutex> lock(q.mutex);
            MSG ch = makeMessage(lpMsg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, (WPARAM)c,
                                 lpMsg->lParam);
            q.messages.push_front(ch); // the character comes next, before later input
        }
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg) {
        return 0;
    }
    Window* w = LookupWindow(lpMsg->hwnd);
    if (!w || !w->proc) {
        return 0;
    }
    return w->proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !IsWindow(hWnd)) {
        return FALSE;
    }
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.messages.push_back(makeMessage(hWnd, Msg, wParam, lParam));
    }
    q.posted.notify_one();
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(hWnd);
    if (!w || !w->proc) {
        return 0;
    }
    return w->proc(hWnd, Msg, wParam, lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.quitPending = true;
        q.quitCode = nExitCode;
    }
    q.posted.notify_one();
}
