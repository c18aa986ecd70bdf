#include "platform/d3d8/direct3d.h"

#include "platform/d3d8/device.h"
#include "platform/d3d8/displays.h"
#include "platform/d3d8/gl/gl_backend.h"
#include "platform/d3d8/gl/gl_context.h"
#include "platform/d3d8/software/sw_create.h"
#include "platform/d3dx/dxtrace.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace kelvarn {

namespace {

std::mutex gMutex;
bool gOverride = false;
std::vector<FakeAdapter> gAdapters;
WindowResolver gResolver = nullptr;
WindowResolver gOpenGlResolver = nullptr;

// The driver's strings for the launcher's list, without what only their makers read:
// "llvmpipe (LLVM 15.0.6, 256 bits)" is "llvmpipe", "4.5 (Core Profile) Mesa 22.3.6" is
// "4.5 Mesa 22.3.6".
std::string withoutParentheses(const std::string& text) {
    std::string out;
    int depth = 0;
    for (char c : text) {
        depth += c == '(';
        if (depth == 0) {
            out += c;
        }
        depth -= c == ')' && depth > 0;
    }
    std::string squeezed;
    for (char c : out) {
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) {
            squeezed += c;
        }
    }
    while (!squeezed.empty() && squeezed.back() == ' ') {
        squeezed.pop_back();
    }
    return squeezed;
}

std::string shortRendererName(const std::string& renderer) {
    std::string name = withoutParentheses(renderer);
    return name.empty() ? "OpenGL" : name;
}

std::string shortVersion(const std::string& version) {
    return withoutParentheses(version);
}

} // namespace

void SetWindowResolver(WindowResolver resolver) {
    std::lock_guard<std::mutex> lock(gMutex);
    gResolver = resolver;
}

void SetOpenGlWindowResolver(WindowResolver resolver) {
    std::lock_guard<std::mutex> lock(gMutex);
    gOpenGlResolver = resolver;
}

void SetAdapterOverride(const std::vector<FakeAdapter>* adapters) {
    std::lock_guard<std::mutex> lock(gMutex);
    gOverride = adapters != nullptr;
    gAdapters = adapters ? *adapters : std::vector<FakeAdapter>{};
}

D3DCAPS8 DefaultDeviceCaps(UINT adapter) {
    D3DCAPS8 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = adapter;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANMANAGERESOURCE;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                D3DDEVCAPS_HWRASTERIZATION;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                          D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG |
                   D3DPRASTERCAPS_COLORPERSPECTIVE;
    DWORD cmp = 0xff;
    c.ZCmpCaps = cmp;
    c.AlphaCmpCaps = cmp;
    c.SrcBlendCaps = c.DestBlendCaps = 0x1fff;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                          D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_FOG;
    c.MaxTextureWidth = c.MaxTextureHeight = d3d8::kMaxTextureSize;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = d3d8::kMaxTextureSize;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -8192.f;
    c.GuardBandRight = c.GuardBandBottom = 8192.f;
    c.StencilCaps = 0xff;
    c.FVFCaps = 8;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                      D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT |
                      D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                      D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA;
    c.MaxTextureBlendStages = d3d8::kMaxBlendStages;
    c.MaxSimultaneousTextures = d3d8::kMaxBlendStages;
    c.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                             D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_MATERIALSOURCE7;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = d3d8::kMaxClipPlanes;
    c.MaxPointSize = 1.f;
    c.MaxPrimitiveCount = 0xffffff;
    c.MaxVertexIndex = 0xffffff;
    c.MaxStreams = 1;
    c.MaxStreamStride = 255;
    return c;
}

namespace d3d8 {

std::vector<FakeAdapter> AdaptersFor(const std::vector<FakeAdapter>& displays,
                                     const gl::Probe& probe) {
    std::vector<FakeAdapter> list;
    auto add = [&](DeviceKind kind) {
        for (const FakeAdapter& display : displays) {
            FakeAdapter a = display;
            a.device = kind;
            if (kind == DeviceKind::OpenGL) {
                a.description = shortRendererName(probe.info.renderer);
                a.driver = "OpenGL " + shortVersion(probe.info.version);
            } else {
                a.description = "Software rasterizer";
                a.driver = "kelvarn";
            }
            if (displays.size() > 1) {
                a.description += " on " + display.description;
            }
            list.push_back(std::move(a));
        }
    };
    if (probe.usable && !probe.info.cpu) {
        add(DeviceKind::OpenGL);
    }
    add(DeviceKind::Software);
    if (probe.usable && probe.info.cpu) {
        add(DeviceKind::OpenGL);
    }
    return list;
}

std::unique_ptr<Backend> CreateBackend(DeviceKind kind, void* sdlWindow, unsigned threads,
                                       std::string& reason) {
    if (kind == DeviceKind::OpenGL) {
        return gl::CreateGlBackend(sdlWindow, reason);
    }
    return sw::CreateSoftwareBackend(threads);
}

std::vector<FakeAdapter> currentAdapters() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gOverride) {
            return gAdapters;
        }
    }
    return AdaptersFor(DisplayAdapters(), gl::ProbeOffscreenDriver());
}

void* resolveWindow(HWND window, bool openGl) {
    WindowResolver resolver;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        resolver = openGl ? gOpenGlResolver : gResolver;
    }
    return resolver && window ? resolver(window) : nullptr;
}

Direct3D8Impl::Direct3D8Impl() {
    // The launcher enumerates adapters before any window exists, so SDL's video must be up.
    if (!gOverride) {
        displays_ = StartDisplays();
    }
}

Direct3D8Impl::~Direct3D8Impl() {
    if (displays_) {
        StopDisplays();
    }
}

UINT Direct3D8Impl::GetAdapterCount() {
    return (UINT)currentAdapters().size();
}

HRESULT Direct3D8Impl::GetAdapterIdentifier(UINT Adapter, DWORD,
                                            D3DADAPTER_IDENTIFIER8* pIdentifier) {
    std::vector<FakeAdapter> list = currentAdapters();
    if (!pIdentifier || Adapter >= list.size()) {
        return D3DERR_INVALIDCALL;
    }
    std::memset(pIdentifier, 0, sizeof *pIdentifier);
    std::snprintf(pIdentifier->Driver, sizeof pIdentifier->Driver, "%s",
                  list[Adapter].driver.c_str());
    std::snprintf(pIdentifier->Description, sizeof pIdentifier->Description, "%s",
                  list[Adapter].description.c_str());
    pIdentifier->DeviceIdentifier.Data1 = Adapter + 1;
    return D3D_OK;
}

UINT Direct3D8Impl::GetAdapterModeCount(UINT Adapter) {
    std::vector<FakeAdapter> list = currentAdapters();
    return Adapter < list.size() ? (UINT)list[Adapter].modes.size() : 0;
}

HRESULT Direct3D8Impl::EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) {
    std::vector<FakeAdapter> list = currentAdapters();
    if (!pMode || Adapter >= list.size() || Mode >= list[Adapter].modes.size()) {
        return D3DERR_INVALIDCALL;
    }
    *pMode = list[Adapter].modes[Mode];
    return D3D_OK;
}

HRESULT Direct3D8Impl::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
    std::vector<FakeAdapter> list = currentAdapters();
    if (!pMode || Adapter >= list.size()) {
        return D3DERR_INVALIDCALL;
    }
    *pMode = list[Adapter].desktop;
    return D3D_OK;
}

static bool displayFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

HRESULT Direct3D8Impl::CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat,
                                       D3DFORMAT BackBufferFormat, BOOL) {
    if (Adapter >= GetAdapterCount() || CheckType != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    bool ok = displayFormat(DisplayFormat) &&
              (BackBufferFormat == DisplayFormat || BackBufferFormat == D3DFMT_A8R8G8B8 ||
               BackBufferFormat == D3DFMT_X8R8G8B8);
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType,
                                         D3DFORMAT AdapterFormat, DWORD Usage,
                                         D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
    if (Adapter >= GetAdapterCount() || DeviceType != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    if (!displayFormat(AdapterFormat)) {
        return D3DERR_NOTAVAILABLE;
    }
    // CreateTexture makes plain texel arrays, never render targets or depth buffers.
    if (RType == D3DRTYPE_TEXTURE && (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))) {
        return D3DERR_NOTAVAILABLE;
    }
    if (Usage & D3DUSAGE_DEPTHSTENCIL) {
        return RType == D3DRTYPE_SURFACE && CheckFormat == D3DFMT_D24S8 ? D3D_OK
                                                                        : D3DERR_NOTAVAILABLE;
    }
    if (RType == D3DRTYPE_TEXTURE || RType == D3DRTYPE_SURFACE) {
        return CheckFormat == D3DFMT_A8R8G8B8 || CheckFormat == D3DFMT_X8R8G8B8
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                                  D3DMULTISAMPLE_TYPE MultiSampleType) {
    if (Adapter >= GetAdapterCount()) {
        return D3DERR_INVALIDCALL;
    }
    return MultiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                              D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
                                              D3DFORMAT DepthStencilFormat) {
    if (Adapter >= GetAdapterCount() || DeviceType != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    bool ok = displayFormat(AdapterFormat) &&
              (displayFormat(RenderTargetFormat) || RenderTargetFormat == D3DFMT_A8R8G8B8) &&
              DepthStencilFormat == D3DFMT_D24S8;
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8Impl::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) {
    std::vector<FakeAdapter> list = currentAdapters();
    if (!pCaps || Adapter >= list.size() || DeviceType != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    *pCaps = list[Adapter].caps;
    return D3D_OK;
}

HRESULT Direct3D8Impl::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                    DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pp,
                                    IDirect3DDevice8** ppDevice) {
    if (!ppDevice) {
        return D3DERR_INVALIDCALL;
    }
    *ppDevice = nullptr;
    std::vector<FakeAdapter> list = currentAdapters();
    if (!pp || Adapter >= list.size() || DeviceType != D3DDEVTYPE_HAL) {
        return D3DERR_INVALIDCALL;
    }
    HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : hFocusWindow;
    const FakeAdapter& adapter = list[Adapter];
    bool openGl = adapter.device == DeviceKind::OpenGL;
    if (openGl) {
        gl::PrepareWindowAttributes(); // before the window is made able to hold a context
    }
    void* sdlWindow = resolveWindow(window, openGl);
    UINT width = pp->BackBufferWidth, height = pp->BackBufferHeight;
    if ((width == 0 || height == 0) && sdlWindow) {
        UINT w = 0, h = 0;
        WindowSize(sdlWindow, &w, &h);
        width = width ? width : w;
        height = height ? height : h;
    }
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        return D3DERR_INVALIDCALL;
    }
    if (pp->EnableAutoDepthStencil && pp->AutoDepthStencilFormat != D3DFMT_D24S8) {
        return D3DERR_NOTAVAILABLE;
    }
    std::string reason;
    std::unique_ptr<Backend> backend;
    if (openGl && !sdlWindow && resolveWindow(window, false)) {
        reason = "the window cannot be given an OpenGL context";
    } else {
        backend = CreateBackend(adapter.device, sdlWindow, 0, reason);
    }
    if (!backend) {
        std::string message = "the OpenGL device cannot be created: " + reason;
        DXTraceA("platform/d3d8/direct3d.cpp", __LINE__, D3DERR_NOTAVAILABLE, message.c_str(),
                 TRUE);
        return D3DERR_NOTAVAILABLE;
    }
    auto* device = new DeviceImpl(std::move(backend), this, Adapter, hFocusWindow, BehaviorFlags,
                                  width, height, pp->EnableAutoDepthStencil != FALSE);
    if (sdlWindow) {
        D3DDISPLAYMODE mode{width, height, pp->FullScreen_RefreshRateInHz, pp->BackBufferFormat};
        if (!device->attachWindow(sdlWindow, pp->Windowed != FALSE, &mode)) {
            device->Release();
            return D3DERR_NOTAVAILABLE;
        }
    }
    pp->BackBufferWidth = width;
    pp->BackBufferHeight = height;
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) {
        pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (pp->BackBufferCount == 0) {
        pp->BackBufferCount = 1;
    }
    *ppDevice = device;
    return D3D_OK;
}

} // namespace d3d8
} // namespace kelvarn

IDirect3D8* WINAPI Direct3DCreate8(UINT SDKVersion) {
    if (SDKVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    return new kelvarn::d3d8::Direct3D8Impl();
}
