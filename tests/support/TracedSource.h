// Where a trace points: the source lines it names, read from the project's tree, so that a test
// can check that the module and line of a report are those of the call that failed.
#pragma once

#include "platform/d3dx/dxtrace.h"

#include <fstream>
#include <string>

#ifndef KELVARN_SOURCE_DIR
#error "tests that read traced source need KELVARN_SOURCE_DIR, the project's root"
#endif

namespace kelvarn::test {

// The traced line and the `before` lines above it, joined by newlines; empty when the trace
// names a file of the tree that has no such line.
inline std::string TracedSource(const TraceRecord& trace, unsigned before) {
    std::ifstream in(std::string(KELVARN_SOURCE_DIR) + "/" + trace.file);
    std::string line, text;
    for (unsigned n = 1; n <= trace.line && std::getline(in, line); ++n) {
        if (n + before >= trace.line) {
            text += line + "\n";
        }
    }
    return in ? text : std::string();
}

} // namespace kelvarn::test
