// What the engine reported while a tool started it: a scene that does not load, a picture that
// does not decode, an archive entry that is missing or damaged, a scroller text that cannot be
// read.
//
// The demo goes on past each of these with its fallbacks (an empty scene, no texture, no text);
// a tool that made frames from them would show something other than the data it was given, so
// for a tool any report during the start-up is a failure of its data.
//
// Use:
//   StartupReports reports;                 // collects from here ...
//   OffscreenEngine run(engine, w, h, threads);
//   reports.stop();                         // ... to here; later reports go to stderr again
//   if (!reports.empty()) fail(data + ": " + reports.summary());
#pragma once

#include "platform/d3dx/dxtrace.h"

#include <memory>
#include <string>

namespace kelvarn::render {

class StartupReports {
public:
    StartupReports();
    ~StartupReports();
    void stop();
    bool empty() const { return count_ == 0; }
    // The first report's message, and how many more there were: one line.
    std::string summary() const;

private:
    std::unique_ptr<ScopedTraceCapture> capture_;
    std::string first_;
    size_t count_ = 0;
};

} // namespace kelvarn::render
