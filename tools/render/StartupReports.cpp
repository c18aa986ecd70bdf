#include "tools/render/StartupReports.h"

namespace kelvarn::render {

StartupReports::StartupReports() : capture_(std::make_unique<ScopedTraceCapture>()) {}

StartupReports::~StartupReports() = default;

void StartupReports::stop() {
    if (!capture_) {
        return;
    }
    const auto& records = capture_->records();
    count_ = records.size();
    if (count_ != 0) {
        const TraceRecord& r = records.front();
        first_ = r.message.empty()
                     ? r.file + "(" + std::to_string(r.line) + "): " + DXGetErrorStringA(r.hr)
                     : r.message;
    }
    capture_.reset();
}

std::string StartupReports::summary() const {
    std::string line = first_;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (count_ > 1) {
        line += " (and " + std::to_string(count_ - 1) + " more reports)";
    }
    return line;
}

} // namespace kelvarn::render
