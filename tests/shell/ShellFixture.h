// The shell's globals in their start-of-program state on a hand-moved time source, with the main
// window created in the windowing layer's model (no display).
#pragma once

#include "FakeTime.h"
#include "GFX/Engine.h"
#include "platform/win32/kelvarn_win32.h"
#include "shell/DemoClock.h"
#include "shell/MainWindow.h"

#include <gtest/gtest.h>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        kelvarn::SetNativeWindowsEnabled(false);
        source = time.source(true);
        kelvarn::SetTimeSource(&source);
        ForgetDemoClock();
        MainWindowState() = MainWindowFlags{};
        engine.tickCount = 0;
        window = CreateMainWindow(nullptr, 640, 480);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        DestroyWindow(window);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterClassA(kMainWindowTitle, nullptr);
        kelvarn::SetTimeSource(nullptr);
        ForgetDemoClock();
        engine.tickCount = 0;
    }

    // Hands one message to the window procedure, as DispatchMessageA does.
    void dispatch(UINT message, WPARAM wParam) {
        MSG m{window, message, wParam, 0, 0, {}};
        DispatchMessageA(&m);
    }

    FakeTime time;
    kelvarn::TimeSource source;
    HWND window = nullptr;
};
