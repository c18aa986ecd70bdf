// The backend interface: what a device's backend does for the front.
//
// The front (the files at the root of platform/d3d8) is the IDirect3DDevice8 the engine sees:
// it checks every call and answers bad input with the platform's result codes, keeps the one
// state store (device_state.h), owns the resources' objects and their lock rules, and reports
// adapters and capabilities. A backend turns what the front hands it into pixels; it is one
// folder under platform/d3d8 (software/ the rasterizer, null/ the recorder tests run on).
//
// The calls, and what the front has made sure of before each:
//   - derive(state, changed): before the first draw after any state change, once, with every
//     part that changed since the last derive (DerivedParts). The backend turns the platform's
//     codes in `state` into its own vocabulary there and nowhere else: code below derive() sees
//     no D3D* constant. derive is never called for a clear, a present or a resource call.
//   - draw(call): a triangle list, strip or fan of at least one primitive, whose vertices are
//     readable (the front checked the stride, the count and the buffer's length). The state to
//     draw with is what the last derive() saw. Vertices from a vertex buffer stay readable
//     until vertexBufferChanging() names the buffer; those of a draw from the caller's memory
//     only during the call.
//   - vertexBufferChanging(buffer): before a lock of a vertex buffer for writing, and before
//     the buffer goes.
//   - clear(call): rectangles already cut to the viewport and the back buffer, none empty; at
//     least one of colour, depth and stencil.
//   - present(): the frame so far is to be shown (in the window attached, if any).
//   - finish(), then readBack(): every draw and clear so far has reached the back buffer; then
//     its pixels, rows of width B, G, R, A bytes (A = 255).
//   - createTexture / destroyTexture: storage of a texture's texels; TextureStorage locks one
//     level. When level 0 was written the front rebuilds the smaller levels from it with its box
//     filter, through the same locks, so backends never filter.
//   - resize: at creation and at Reset; the back buffer's contents start undefined.
// Work may be done later than it is handed over (the software backend bins it for its
// workers); it must give the same pixels as if done at once. A texture lock must not change what
// pending work reads: a backend waits for that work or keeps the texels it reads.
//
// Threads: every call comes from the thread that calls the device. A backend may keep worker
// threads of its own behind these calls (the software backend does); the front has none.
#pragma once

#include "platform/d3d8/device_state.h"
#include "platform/d3d8/kelvarn_d3d8.h"

#include <cstddef>
#include <cstdint>

namespace kelvarn::d3d8 {

enum class Primitive : uint8_t { TriangleList, TriangleStrip, TriangleFan };

struct DrawCall {
    Primitive primitive;
    UINT primitives;         // at least 1, fewer than 2^24
    const uint8_t* vertices; // the first vertex; VertexCount() vertices `stride` bytes apart
    UINT stride;             // at least the layout's size
    // The vertex buffer the vertices are read from (nullptr for DrawPrimitiveUP), the byte
    // offset of the first vertex in it, and its version, which moves at every unlock to a value
    // no buffer had before: the same buffer and version mean the same bytes, so a backend may
    // keep its own copy keyed on them, even across a buffer released and one made in its place.
    const void* buffer;
    uint64_t bufferVersion;
    UINT bufferOffset;
};

inline UINT VertexCount(Primitive primitive, UINT primitives) {
    return primitive == Primitive::TriangleList ? primitives * 3 : primitives + 2;
}

struct ClearRect {
    int x0, y0, x1, y1; // pixels; x1 and y1 exclusive
};

struct ClearCall {
    const ClearRect* rects;
    UINT rectCount; // at least 1
    bool color, depth, stencil;
    uint32_t argb; // A8R8G8B8
    float z;       // 0 .. 1
    uint8_t stencilValue;
};

// A texture's size and format as the front made it; every level halves each side down to 1.
struct TextureShape {
    UINT width, height, levels;
    bool opaque; // X8R8G8B8: alpha reads as 255
};
inline UINT LevelSide(UINT side, UINT level) {
    side >>= level;
    return side ? side : 1;
}

struct LockedLevel {
    uint32_t* texels; // the level's first texel, A8R8G8B8
    UINT pitch;       // bytes from one row to the next
};

// One texture's texels in the backend's keeping. It outlives its backend when the texture does:
// the backend, when destroyed, finishes its work and leaves every storage it made usable on its
// own, and the front then deletes a storage itself.
class TextureStorage {
public:
    virtual ~TextureStorage() = default;
    // The level's texels to read, or to write until unlock(level, true).
    virtual LockedLevel lock(UINT level, bool readOnly) = 0;
    virtual void unlock(UINT level, bool written) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual void resize(UINT width, UINT height) = 0;
    // Shows frames in an SDL_Window (as void*); windowed false switches its display to mode.
    virtual bool attachWindow(void* window, bool windowed, const D3DDISPLAYMODE* mode) = 0;
    virtual void showCursor(bool shown) = 0;

    virtual TextureStorage* createTexture(const TextureShape& shape) = 0;
    // The front is done with the storage; pending work may still read it.
    virtual void destroyTexture(TextureStorage* storage) = 0;

    virtual void derive(const DeviceState& state, DerivedParts changed) = 0;
    virtual void draw(const DrawCall& call) = 0;
    virtual void vertexBufferChanging(const void* buffer) { (void)buffer; }
    virtual void clear(const ClearCall& call) = 0;
    virtual void present() = 0;
    virtual void finish() = 0;
    // dst holds height rows of dstPitch bytes; the front calls finish() first.
    virtual void readBack(void* dst, size_t dstPitch) = 0;

    // Render threads (0: one per core); a backend without any reports 1.
    virtual void setThreads(unsigned threads) = 0;
    virtual unsigned threads() const = 0;
    // Adds the backend's counts (culling, clipping, binning, tiles, pixels) to c; the front
    // counts draws, submitted triangles and frames itself.
    virtual void addCounters(DeviceCounters& c) const = 0;
    virtual void resetCounters() = 0;
};

} // namespace kelvarn::d3d8
