// The real `kelvarn` program on an X server of the test's own: started from another working
// directory, found by its window title, played by X11's test extension, and waited for.
#pragma once

#include "tests/support/KelvarnChild.h"
#include "tests/win32/PrivateXServer.h"

#include <gtest/gtest.h>

// After gtest: the X11 headers define macros (None, True, Bool) that collide with gtest's names.
#include "tests/support/XWindows.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

class DemoProcess {
public:
    using Clock = KelvarnChild::Clock;
    static constexpr const char* kTitle = "Kelvarn 3D Engine Test Application (DX8)";

    DemoProcess() {
        if (!server_.name().empty()) {
            setenv("DISPLAY", server_.name().c_str(), 1);
        }
        display_ = XOpenDisplay(nullptr);
        XSetErrorHandler(ignoreError);
        if (display_) {
            // SDL writes the decoration hint only once a window manager has made its atom; the
            // test server runs none, so the test makes it.
            XInternAtom(display_, "_MOTIF_WM_HINTS", False);
            XSync(display_, False);
        }
    }

    ~DemoProcess() {
        child_.killIfRunning();
        if (display_) {
            XCloseDisplay(display_);
        }
    }

    bool hasDisplay() const { return display_ != nullptr; }

    // Starts the program (the build's unless another is named) from "/" with the music going to
    // SDL's disk audio driver.
    void start(const char* executable = KELVARN_EXE) {
        child_.start("/tmp/kelvarn-e2e-audio-XXXXXX", "/", executable);
    }

    // Launches from the launcher with its choices untouched (Enter), then waits for the main
    // window; its X id, or 0.
    Window waitForWindow(std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end && !child_.exited()) {
            if (Window launcher = findLauncher(); launcher && launcher != launched_) {
                launched_ = launcher;
                XSetInputFocus(display_, launcher, RevertToParent, CurrentTime);
                XSync(display_, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                KeyCode enter = XKeysymToKeycode(display_, XK_Return);
                XTestFakeKeyEvent(display_, enter, True, CurrentTime);
                XTestFakeKeyEvent(display_, enter, False, CurrentTime);
                XSync(display_, False);
            }
            if (Window w = findWindow(kTitle)) {
                window_ = w;
                shown_ = Clock::now();
                return w;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // The working directory of the running program.
    std::string workingDirectory() const {
        char buffer[4096];
        std::string link = "/proc/" + std::to_string(child_.pid()) + "/cwd";
        ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, (size_t)n) : std::string();
    }

    void focus() {
        refind();
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    void press(KeySym key) {
        KeyCode code = XKeysymToKeycode(display_, key);
        ASSERT_NE(code, 0);
        focus();
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        sent_ = Clock::now();
    }

    // The window system's close request, as a window manager sends it.
    void requestClose() {
        refind();
        SendCloseRequest(display_, window_);
        sent_ = Clock::now();
    }

    // Waits for the program to end; its exit code, or nothing (and it is killed) after `limit`.
    // A window of another title (a message box) fails the test, since it would wait for a user.
    std::optional<int> waitForExit(std::chrono::seconds limit) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (child_.exited()) {
                return child_.exitCode();
            }
            std::string other = otherWindow();
            if (!other.empty()) {
                ADD_FAILURE() << "the demo opened a window titled \"" << other << "\"";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        child_.killIfRunning();
        return std::nullopt;
    }

    double secondsSinceStart() const { return seconds(child_.ended() - child_.started()); }
    double secondsSinceShown() const { return seconds(child_.ended() - shown_); }
    double secondsSinceSent() const { return seconds(child_.ended() - sent_); }

    Display* display() const { return display_; }
    Window window() const { return window_; }

private:
    // The program's window by its title again, in case its native window was remade.
    void refind() {
        if (Window w = findWindow(kTitle)) {
            window_ = w;
        }
    }

    // A window that goes away between a query and the next request is no reason to end the
    // test program (Xlib's default handler exits).
    static int ignoreError(Display*, XErrorEvent*) { return 0; }

    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    Window findWindow(const std::string& title) {
        for (const TopLevelWindow& w : ViewableTopLevelWindows(display_)) {
            if (w.title == title) {
                return w.id;
            }
        }
        return 0;
    }

    Window findLauncher() {
        for (const TopLevelWindow& w : ViewableTopLevelWindows(display_)) {
            if (w.title.rfind("Kelvarn Vedi2001.", 0) == 0) {
                return w.id;
            }
        }
        return 0;
    }

    std::string otherWindow() {
        for (const TopLevelWindow& w : ViewableTopLevelWindows(display_)) {
            if (w.id != window_ && w.title != kTitle) {
                return w.title;
            }
        }
        return {};
    }

    PrivateXServer server_;
    Display* display_ = nullptr;
    KelvarnChild child_;
    Window window_ = 0;
    Window launched_ = 0; // the launcher Enter was pressed in
    Clock::time_point shown_, sent_;
};
