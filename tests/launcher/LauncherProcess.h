// The real `kelvarn` on the test X server (DISPLAY): started with its music going to SDL's disk
// driver, its windows found by their titles, and waited for.
#pragma once

#include "tests/support/KelvarnChild.h"

#include <gtest/gtest.h>

// After gtest: the X11 headers define macros (None, True, Bool) that collide with gtest's names.
#include "tests/support/XWindows.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

using XWindowBox = TopLevelWindow;

class LauncherProcess {
public:
    using Clock = KelvarnChild::Clock;
    static constexpr const char* kMainTitle = "Kelvarn 3D Engine Test Application (DX8)";
    static constexpr const char* kLauncherTitlePrefix = "Kelvarn Vedi2001.";

    LauncherProcess() {
        // The server resets when its last client leaves (the previous test's), and refuses
        // connections for a moment while it does.
        for (int i = 0; i < 100 && !display_ && std::getenv("DISPLAY"); ++i) {
            if (!(display_ = XOpenDisplay(nullptr))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        XSetErrorHandler(ignoreError);
    }
    ~LauncherProcess() {
        child_.killIfRunning();
        if (display_) {
            XCloseDisplay(display_);
        }
    }

    Display* display() const { return display_; }

    void start() { child_.start("/tmp/kelvarn-launcher-audio-XXXXXX"); }

    // The first viewable top-level window whose title starts with `prefix`, within `limit`.
    std::optional<XWindowBox> waitForWindow(const std::string& prefix,
                                            std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end && !child_.exited()) {
            if (auto box = findWindow(prefix)) {
                return box;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    std::optional<XWindowBox> findWindow(const std::string& prefix) {
        for (const TopLevelWindow& w : ViewableTopLevelWindows(display_)) {
            if (w.title.rfind(prefix, 0) == 0) {
                return w;
            }
        }
        return std::nullopt;
    }

    // The exit code, or nothing (and the program is killed) after `limit`. Watches that no
    // main window appears on the way when `noMainWindow` is set.
    std::optional<int> waitForExit(std::chrono::seconds limit, bool noMainWindow = false) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (noMainWindow && findWindow(kMainTitle)) {
                sawMainWindow_ = true;
            }
            if (child_.exited()) {
                return child_.exitCode();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        child_.killIfRunning();
        return std::nullopt;
    }

    bool sawMainWindow() const { return sawMainWindow_; }
    void terminate() { child_.signal(SIGTERM); }
    pid_t pid() const { return child_.pid(); }

private:
    static int ignoreError(Display*, XErrorEvent*) { return 0; }

    Display* display_ = nullptr;
    KelvarnChild child_;
    bool sawMainWindow_ = false;
};
