#include "tools/render/FfmpegLog.h"

#include "tools/render/FfmpegSupport.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kelvarn::render {

namespace {

std::mutex gLock;
std::string gLastError;

void Catch(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512];
    int prefix = 0; // the address of the object in the prefix is of no use to a reader
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
    std::string text = line;
    const AVClass* type = object ? *static_cast<const AVClass* const*>(object) : nullptr;
    if (type && type->item_name) {
        text = std::string(type->item_name(object)) + ": " + text;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::lock_guard<std::mutex> hold(gLock);
    gLastError = text;
}

} // namespace

void CatchFfmpegLog() {
    av_log_set_callback(Catch);
}

void ClearFfmpegError() {
    std::lock_guard<std::mutex> hold(gLock);
    gLastError.clear();
}

std::string LastFfmpegError(int code) {
    std::lock_guard<std::mutex> hold(gLock);
    return gLastError.empty() ? AvErrorText(code) : gLastError;
}

} // namespace kelvarn::render
