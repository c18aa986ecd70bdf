// The kelvarn:: extensions, on top of the device front and its backend.
#include "platform/d3d8/device.h"
#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/gl/gl_context.h"
#include "platform/d3dx/dxtrace.h"

#include <cstring>

namespace kelvarn {

namespace {

d3d8::DeviceImpl* impl(IDirect3DDevice8* device) {
    return dynamic_cast<d3d8::DeviceImpl*>(device);
}

} // namespace

HRESULT CreateOffscreenDevice(UINT width, UINT height, UINT threads, IDirect3DDevice8** device,
                              DeviceKind kind) {
    if (!device) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    if (width == 0 || height == 0 || width > d3d8::kMaxTextureSize ||
        height > d3d8::kMaxTextureSize || threads > kMaxRenderThreads) {
        return D3DERR_INVALIDCALL;
    }
    std::string reason;
    std::unique_ptr<d3d8::Backend> backend = d3d8::CreateBackend(kind, nullptr, threads, reason);
    if (!backend) {
        std::string message = "the OpenGL device cannot be created: " + reason;
        DXTraceA("platform/d3d8/extensions.cpp", __LINE__, D3DERR_NOTAVAILABLE, message.c_str(),
                 FALSE);
        return D3DERR_NOTAVAILABLE;
    }
    *device = new d3d8::DeviceImpl(std::move(backend), nullptr, 0, nullptr,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, width, height, true);
    return D3D_OK;
}

bool OpenGlAvailable(std::string* reason) {
    const gl::Probe& probe = gl::ProbeOffscreenDriver();
    if (!probe.usable && reason) {
        *reason = probe.reason;
    }
    return probe.usable;
}

HRESULT ReadBackBuffer(IDirect3DDevice8* device, void* dst, UINT dstPitch) {
    d3d8::DeviceImpl* d = impl(device);
    if (!d || !dst || dstPitch < d->width() * 4) {
        return D3DERR_INVALIDCALL;
    }
    d->backend().finish();
    d->backend().readBack(dst, dstPitch);
    return D3D_OK;
}

HRESULT ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>& pixels, UINT* width,
                       UINT* height) {
    d3d8::DeviceImpl* d = impl(device);
    if (!d) {
        return D3DERR_INVALIDCALL;
    }
    pixels.resize((size_t)d->width() * d->height());
    if (width) {
        *width = d->width();
    }
    if (height) {
        *height = d->height();
    }
    return ReadBackBuffer(device, pixels.data(), d->width() * 4);
}

HRESULT SetDeviceThreadCount(IDirect3DDevice8* device, UINT threads) {
    d3d8::DeviceImpl* d = impl(device);
    if (!d || threads > kMaxRenderThreads) {
        return D3DERR_INVALIDCALL;
    }
    d->backend().setThreads(threads);
    return D3D_OK;
}

UINT GetDeviceThreadCount(IDirect3DDevice8* device) {
    d3d8::DeviceImpl* d = impl(device);
    return d ? d->backend().threads() : 0;
}

HRESULT FinishDevice(IDirect3DDevice8* device) {
    d3d8::DeviceImpl* d = impl(device);
    if (!d) {
        return D3DERR_INVALIDCALL;
    }
    d->backend().finish();
    return D3D_OK;
}

HRESULT GetDeviceCounters(IDirect3DDevice8* device, DeviceCounters* counters) {
    d3d8::DeviceImpl* d = impl(device);
    if (!d || !counters) {
        return D3DERR_INVALIDCALL;
    }
    d->backend().finish();
    *counters = d->counters();
    return D3D_OK;
}

HRESULT ResetDeviceCounters(IDirect3DDevice8* device) {
    d3d8::DeviceImpl* d = impl(device);
    if (!d) {
        return D3DERR_INVALIDCALL;
    }
    d->backend().finish();
    d->resetCounters();
    return D3D_OK;
}

} // namespace kelvarn
