#include "tools/fileio/PartialFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

namespace kelvarn::fileio {

namespace {

// The temporary file the signal handler removes: a path in static storage, since the handler
// may only call async-signal-safe functions. One partial file at a time.
char gPendingPath[4096];
volatile sig_atomic_t gPending = 0;
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];

void RemovePendingAndReraise(int signal) {
    if (gPending) {
        unlink(gPendingPath);
    }
    // Restore the earlier disposition and end as the signal would have ended the process.
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        if (kCleanedSignals[i] == signal) {
            sigaction(signal, &gPrevious[i], nullptr);
        }
    }
    raise(signal);
}

void WatchSignals(const std::string& path) {
    if (path.size() >= sizeof gPendingPath) {
        return; // too long to keep: an interrupt leaves the temporary file behind
    }
    std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
    gPending = 1;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndReraise;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        sigaction(kCleanedSignals[i], &action, &gPrevious[i]);
        // A signal the process was told to ignore stays ignored (nohup, a background job).
        if (gPrevious[i].sa_handler == SIG_IGN) {
            sigaction(kCleanedSignals[i], &gPrevious[i], nullptr);
        }
    }
}

void UnwatchSignals() {
    if (!gPending) {
        return;
    }
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        sigaction(kCleanedSignals[i], &gPrevious[i], nullptr);
    }
    gPending = 0;
}

std::string Reason(const std::filesystem::path& path) {
    return path.string() + ": " + std::strerror(errno);
}

} // namespace

PartialFile::~PartialFile() {
    discard();
}

bool PartialFile::create(const std::filesystem::path& final, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(final, ec)) {
        error = final.string() + ": is a folder";
        return false;
    }
    final_ = final;
    std::string pattern =
        (final.parent_path() / ("." + final.filename().string() + ".XXXXXX")).string();
    // The signals wait while the file exists without the handler that would remove it.
    sigset_t cleaned, previous;
    sigemptyset(&cleaned);
    for (int signal : kCleanedSignals) {
        sigaddset(&cleaned, signal);
    }
    pthread_sigmask(SIG_BLOCK, &cleaned, &previous);
    fd_ = mkstemp(pattern.data());
    const int made = errno;
    if (fd_ >= 0) {
        temporary_ = pattern;
        WatchSignals(pattern);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) {
        errno = made;
        error = Reason(final);
        return false;
    }
    // mkstemp makes the file private; the film gets what any new file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

bool PartialFile::commit(std::string& error) {
    if (fsync(fd_) != 0 || close(fd_) != 0) {
        fd_ = -1;
        error = Reason(final_);
        return false;
    }
    fd_ = -1;
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = Reason(final_);
        return false;
    }
    UnwatchSignals();
    temporary_.clear();
    return true;
}

void PartialFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        UnwatchSignals();
        temporary_.clear();
    }
}

} // namespace kelvarn::fileio
