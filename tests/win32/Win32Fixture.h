// A window class whose procedure records every message, on windows that live only in the
// windowing layer's model (no display needed).
#pragma once

#include "platform/win32/kelvarn_win32.h"
#include "platform/win32/win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

class Win32Test : public ::testing::Test {
protected:
    static constexpr const char* kClass = "RecordingWindow";

    void SetUp() override {
        kelvarn::SetNativeWindowsEnabled(false);
        current = this;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32Test::proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }

    void TearDown() override {
        for (HWND h : created) {
            DestroyWindow(h);
        }
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        EXPECT_TRUE(UnregisterClassA(kClass, nullptr));
        current = nullptr;
    }

    HWND make(HWND parent = nullptr, DWORD style = WS_POPUP, int id = 0) {
        HWND h = CreateWindowExA(0, kClass, "window", style, 10, 20, 300, 200, parent,
                                 (HMENU)(UINT_PTR)id, nullptr, nullptr);
        if (h && !parent) {
            created.push_back(h);
        }
        return h;
    }

    // Messages seen by the procedures, filtered to one kind when given.
    std::vector<UINT> kinds() const {
        std::vector<UINT> k;
        for (const Seen& s : seen) {
            k.push_back(s.message);
        }
        return k;
    }

    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        current->seen.push_back({h, m, w, l});
        if (current->handler) {
            LRESULT result = 0;
            if (current->handler(h, m, w, l, result)) {
                return result;
            }
        }
        return DefWindowProcA(h, m, w, l);
    }

    // Returns true (with its result) to answer a message instead of DefWindowProcA.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> handler;
    std::vector<Seen> seen;
    std::vector<HWND> created;
    static inline Win32Test* current = nullptr;
};
