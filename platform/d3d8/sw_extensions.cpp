// The kelvarn:: extensions, on top of DeviceImpl.
#include "platform/d3d8/sw_device.h"

#include <cstring>

namespace kelvarn {

namespace {

// Gives null for a null pointer as well as for another implementation of the interface, so one
// test in each caller covers both.
sw::DeviceImpl* impl(IDirect3DDevice8* device) {
    return dynamic_cast<sw::DeviceImpl*>(device);
}

} // namespace

// The device has no IDirect3D8 parent and no window; its image is fetched with ReadBackBuffer.
HRESULT CreateOffscreenDevice(UINT width, UINT height, UINT threads, IDirect3DDevice8** device) {
    if (!device) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    if (width == 0 || height == 0 || width > sw::kMaxTextureSize || height > sw::kMaxTextureSize ||
        threads > kMaxRenderThreads) {
        return D3DERR_INVALIDCALL;
    }
    *device = new sw::DeviceImpl(nullptr, 0, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, width,
                                 height, threads);
    return D3D_OK;
}

HRESULT ReadBackBuffer(IDirect3DDevice8* device, void* dst, UINT dstPitch) {
    sw::DeviceImpl* d = impl(device);
    // dstPitch is in bytes, while pitch() below is in pixels: a width of 100 needs at least 400
    // here.
    if (!d || !dst || dstPitch < d->width() * 4) {
        return D3DERR_INVALIDCALL;
    }
    // The workers may still be writing tiles, so the pixels are complete only after the flush.
    d->flush();
    const uint32_t* src = d->colorBuffer();
    for (UINT y = 0; y < d->height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst) + (size_t)y * dstPitch);
        for (UINT x = 0; x < d->width(); ++x) {
            // The top byte is forced to 0xff, so the image is opaque whatever alpha was stored.
            row[x] = src[(size_t)y * d->pitch() + x] | 0xff000000u;
        }
    }
    return D3D_OK;
}

HRESULT ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>& pixels, UINT* width,
                       UINT* height) {
    sw::DeviceImpl* d = impl(device);
    if (!d) {
        return D3DERR_INVALIDCALL;
    }
    // Rows are packed without the buffer's padding, which is why the pitch passed below is exactly
    // four bytes per pixel.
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
    sw::DeviceImpl* d = impl(device);
    if (!d || threads > kMaxRenderThreads) {
        return D3DERR_INVALIDCALL;
    }
    d->setThreads(threads);
    return D3D_OK;
}

UINT GetDeviceThreadCount(IDirect3DDevice8* device) {
    sw::DeviceImpl* d = impl(device);
    return d ? d->threads() : 0;
}

HRESULT FinishDevice(IDirect3DDevice8* device) {
    sw::DeviceImpl* d = impl(device);
    if (!d) {
        return D3DERR_INVALIDCALL;
    }
    d->flush();
    return D3D_OK;
}

HRESULT GetDeviceCounters(IDirect3DDevice8* device, DeviceCounters* counters) {
    sw::DeviceImpl* d = impl(device);
    if (!d || !counters) {
        return D3DERR_INVALIDCALL;
    }
    // Lets binned work finish first, so that the counters include it.
    d->flush();
    *counters = d->counters();
    return D3D_OK;
}

HRESULT ResetDeviceCounters(IDirect3DDevice8* device) {
    sw::DeviceImpl* d = impl(device);
    if (!d) {
        return D3DERR_INVALIDCALL;
    }
    // Without the flush, work drawn before the reset could be counted after it.
    d->flush();
    d->resetCounters();
    return D3D_OK;
}

} // namespace kelvarn
