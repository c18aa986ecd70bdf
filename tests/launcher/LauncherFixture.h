// The launcher run for real (RunLauncher with its pages, the Engine's enumeration over a replaced
// adapter list and the sound library's driver list) on windows that live only in the windowing
// layer's model, with a scripted user: each step runs when the queue has nothing left to
// dispatch, and posts the actions the toolkit would post for a click, a list choice, Enter or
// the close box.
#pragma once

#include "GFX/Engine.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/dxtrace.h"
#include "platform/win32/dialog_internal.h"
#include "platform/win32/kelvarn_dialogs.h"
#include "platform/win32/kelvarn_win32.h"
#include "shell/Launcher.h"
#include "shell/LauncherResources.h"
#include "sound/SoundSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The launcher's windows as the user sees them.
struct LauncherScreen {
    HWND launcher = nullptr;
    HWND displayPage = nullptr;
    HWND soundPage = nullptr;

    HWND adapterList() const { return GetDlgItem(displayPage, 1002); }
    HWND modeList() const { return GetDlgItem(displayPage, 1003); }
    HWND fullscreenBox() const { return GetDlgItem(displayPage, 1005); }
    HWND driverList() const { return GetDlgItem(soundPage, 1002); }
    HWND button(int id) const { return GetDlgItem(launcher, id); }
};

inline std::vector<std::string> ListEntries(HWND list) {
    std::vector<std::string> entries;
    LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text((size_t)SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)i, 0), '\0');
        SendMessageA(list, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text.data());
        entries.push_back(text);
    }
    return entries;
}

inline int Selection(HWND list) {
    return (int)SendMessageA(list, CB_GETCURSEL, 0, 0);
}

inline bool Ticked(HWND box) {
    return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

inline D3DDISPLAYMODE Mode(UINT width, UINT height, UINT hz, D3DFORMAT format) {
    return D3DDISPLAYMODE{width, height, hz, format};
}

// Two adapters: the first with 640 x 480 in both 32-bit formats, several refresh rates and 16-bit
// modes; the second without 640 x 480.
inline std::vector<kelvarn::FakeAdapter> TwoAdapters() {
    kelvarn::FakeAdapter first;
    first.description = "First Display";
    first.driver = "x11";
    first.modes = {Mode(640, 480, 60, D3DFMT_R5G6B5),    Mode(640, 480, 60, D3DFMT_A8R8G8B8),
                   Mode(640, 480, 60, D3DFMT_X8R8G8B8),  Mode(640, 480, 75, D3DFMT_X8R8G8B8),
                   Mode(640, 480, 85, D3DFMT_X8R8G8B8),  Mode(800, 600, 60, D3DFMT_X8R8G8B8),
                   Mode(800, 600, 75, D3DFMT_X8R8G8B8),  Mode(800, 600, 85, D3DFMT_X8R8G8B8),
                   Mode(1024, 768, 60, D3DFMT_X1R5G5B5), Mode(1024, 768, 60, D3DFMT_X8R8G8B8)};
    first.desktop = Mode(1024, 768, 60, D3DFMT_X8R8G8B8);
    first.caps = kelvarn::DefaultDeviceCaps(0);
    kelvarn::FakeAdapter second;
    second.description = "Second Display";
    second.driver = "x11";
    second.modes = {Mode(1280, 1024, 60, D3DFMT_X8R8G8B8), Mode(1600, 1200, 60, D3DFMT_X8R8G8B8)};
    second.desktop = Mode(1280, 1024, 60, D3DFMT_X8R8G8B8);
    second.caps = kelvarn::DefaultDeviceCaps(1);
    return {first, second};
}

class LauncherTest : public ::testing::Test {
protected:
    using Step = std::function<void(const LauncherScreen&)>;

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1); // the sound page lists the disk driver's device
        kelvarn::SetNativeWindowsEnabled(false);
        kelvarn::SetModelDesktopSize(1024, 768);
        std::memset((void*)&engine, 0, sizeof engine);
        std::memset((void*)&soundSystem, 0, sizeof soundSystem);
        adapters = TwoAdapters();
    }

    // Runs the launcher with the user's steps; RunLauncher's answer.
    int run(std::vector<Step> steps) {
        kelvarn::ScopedAdapterOverride override(adapters);
        script_ = std::move(steps);
        next_ = 0;
        kelvarn::win32::EventSource user{&LauncherTest::act, this};
        kelvarn::win32::AddEventSource(user);
        int result = RunLauncher(nullptr);
        kelvarn::win32::RemoveEventSource(user);
        EXPECT_EQ(next_, script_.size()) << "the launcher ended before the user was done";
        return result;
    }

    // Steps of the user.
    static Step enter() {
        return [](const LauncherScreen& s) { kelvarn::PostDialogEnter(s.launcher); };
    }
    static Step click(int launcherButton) {
        return
            [=](const LauncherScreen& s) { kelvarn::PostControlClick(s.button(launcherButton)); };
    }
    static Step clickFullscreenBox() {
        return [](const LauncherScreen& s) { kelvarn::PostControlClick(s.fullscreenBox()); };
    }
    static Step chooseAdapter(int index) {
        return [=](const LauncherScreen& s) { kelvarn::PostListChoice(s.adapterList(), index); };
    }
    static Step chooseMode(int index) {
        return [=](const LauncherScreen& s) { kelvarn::PostListChoice(s.modeList(), index); };
    }
    static Step closeBox() {
        return [](const LauncherScreen& s) { kelvarn::PostDialogCloseBox(s.launcher); };
    }

    std::vector<kelvarn::FakeAdapter> adapters;
    kelvarn::ScopedTraceCapture trace; // A8R8G8B8 as the adapter format is reported

private:
    static LauncherScreen findScreen() {
        LauncherScreen s;
        for (HWND h : kelvarn::win32::TopLevelWindows()) {
            char text[128];
            GetWindowTextA(h, text, sizeof text);
            if (std::strcmp(text, kLauncherCaption) == 0) {
                s.launcher = h;
            }
        }
        if (kelvarn::win32::Window* w = kelvarn::win32::LookupWindow(s.launcher)) {
            for (HWND child : w->children) {
                if (GetDlgItem(child, 1003)) {
                    s.displayPage = child;
                } else if (GetDlgItem(child, 1002)) {
                    s.soundPage = child;
                }
            }
        }
        return s;
    }

    // Called whenever the queue is read: the next step, once everything queued has been handled.
    static void act(void* self) {
        auto* t = static_cast<LauncherTest*>(self);
        if (t->acting_) {
            return;
        }
        t->acting_ = true;
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            if (t->next_ < t->script_.size()) {
                t->script_[t->next_++](findScreen());
            } else {
                ADD_FAILURE() << "the launcher is still open after the last step";
                PostQuitMessage(0);
            }
        }
        t->acting_ = false;
    }

    std::vector<Step> script_;
    size_t next_ = 0;
    bool acting_ = false;
};
