// Arbitrary vertices, transforms and states into the software device: every draw either
// renders or is refused, never crashes or reads outside its buffers.
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/kelvarn_d3d8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Turns the input into device states and two draws. Reader hands out the bytes in order as 32-bit
// words, which the entry point spends on states, a matrix, a clip plane, a light and the draw
// parameters. Whatever remains becomes vertex data, drawn once from user memory and once from a
// vertex buffer. The device and texture are created on the first run and reused by later ones.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t u32() {
        uint32_t v = 0;
        // A short tail fills only part of v and the rest stays zero, so an exhausted input reads
        // as zeros and the draws still run.
        size_t k = n < 4 ? n : 4;
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    float f32() {
        uint32_t b = u32();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IDirect3DDevice8* dev = [] {
        IDirect3DDevice8* d = nullptr;
        kelvarn::CreateOffscreenDevice(67, 45, 2, &d);
        return d;
    }();
    static IDirect3DTexture8* tex = [] {
        IDirect3DTexture8* t = nullptr;
        dev->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
        return t;
    }();
    Reader r{data, size};
    dev->Clear(0, nullptr, 7, 0, 1.f, 0);
    dev->SetTexture(0, tex);
    dev->SetTexture(1, tex);
    // A handful of states from the input, with their real codes.
    static const D3DRENDERSTATETYPE states[] = {
        D3DRS_ZENABLE,         D3DRS_ZFUNC,           D3DRS_CULLMODE,
        D3DRS_FILLMODE,        D3DRS_SHADEMODE,       D3DRS_ALPHABLENDENABLE,
        D3DRS_SRCBLEND,        D3DRS_DESTBLEND,       D3DRS_STENCILENABLE,
        D3DRS_STENCILFUNC,     D3DRS_STENCILPASS,     D3DRS_FOGENABLE,
        D3DRS_FOGSTART,        D3DRS_FOGEND,          D3DRS_LIGHTING,
        D3DRS_CLIPPLANEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_SPECULARENABLE};
    uint32_t count = r.u32() % 8;
    for (uint32_t i = 0; i < count; ++i) {
        // Read before the call because argument evaluation order is unspecified, and two reads
        // inside one call could swap between compilers.
        uint32_t which = r.u32();
        dev->SetRenderState(states[which % (sizeof states / sizeof states[0])], r.u32());
    }
    count = r.u32() % 6;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t which = r.u32();
        dev->SetTextureStageState(which % 3, (D3DTEXTURESTAGESTATETYPE)(1 + (which >> 8) % 28),
                                  r.u32());
    }
    D3DMATRIX m;
    for (int k = 0; k < 16; ++k) {
        m.m[k / 4][k % 4] = r.f32();
    }
    dev->SetTransform((r.u32() & 1) ? D3DTS_WORLD : D3DTS_PROJECTION, &m);
    float plane[4] = {r.f32(), r.f32(), r.f32(), r.f32()};
    dev->SetClipPlane(0, plane);
    D3DLIGHT8 light{};
    light.Type = (D3DLIGHTTYPE)(1 + r.u32() % 3);
    light.Range = r.f32();
    light.Theta = r.f32();
    light.Phi = r.f32();
    light.Falloff = r.f32();
    light.Attenuation1 = r.f32();
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    static const DWORD formats[] = {0x112, 0x212, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                    D3DFVF_XYZ | D3DFVF_DIFFUSE};
    dev->SetVertexShader(formats[r.u32() % 4]);
    // Direct3D 8 primitive types run from 1 to 6, so 0 and 7 exercise the refusal of bad types.
    D3DPRIMITIVETYPE type = (D3DPRIMITIVETYPE)(r.u32() % 8);
    UINT primitives = r.u32() % 64;
    UINT stride = 16 + r.u32() % 32;
    std::vector<uint8_t> vertices(r.p, r.p + r.n);
    // Drawing from user memory trusts the caller with its size, so the copy is made big enough.
    std::vector<uint8_t> user(vertices);
    // A triangle list needs the most vertices, three per primitive; strips and fans need two more
    // than their count. The two spare strides also cover a stride shorter than the vertex: at
    // stride 16, the last 40-byte vertex of a list runs 24 bytes over, within the 32 spare.
    user.resize((size_t)(primitives * 3 + 2) * stride);
    dev->DrawPrimitiveUP(type, primitives, user.data(), stride);
    IDirect3DVertexBuffer8* vb = nullptr;
    if (!vertices.empty() &&
        dev->CreateVertexBuffer((UINT)vertices.size(), 0, 0x112, D3DPOOL_MANAGED, &vb) == D3D_OK) {
        BYTE* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, vertices.data(), vertices.size());
        vb->Unlock();
        dev->SetStreamSource(0, vb, stride);
        // This buffer is as long as the leftover input, not padded like the user copy, so the draw
        // can ask for vertices past its end and the device must check the range.
        dev->DrawPrimitive(type, primitives & 7, primitives);
        // A bound buffer is kept alive by the device, so without unbinding, the Release below
        // would not drop the last reference.
        dev->SetStreamSource(0, nullptr, 0);
        vb->Release();
    }
    // Waits for the rendering, so a crash in it falls within the input that caused it.
    kelvarn::FinishDevice(dev);
    return 0;
}
