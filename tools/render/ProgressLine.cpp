#include "tools/render/ProgressLine.h"

namespace kelvarn::render {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

} // namespace

ProgressLine::ProgressLine(std::FILE* out, bool enabled, uint64_t total)
    : out_(out), enabled_(enabled), total_(total), start_(Clock::now()) {}

std::string ProgressLine::Text(uint64_t done, uint64_t total, Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double fps = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    char line[128];
    if (fps > 0.0 && done <= total) {
        const auto left = static_cast<uint64_t>(static_cast<double>(total - done) / fps + 0.5);
        std::snprintf(line, sizeof line, "frame %llu/%llu, %.1f fps, %llu:%02llu left",
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                      fps, static_cast<unsigned long long>(left / 60),
                      static_cast<unsigned long long>(left % 60));
    } else {
        std::snprintf(line, sizeof line, "frame %llu/%llu", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
    }
    return line;
}

void ProgressLine::update(uint64_t done) {
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    const Clock::time_point now = Clock::now();
    if (drawn_ && done < total_ && now - lastDrawn_ < kRedrawEvery) {
        return;
    }
    lastDrawn_ = now;
    drawn_ = true;
    // \033[K clears what a longer earlier line left on the right.
    std::fprintf(out_, "\r%s\033[K", Text(done, total_, now - start_).c_str());
    std::fflush(out_);
}

void ProgressLine::finish() {
    std::lock_guard<std::mutex> hold(lock_);
    if (drawn_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        drawn_ = false;
    }
}

void ProgressLine::erase() {
    std::lock_guard<std::mutex> hold(lock_);
    if (drawn_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        drawn_ = false;
    }
}

} // namespace kelvarn::render
