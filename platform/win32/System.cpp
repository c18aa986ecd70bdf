// The desktop's system services behind the windowing layer: CLOCK_MONOTONIC, nanosleep and the
// running executable's path.
#include "platform/win32/internal.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace kelvarn::win32 {

LONGLONG SystemCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (LONGLONG)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void SystemSleep(DWORD milliseconds) {
    timespec ts{(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

// Empty when the link cannot be read; a path as long as the buffer may have been cut, so the
// buffer grows until the whole path fits.
std::string ExecutablePath() {
    for (size_t size = 256; size <= 65536; size *= 2) {
        std::string path(size, '\0');
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0) {
            return {};
        }
        if ((size_t)n < path.size()) {
            path.resize((size_t)n);
            return path;
        }
    }
    return {};
}

} // namespace kelvarn::win32
