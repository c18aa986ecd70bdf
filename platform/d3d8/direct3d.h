// The IDirect3D8 object: adapters (SDL's displays, or the list a test put in place), their modes
// and capabilities, and device creation.
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/gl/gl_context.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3d8/ref_counted.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kelvarn::d3d8 {

// The backend of a device kind, rendering into the SDL window (void*) or offscreen (nullptr),
// the software one on `threads` render threads (0: one per core); nullptr with the reason when it
// cannot be made.
std::unique_ptr<Backend> CreateBackend(DeviceKind kind, void* sdlWindow, unsigned threads,
                                       std::string& reason);
// Each device's adapters for the displays, one per display and device, named after the device
// and its driver. Adapter 0 is the one expected to be fastest: OpenGL on a graphics card where
// the probe found one, else the software device; an OpenGL driver that renders on the CPU comes
// after the software device, and an unusable one not at all.
std::vector<FakeAdapter> AdaptersFor(const std::vector<FakeAdapter>& displays,
                                     const gl::Probe& probe);
// Where adapters come from: AdaptersFor the displays and this machine's driver, or a test's list.
std::vector<FakeAdapter> currentAdapters();
// The SDL window registered for an HWND (one that can hold an OpenGL context, for openGl), or
// nullptr.
void* resolveWindow(HWND window, bool openGl);

class Direct3D8Impl final : public RefCounted<IDirect3D8> {
public:
    Direct3D8Impl();

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                 D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter) override;
    HRESULT EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat,
                            D3DFORMAT BackBufferFormat, BOOL Windowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                              DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                       BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat,
                                   D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                         DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;

private:
    ~Direct3D8Impl() override;
    bool displays_ = false; // StartDisplays succeeded
};

} // namespace kelvarn::d3d8
