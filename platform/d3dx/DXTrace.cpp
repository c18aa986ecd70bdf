#include "platform/d3dx/dxtrace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct NamedCode {
    HRESULT hr;
    const char* name;
};

// Result codes by name; the device, D3DX and the generic codes the platform layers return.
constexpr NamedCode kCodes[] = {
    {(HRESULT)0x00000000L, "S_OK"},
    {(HRESULT)0x00000001L, "S_FALSE"},
    {(HRESULT)0x80004001L, "E_NOTIMPL"},
    {(HRESULT)0x80004002L, "E_NOINTERFACE"},
    {(HRESULT)0x80004003L, "E_POINTER"},
    {(HRESULT)0x80004005L, "E_FAIL"},
    {(HRESULT)0x8007000EL, "E_OUTOFMEMORY"},
    {(HRESULT)0x80070057L, "E_INVALIDARG"},
    {(HRESULT)0x88760868L, "D3DERR_DEVICELOST"},
    {(HRESULT)0x88760869L, "D3DERR_DEVICENOTRESET"},
    {(HRESULT)0x8876086AL, "D3DERR_NOTAVAILABLE"},
    {(HRESULT)0x8876086CL, "D3DERR_INVALIDCALL"},
    {(HRESULT)0x8876086DL, "D3DERR_DRIVERINVALIDCALL"},
    {(HRESULT)0x8876017CL, "D3DERR_OUTOFVIDEOMEMORY"},
    {(HRESULT)0x88760866L, "D3DERR_NOTFOUND"},
    {(HRESULT)0x88760867L, "D3DERR_MOREDATA"},
    {(HRESULT)0x8876086BL, "D3DERR_INVALIDDEVICE"},
    {(HRESULT)0x8876081DL, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {(HRESULT)0x8876081EL, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {(HRESULT)0x8876081FL, "D3DERR_UNSUPPORTEDCOLORARG"},
    {(HRESULT)0x88760820L, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {(HRESULT)0x88760821L, "D3DERR_UNSUPPORTEDALPHAARG"},
    {(HRESULT)0x88760822L, "D3DERR_TOOMANYOPERATIONS"},
    {(HRESULT)0x88760826L, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {(HRESULT)0x88760818L, "D3DERR_WRONGTEXTUREFORMAT"},
    {(HRESULT)0x88760827L, "D3DERR_CONFLICTINGRENDERSTATE"},
    {(HRESULT)0x88760828L, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {(HRESULT)0x8876082AL, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {(HRESULT)0x88760BB8L, "D3DXERR_CANNOTMODIFYINDEXBUFFER"},
    {(HRESULT)0x88760BB9L, "D3DXERR_INVALIDMESH"},
    {(HRESULT)0x88760BBAL, "D3DXERR_CANNOTATTRSORT"},
    {(HRESULT)0x88760BBBL, "D3DXERR_SKINNINGNOTSUPPORTED"},
    {(HRESULT)0x88760BBCL, "D3DXERR_TOOMANYINFLUENCES"},
    {(HRESULT)0x88760BBDL, "D3DXERR_INVALIDDATA"},
    {(HRESULT)0x88760BBEL, "D3DXERR_LOADEDMESHASNODATA"},
};

std::mutex gMutex;
kelvarn::TraceRecorder gRecorder = nullptr;
void* gRecorderUser = nullptr;
kelvarn::TraceMessageBox gMessageBox = nullptr;

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

const char* DXGetErrorStringA(HRESULT hr) {
    for (const NamedCode& code : kCodes) {
        if (code.hr == hr) {
            return code.name;
        }
    }
    return "Unknown";
}

HRESULT WINAPI DXTraceA(const char* strFile, DWORD dwLine, HRESULT hr, const char* strMsg,
                        BOOL bPopMsgBox) {
    const char* file = strFile ? strFile : "";
    const char* msg = strMsg ? strMsg : "";
    kelvarn::TraceRecorder recorder;
    void* user;
    kelvarn::TraceMessageBox box;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        recorder = gRecorder;
        user = gRecorderUser;
        box = gMessageBox;
    }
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

void SetTraceRecorder(TraceRecorder recorder, void* user) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecorder = recorder;
    gRecorderUser = user;
}

void SetTraceMessageBox(TraceMessageBox handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gMessageBox = handler;
}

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

void ScopedTraceCapture::record(const TraceRecord& r, void* user) {
    static_cast<ScopedTraceCapture*>(user)->records_.push_back(r);
}

} // namespace kelvarn
