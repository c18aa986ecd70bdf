// The scroller text reader: any file gives at most kMaxScrollerLines lines of at most 255
// characters, each ending at its first line feed or not having one.
#include "GFX/Engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kelvarn-scroller-fuzz-" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto e = std::make_unique<Engine>();
    e->loadScrollerText(path.c_str());
    size_t total = 0;
    for (uint32_t i = 0; i < e->scrollerLineCount; ++i) {
        const char* line = e->scrollerText[i].text;
        const size_t n = std::strlen(line);
        const char* feed = static_cast<const char*>(std::memchr(line, '\n', n));
        if (n > 255 || (feed && feed != line + n - 1)) {
            std::abort();
        }
        total += n;
    }
    if (total > size || e->scrollerLineCount > kMaxScrollerLines) {
        std::abort();
    }
    std::free(e->scrollerText);
    return 0;
}
