// The browser's system services behind the windowing layer: the page's high-resolution time,
// sleeping with the page running meanwhile, and the folder the page puts the program's files in.
#include "platform/web/WebLoop.h"
#include "platform/win32/internal.h"

#include <emscripten.h>

#include <cmath>

namespace kelvarn::win32 {

// performance.now(), in milliseconds since the page opened, with microseconds in its fraction.
LONGLONG SystemCounter() {
    return (LONGLONG)std::llround(emscripten_get_now() * 1e6);
}

void SystemSleep(DWORD milliseconds) {
    kelvarn::web::SleepFor(milliseconds);
}

// The page writes the data files beside the program, in this folder of its file system.
std::string ExecutablePath() {
    return "/kelvarn/kelvarn";
}

} // namespace kelvarn::win32
