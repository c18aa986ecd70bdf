// The error trace routine.
//
// DXTraceA reports a failed call: one line on stderr ("FILE(LINE): NAME - message") and, when
// popMsgBox is TRUE and a message-box handler is installed (the windowing layer installs one
// once a display is open), a message box with the same text. It returns hr, so a caller can
// write `return DXTraceA(__FILE__, __LINE__, hr, "", TRUE);`.
//
// Tests replace the output with a recorder (SetTraceRecorder): every report then goes to the
// recorder only, nothing to stderr or a message box.
#pragma once

#include "platform/win32/wintypes.h"

#include <string>
#include <vector>

HRESULT WINAPI DXTraceA(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg,
                        BOOL bPopMsgBox);

// The symbolic name of a result code ("D3DERR_INVALIDCALL"), or "Unknown" for a code not known.
const char* DXGetErrorStringA(HRESULT hr);

namespace kelvarn {

struct TraceRecord {
    std::string file;
    DWORD line;
    HRESULT hr;
    std::string message;
    bool popMsgBox;
};

using TraceRecorder = void (*)(const TraceRecord& record, void* user);
using TraceMessageBox = void (*)(const char* title, const char* text);

// Installs a recorder for every later report; nullptr restores stderr and the message box.
void SetTraceRecorder(TraceRecorder recorder, void* user);
void SetTraceMessageBox(TraceMessageBox handler);

// RAII recorder for tests: collects every report made while it lives.
class ScopedTraceCapture {
public:
    ScopedTraceCapture();
    ~ScopedTraceCapture();
    ScopedTraceCapture(const ScopedTraceCapture&) = delete;
    ScopedTraceCapture& operator=(const ScopedTraceCapture&) = delete;
    const std::vector<TraceRecord>& records() const { return records_; }
    void clear() { records_.clear(); }

private:
    static void record(const TraceRecord& r, void* user);
    std::vector<TraceRecord> records_;
    TraceRecorder previous_;
    void* previousUser_;
};

} // namespace kelvarn
