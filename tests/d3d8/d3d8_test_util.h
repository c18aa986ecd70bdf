// Small helpers for tests of the devices: an offscreen device, present parameters, vertex
// layouts and pixel access. Expected values in the tests are worked out by hand or by formulas
// there.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/kelvarn_d3d8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelvarn::test {

// Pretransformed vertex: position in pixels, depth, 1/w, colour, one texture coordinate pair.
struct TLVertex {
    float x, y, z, rhw;
    DWORD color;
    float u = 0.f, v = 0.f;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Untransformed vertex with a normal and one or two coordinate pairs (0x112 / 0x212).
struct Vertex1 {
    float x, y, z, nx, ny, nz, u, v;
};
struct Vertex2 {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1;
};

inline uint8_t red(uint32_t p) {
    return (p >> 16) & 0xff;
}
inline uint8_t green(uint32_t p) {
    return (p >> 8) & 0xff;
}
inline uint8_t blue(uint32_t p) {
    return p & 0xff;
}

inline DWORD bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

inline D3DMATRIX identityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
}

// Present parameters for a windowed device of width x height, with a D24S8 depth-stencil buffer
// when autoDepth says so.
inline D3DPRESENT_PARAMETERS windowedParameters(UINT width, UINT height, BOOL autoDepth = TRUE) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = autoDepth;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

// Writes texel(x, y) into every texel of a texture's level.
template <class F> void FillLevel(IDirect3DTexture8* t, F texel, UINT level = 0) {
    D3DSURFACE_DESC d;
    ASSERT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < d.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (UINT x = 0; x < d.Width; ++x) {
            row[x] = texel(x, y);
        }
    }
    ASSERT_EQ(t->UnlockRect(level), D3D_OK);
}

class DeviceTest : public ::testing::Test {
protected:
    void open(UINT w, UINT h, UINT threads = 1) {
        if (dev) {
            dev->Release();
        }
        ASSERT_EQ(CreateOffscreenDevice(w, h, threads, &dev), D3D_OK);
        width = w;
        height = h;
    }
    void SetUp() override { open(16, 16); }
    void TearDown() override {
        if (dev) {
            dev->Release();
        }
    }

    std::vector<uint32_t> read() {
        std::vector<uint32_t> px;
        EXPECT_EQ(ReadBackBuffer(dev, px, nullptr, nullptr), D3D_OK);
        return px;
    }
    uint32_t pixel(int x, int y) { return read()[(size_t)y * width + x] & 0xffffff; }

    void clear(DWORD color = 0, float z = 1.f, DWORD stencil = 0) {
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                             color, z, stencil),
                  D3D_OK);
    }

    // A screen-space rectangle [x0, x1) x [y0, y1) as two triangles at depth z.
    void rect(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1) {
        TLVertex v[6] = {{x0, y0, z, 1, color, u0, v0}, {x1, y0, z, 1, color, u1, v0},
                         {x0, y1, z, 1, color, u0, v1}, {x1, y0, z, 1, color, u1, v0},
                         {x1, y1, z, 1, color, u1, v1}, {x0, y1, z, 1, color, u0, v1}};
        ASSERT_EQ(dev->SetVertexShader(kTLFvf), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TLVertex)), D3D_OK);
    }

    IDirect3DTexture8* solidTexture(UINT w, UINT h, uint32_t texel, UINT levels = 1,
                                    D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
        fill(t, [&](UINT, UINT) { return texel; });
        return t;
    }

    template <class F> void fill(IDirect3DTexture8* t, F texel, UINT level = 0) {
        FillLevel(t, texel, level);
    }

    IDirect3DDevice8* dev = nullptr;
    UINT width = 0, height = 0;
};

} // namespace kelvarn::test
