// The real `kelvarn` on the test X server (DISPLAY): started with its music going to SDL's disk
// driver, its windows found by their titles, and waited for.
#pragma once

#include <gtest/gtest.h>

// After gtest: the X11 headers define macros (None, True, Bool) that collide with gtest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

struct XWindowBox {
    Window id = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

class LauncherProcess {
public:
    using Clock = std::chrono::steady_clock;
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

    Display* display() const { return display_; }

    void start() {
        char audio[] = "/tmp/kelvarn-launcher-audio-XXXXXX";
        int fd = mkstemp(audio);
        ASSERT_GE(fd, 0);
        close(fd);
        audioFile_ = audio;
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", audioFile_.c_str(), 1);
            execl(KELVARN_EXE, KELVARN_EXE, (char*)nullptr);
            _exit(127);
        }
    }

    // The first viewable top-level window whose title starts with `prefix`, within `limit`.
    std::optional<XWindowBox> waitForWindow(const std::string& prefix,
                                            std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end && !exited()) {
            if (auto box = findWindow(prefix)) {
                return box;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    std::optional<XWindowBox> findWindow(const std::string& prefix) {
        std::optional<XWindowBox> found;
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) {
            return found;
        }
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            char* name = nullptr;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
                XFetchName(display_, children[i], &name) && name) {
                if (std::string(name).rfind(prefix, 0) == 0) {
                    found =
                        XWindowBox{children[i], a.x, a.y, (unsigned)a.width, (unsigned)a.height};
                }
                XFree(name);
            }
        }
        if (children) {
            XFree(children);
        }
        return found;
    }

    // The exit code, or nothing (and the program is killed) after `limit`. Watches that no
    // main window appears on the way when `noMainWindow` is set.
    std::optional<int> waitForExit(std::chrono::seconds limit, bool noMainWindow = false) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (noMainWindow && findWindow(kMainTitle)) {
                sawMainWindow_ = true;
            }
            if (exited()) {
                return exitCode_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return std::nullopt;
    }

    bool sawMainWindow() const { return sawMainWindow_; }
    void terminate() { kill(pid_, SIGTERM); }

private:
    static int ignoreError(Display*, XErrorEvent*) { return 0; }

    bool exited() {
        if (exitCode_) {
            return true;
        }
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        return false;
    }

    Display* display_ = nullptr;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::string audioFile_;
    bool sawMainWindow_ = false;
};
