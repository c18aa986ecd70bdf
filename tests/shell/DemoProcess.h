// The real `kelvarn` program on an X server of the test's own: started from another working
// directory, found by its window title, played by X11's test extension, and waited for.
#pragma once

#include "tests/win32/PrivateXServer.h"

#include <gtest/gtest.h>

// After gtest: the X11 headers define macros (None, True, Bool) that collide with gtest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class DemoProcess {
public:
    using Clock = std::chrono::steady_clock;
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
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (display_) {
            XCloseDisplay(display_);
        }
        if (!audioFile_.empty()) {
            unlink(audioFile_.c_str());
        }
    }

    bool hasDisplay() const { return display_ != nullptr; }

    // Starts the program from "/" with the music going to SDL's disk audio driver.
    void start() {
        char audio[] = "/tmp/kelvarn-e2e-audio-XXXXXX";
        int fd = mkstemp(audio);
        ASSERT_GE(fd, 0);
        close(fd);
        audioFile_ = audio;
        started_ = Clock::now();
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (chdir("/") != 0) {
                _exit(126);
            }
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", audioFile_.c_str(), 1);
            execl(KELVARN_EXE, KELVARN_EXE, (char*)nullptr);
            _exit(127);
        }
    }

    // Launches from the launcher with its choices untouched (Enter), then waits for the main
    // window; its X id, or 0.
    Window waitForWindow(std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end && !exited()) {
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
        std::string link = "/proc/" + std::to_string(pid_) + "/cwd";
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
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(display_, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &e);
        XSync(display_, False);
        sent_ = Clock::now();
    }

    // Waits for the program to end; its exit code, or nothing (and it is killed) after `limit`.
    // A window of another title (a message box) fails the test, since it would wait for a user.
    std::optional<int> waitForExit(std::chrono::seconds limit) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (exited()) {
                return exitCode_;
            }
            std::string other = otherWindow();
            if (!other.empty()) {
                ADD_FAILURE() << "the demo opened a window titled \"" << other << "\"";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return std::nullopt;
    }

    double secondsSinceStart() const { return seconds(ended_ - started_); }
    double secondsSinceShown() const { return seconds(ended_ - shown_); }
    double secondsSinceSent() const { return seconds(ended_ - sent_); }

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

    bool exited() {
        if (exitCode_) {
            return true;
        }
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = Clock::now();
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        return false;
    }

    std::vector<std::pair<Window, std::string>> topLevelWindows() {
        std::vector<std::pair<Window, std::string>> result;
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) {
            return result;
        }
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(display_, children[i], &name) && name) {
                result.emplace_back(children[i], name);
                XFree(name);
            }
        }
        if (children) {
            XFree(children);
        }
        return result;
    }

    Window findWindow(const std::string& title) {
        for (auto& [w, name] : topLevelWindows()) {
            if (name == title) {
                return w;
            }
        }
        return 0;
    }

    Window findLauncher() {
        for (auto& [w, name] : topLevelWindows()) {
            if (name.rfind("Kelvarn Vedi2001.", 0) == 0) {
                return w;
            }
        }
        return 0;
    }

    std::string otherWindow() {
        for (auto& [w, name] : topLevelWindows()) {
            if (w != window_ && name != kTitle) {
                return name;
            }
        }
        return {};
    }

    PrivateXServer server_;
    Display* display_ = nullptr;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    Window window_ = 0;
    Window launched_ = 0; // the launcher Enter was pressed in
    std::string audioFile_;
    Clock::time_point started_, shown_, sent_, ended_;
};
