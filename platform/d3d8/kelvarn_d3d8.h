// Extensions of the Direct3D 8 devices that the platform itself does not have: offscreen devices
// and back-buffer readback for the tools and tests, the worker thread count, a replaceable
// adapter enumeration for tests, the hooks through which the windowing layer hands over the SDL
// window of an HWND, and counters for benchmarks.
//
// Two devices stand behind the interface: the software rasterizer, and OpenGL 3.3 core (on a
// graphics card, or on a CPU driver such as Mesa's llvmpipe). Each adapter names the one it
// creates.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn {

// The most render threads a device takes.
constexpr UINT kMaxRenderThreads = 256;

enum class DeviceKind { Software, OpenGL };

// An offscreen device: a width x height back buffer (X8R8G8B8) and a D24S8 depth-stencil buffer,
// no window; Present resolves the frame but shows nothing. threads 0 means one per core, and
// more than kMaxRenderThreads is refused. An OpenGL device renders through EGL; where no usable
// driver is found, D3DERR_NOTAVAILABLE, with the reason through the trace routine.
HRESULT CreateOffscreenDevice(UINT width, UINT height, UINT threads, IDirect3DDevice8** device,
                              DeviceKind kind = DeviceKind::Software);

// Whether an OpenGL device can be made offscreen on this machine (looked for once per process);
// reason says why not.
bool OpenGlAvailable(std::string* reason);

// Copies the back buffer as rows of 32-bit pixels, bytes B, G, R, A (alpha is 255 for an
// X8R8G8B8 back buffer), after all drawing so far has been rendered. dstPitch is in bytes and at
// least width * 4; dst must hold height rows.
HRESULT ReadBackBuffer(IDirect3DDevice8* device, void* dst, UINT dstPitch);
// Convenience form: returns width * height pixels, row by row.
HRESULT ReadBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>& pixels, UINT* width,
                       UINT* height);

// Changes the number of render threads of a device (0: one per core). The picture does not
// depend on it.
HRESULT SetDeviceThreadCount(IDirect3DDevice8* device, UINT threads);
UINT GetDeviceThreadCount(IDirect3DDevice8* device);

// The instruction set of the span routines: the best this CPU has (the default), or a lesser
// one, for tests and benchmarks that compare them; a set the CPU lacks gives the best it has.
// Every set gives the same pixels. Applies to the draws issued after the call, on every device.
enum class SpanInstructions { Best, Base, Avx2, Avx512 };
void SetSpanInstructions(SpanInstructions set);
SpanInstructions GetSpanInstructions(); // the set in use, never Best

// Waits until every draw and clear issued so far has reached the back buffer.
HRESULT FinishDevice(IDirect3DDevice8* device);

// The windowing layer registers this resolver; CreateDevice uses it to find the SDL_Window
// (returned as void*) that belongs to the focus or device window. nullptr: no window known.
using WindowResolver = void* (*)(HWND window);
void SetWindowResolver(WindowResolver resolver);
// The same for an OpenGL device: the SDL_Window must be able to hold an OpenGL context, so the
// windowing layer may make it anew (it keeps its place, size and events). The device sets SDL's
// OpenGL attributes before it asks.
void SetOpenGlWindowResolver(WindowResolver resolver);

// A stand-in for the displays SDL reports, for tests of the enumeration.
struct FakeAdapter {
    std::string description;
    std::string driver;
    DeviceKind device = DeviceKind::Software; // the device CreateDevice makes for it
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{};
    D3DCAPS8 caps{}; // as GetDeviceCaps reports it; DefaultDeviceCaps gives the device's own
};

// The capabilities the software device reports for an adapter.
D3DCAPS8 DefaultDeviceCaps(UINT adapter);

// Replaces the adapter list of every IDirect3D8 created afterwards (and of those alive, on their
// next call). nullptr restores SDL's displays. The list is copied.
void SetAdapterOverride(const std::vector<FakeAdapter>* adapters);

class ScopedAdapterOverride {
public:
    explicit ScopedAdapterOverride(const std::vector<FakeAdapter>& adapters) {
        SetAdapterOverride(&adapters);
    }
    ~ScopedAdapterOverride() { SetAdapterOverride(nullptr); }
    ScopedAdapterOverride(const ScopedAdapterOverride&) = delete;
    ScopedAdapterOverride& operator=(const ScopedAdapterOverride&) = delete;
};

// Running totals since the device was created or the counters were last reset.
struct DeviceCounters {
    uint64_t draws = 0;
    uint64_t trianglesSubmitted = 0;
    uint64_t trianglesCulled = 0;  // back faces, zero area, wholly outside a plane
    uint64_t trianglesClipped = 0; // crossed a clip plane and were cut
    uint64_t trianglesBinned = 0;  // reached the rasterizer
    uint64_t tilesRendered = 0;    // tile jobs run (a tile per frame with any work counts once)
    uint64_t tilesFullyCovered = 0;
    // Pixels that passed the depth and stencil tests, but for the spans skipped because later
    // draws paint over all of their pixels.
    uint64_t pixelsShaded = 0;
    uint64_t frames = 0;
    // The software device's own stage times, in nanoseconds summed over the threads that spent
    // them (zero on the OpenGL device): the stages before the tiles (vertex work, clipping,
    // setup, binning), the tiles' work, and the calling thread's waits for the render threads
    // at a flush (present, read-back, finish) while it had nothing of theirs to take.
    // callerNs is all the calling thread spent inside the device's backend: its share of the
    // first two and its waits; recordNs the part of frontEndNs it spent recording draws and
    // clears for the others. A thread's time with none of these is idle.
    uint64_t frontEndNs = 0;
    uint64_t recordNs = 0;
    uint64_t tileNs = 0;
    uint64_t waitNs = 0;
    uint64_t callerNs = 0;
    uint64_t tileVisits = 0;     // a tile's work handed to a thread (one tile may take several)
    uint64_t tileVisitsAway = 0; // of them, on a thread other than the one the tile is kept on
    // Of the render threads' idle time (the rest of threads x frame), what they spent waiting
    // for work while the calling thread recorded, and while it waited at a flush for the last
    // of the batch's work.
    uint64_t idleRecordingNs = 0;
    uint64_t idleFlushNs = 0;
};
HRESULT GetDeviceCounters(IDirect3DDevice8* device, DeviceCounters* counters);
HRESULT ResetDeviceCounters(IDirect3DDevice8* device);

} // namespace kelvarn
