/*
 * Reports failed result codes either to an installed recorder or, without one, to stderr and an
 * optional message box. DXTraceA takes a copy of the installed handlers under the mutex and calls
 * them after letting go of it. ScopedTraceCapture puts itself in as recorder for its lifetime and
 * then brings back the previous one.
 */
#include "platform/d3dx/dxtrace.h"
#include "platform/d3dx/d3dxerr.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct NamedCode {
    HRESULT hr;
    const char* name;
};

// Result codes by name; the device, D3DX and the generic codes the platform layers return.
#define KV_CODE(name)                                                                              \
    { name, #name }
// KV_CODE turns its argument into text before macro expansion, so an entry holds the symbol's name
// and not its number. A new entry here is all DXGetErrorStringA needs to recognise another code.
constexpr NamedCode kCodes[] = {
    KV_CODE(S_OK),
    KV_CODE(S_FALSE),
    KV_CODE(E_NOTIMPL),
    KV_CODE(E_NOINTERFACE),
    KV_CODE(E_POINTER),
    KV_CODE(E_FAIL),
    KV_CODE(E_OUTOFMEMORY),
    KV_CODE(E_INVALIDARG),
    KV_CODE(D3DERR_WRONGTEXTUREFORMAT),
    KV_CODE(D3DERR_UNSUPPORTEDCOLOROPERATION),
    KV_CODE(D3DERR_UNSUPPORTEDCOLORARG),
    KV_CODE(D3DERR_UNSUPPORTEDALPHAOPERATION),
    KV_CODE(D3DERR_UNSUPPORTEDALPHAARG),
    KV_CODE(D3DERR_TOOMANYOPERATIONS),
    KV_CODE(D3DERR_CONFLICTINGTEXTUREFILTER),
    KV_CODE(D3DERR_UNSUPPORTEDFACTORVALUE),
    KV_CODE(D3DERR_CONFLICTINGRENDERSTATE),
    KV_CODE(D3DERR_UNSUPPORTEDTEXTUREFILTER),
    KV_CODE(D3DERR_CONFLICTINGTEXTUREPALETTE),
    KV_CODE(D3DERR_DRIVERINTERNALERROR),
    KV_CODE(D3DERR_NOTFOUND),
    KV_CODE(D3DERR_MOREDATA),
    KV_CODE(D3DERR_DEVICELOST),
    KV_CODE(D3DERR_DEVICENOTRESET),
    KV_CODE(D3DERR_NOTAVAILABLE),
    KV_CODE(D3DERR_OUTOFVIDEOMEMORY),
    KV_CODE(D3DERR_INVALIDDEVICE),
    KV_CODE(D3DERR_INVALIDCALL),
    KV_CODE(D3DERR_DRIVERINVALIDCALL),
    KV_CODE(D3DXERR_CANNOTMODIFYINDEXBUFFER),
    KV_CODE(D3DXERR_INVALIDMESH),
    KV_CODE(D3DXERR_CANNOTATTRSORT),
    KV_CODE(D3DXERR_SKINNINGNOTSUPPORTED),
    KV_CODE(D3DXERR_TOOMANYINFLUENCES),
    KV_CODE(D3DXERR_INVALIDDATA),
    KV_CODE(D3DXERR_LOADEDMESHASNODATA),
};
#undef KV_CODE

// Guards the three handler pointers below. The recorder and its user pointer must change under one
// lock, or a trace could pair one recorder with another's data.
std::mutex gMutex;
kelvarn::TraceRecorder gRecorder = nullptr;
void* gRecorderUser = nullptr;
kelvarn::TraceMessageBox gMessageBox = nullptr;

// Only forward slashes split the path: "src/app/main.cpp" gives "main.cpp", and a path with
// backslashes is kept whole. The result points into the argument.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

// A linear search that never returns null. The text is static, so callers must not free it.
const char* DXGetErrorStringA(HRESULT hr) {
    for (const NamedCode& code : kCodes) {
        if (code.hr == hr) {
            return code.name;
        }
    }
    return "Unknown";
}

// Hands hr back unchanged on both paths, so a call can be wrapped around a returned result.
HRESULT WINAPI DXTraceA(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg,
                        BOOL bPopMsgBox) {
    const char* file = strFile ? strFile : "";
    const char* msg = strMsg ? strMsg : "";
    kelvarn::TraceRecorder recorder;
    void* user;
    kelvarn::TraceMessageBox box;
    {
        // The lock covers the copying only. std::mutex is not recursive, so a handler that traced
        // or installed another handler while it was held would deadlock.
        std::lock_guard<std::mutex> lock(gMutex);
        recorder = gRecorder;
        user = gRecorderUser;
        box = gMessageBox;
    }
    // A recorder replaces the normal output completely: nothing is printed and no box opens,
    // though the record notes that one was asked for.
    if (recorder) {
        recorder(kelvarn::TraceRecord{file, dwLine, hr, msg, bPopMsgBox != FALSE}, user);
        return hr;
    }
    char text[1024];
    std::snprintf(text, sizeof text, "%s(%u): %s (0x%08X)%s%s", baseName(file), (unsigned)dwLine,
                  DXGetErrorStringA(hr), (unsigned)hr, *msg ? " - " : "", msg);
    std::fprintf(stderr, "%s\n", text);
    if (bPopMsgBox && box) {
        box("Unexpected error encountered", text);
    }
    return hr;
}

namespace kelvarn {

// A null recorder brings back the stderr output.
void SetTraceRecorder(TraceRecorder recorder, void* user) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecorder = recorder;
    gRecorderUser = user;
}

void SetTraceMessageBox(TraceMessageBox handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gMessageBox = handler;
}

// The address of this object becomes the user pointer, so it must stay in place while installed.
// Captures may nest, but have to end in reverse order, since each one restores what it found.
ScopedTraceCapture::ScopedTraceCapture() {
    std::lock_guard<std::mutex> lock(gMutex);
    previous_ = gRecorder;
    previousUser_ = gRecorderUser;
    gRecorder = &ScopedTraceCapture::record;
    gRecorderUser = this;
}

ScopedTraceCapture::~ScopedTraceCapture() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecorder = previous_;
    gRecorderUser = previousUser_;
}

// Static so that it fits the plain function pointer; the object arrives through user.
void ScopedTraceCapture::record(const TraceRecord& r, void* user) {
    static_cast<ScopedTraceCapture*>(user)->records_.push_back(r);
}

} // namespace kelvarn
