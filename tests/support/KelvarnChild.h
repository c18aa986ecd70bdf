// The real `kelvarn` program as a child of a test: started with its music going to SDL's disk
// driver (into a temporary file removed afterwards), polled for its exit, and killed if the test
// leaves it running. The program is the build's, KELVARN_EXE as the test target defines it, or
// another copy (an installed one) that the test names.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class KelvarnChild {
public:
    using Clock = std::chrono::steady_clock;

    KelvarnChild() = default;
    KelvarnChild(const KelvarnChild&) = delete;
    KelvarnChild& operator=(const KelvarnChild&) = delete;
    ~KelvarnChild() {
        killIfRunning();
        if (!audioFile_.empty()) {
            unlink(audioFile_.c_str());
        }
    }

    // `audioTemplate` is a mkstemp pattern; `workingDirectory`, when given, is where the program
    // starts (exit code 126 when it cannot go there).
    void start(const char* audioTemplate, const char* workingDirectory = nullptr,
               const char* executable = KELVARN_EXE) {
        std::string audio = audioTemplate;
        int fd = mkstemp(audio.data());
        ASSERT_GE(fd, 0);
        close(fd);
        audioFile_ = audio;
        started_ = Clock::now();
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (workingDirectory && chdir(workingDirectory) != 0) {
                _exit(126);
            }
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", audioFile_.c_str(), 1);
            execl(executable, executable, (char*)nullptr);
            _exit(127);
        }
    }

    // Whether the program has ended; the first time it sees the end, records the exit code (128
    // plus the signal for a killed program) and the time.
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

    void killIfRunning() {
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    void signal(int sig) const {
        if (pid_ > 0) {
            kill(pid_, sig);
        }
    }

    pid_t pid() const { return pid_; }
    std::optional<int> exitCode() const { return exitCode_; }
    Clock::time_point started() const { return started_; }
    Clock::time_point ended() const { return ended_; }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::string audioFile_;
    Clock::time_point started_, ended_;
};
