// Fill rate and triangle cost of the software device.
//
//   FullScreenQuad/threads:N   a 1920 x 1080 quad with two textures (stage 0 trilinear, stage 1
//                              bilinear lightmap, modulated), fog and the depth test; pixels/s
//   FullScreenQuadBilinear     the same with stage 0 bilinear on one mip level
//   SmallTriangles/threads:N   10000 triangles of about 8 pixels each; time per triangle
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/kelvarn_d3d8.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using kelvarn::CreateOffscreenDevice;
using kelvarn::FinishDevice;

DWORD bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

IDirect3DTexture8* makeTexture(IDirect3DDevice8* dev, UINT size, uint32_t seed) {
    IDirect3DTexture8* t = nullptr;
    dev->CreateTexture(size, size, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (UINT i = 0; i < size * size; ++i) {
        seed = seed * 214013u + 2531011u;
        static_cast<uint32_t*>(lr.pBits)[i] = 0xff000000u | (seed >> 8);
    }
    t->UnlockRect(0);
    return t;
}

// The lightmapped world's state: stage 0 texture, stage 1 lightmap, fog, depth.
void worldState(IDirect3DDevice8* dev, IDirect3DTexture8* base, IDirect3DTexture8* light) {
    dev->SetTexture(0, base);
    dev->SetTexture(1, light);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0x00909090);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_FOGSTART, bits(1000.f));
    dev->SetRenderState(D3DRS_FOGEND, bits(3500.f));
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Right-handed perspective, 90 degrees, near 1, far 8000.
    D3DMATRIX proj{};
    float zn = 1.f, zf = 8000.f;
    proj._11 = 1080.f / 1920.f;
    proj._22 = 1.f;
    proj._33 = zf / (zn - zf);
    proj._34 = -1.f;
    proj._43 = zn * zf / (zn - zf);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
}

struct V {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1;
};

void fullScreenQuad(benchmark::State& state, DWORD stage0Mip) {
    IDirect3DDevice8* dev = nullptr;
    CreateOffscreenDevice(1920, 1080, (UINT)state.range(0), &dev);
    IDirect3DTexture8* base = makeTexture(dev, 256, 1);
    IDirect3DTexture8* light = makeTexture(dev, 64, 2);
    worldState(dev, base, light);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, stage0Mip);
    // A plane slanted away from the eye, from 1200 to 3000 units deep: the fog changes over
    // it and stage 0 walks through several mip levels.
    V v[4] = {{-2400, 1300, -1200, 0, 0, 1, 0, 0, 0, 0},
              {2400, 1300, -1200, 0, 0, 1, 16, 0, 4, 0},
              {-6500, -3500, -3000, 0, 0, 1, 0, 24, 0, 6},
              {6500, -3500, -3000, 0, 0, 1, 16, 24, 4, 6}};
    // The corners are chosen to overfill the screen: every pixel is covered.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00909090, 1.f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    FinishDevice(dev);
    kelvarn::ResetDeviceCounters(dev);
    for (auto _ : state) {
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
        FinishDevice(dev);
    }
    kelvarn::DeviceCounters c;
    kelvarn::GetDeviceCounters(dev, &c);
    state.counters["pixels/s"] =
        benchmark::Counter((double)c.pixelsShaded, benchmark::Counter::kIsRate);
    state.counters["coverage"] =
        (double)c.pixelsShaded / (1920.0 * 1080.0 * (double)state.iterations());
    base->Release();
    light->Release();
    dev->Release();
}

void FullScreenQuad(benchmark::State& state) {
    fullScreenQuad(state, D3DTEXF_LINEAR);
}

// The same with point mip selection on stage 0 (bilinear on one level): one texture read less
// per pixel and stage.
void FullScreenQuadBilinear(benchmark::State& state) {
    fullScreenQuad(state, D3DTEXF_POINT);
}

void SmallTriangles(benchmark::State& state) {
    IDirect3DDevice8* dev = nullptr;
    CreateOffscreenDevice(1920, 1080, (UINT)state.range(0), &dev);
    IDirect3DTexture8* base = makeTexture(dev, 256, 1);
    IDirect3DTexture8* light = makeTexture(dev, 64, 2);
    worldState(dev, base, light);
    const int count = 10000;
    std::vector<V> v;
    uint32_t seed = 5;
    auto rnd = [&] {
        seed = seed * 214013u + 2531011u;
        return (float)((seed >> 16) & 0x7fff) / 32767.f;
    };
    for (int i = 0; i < count; ++i) {
        // About 4 x 4 pixels on screen at depth 1500 (a pixel is about 1.4 units there).
        float x = (rnd() - 0.5f) * 2600.f, y = (rnd() - 0.5f) * 1400.f, z = -1500.f;
        v.push_back({x, y, z, 0, 0, 1, rnd(), rnd(), rnd(), rnd()});
        v.push_back({x + 6.f, y, z, 0, 0, 1, rnd(), rnd(), rnd(), rnd()});
        v.push_back({x, y + 6.f, z, 0, 0, 1, rnd(), rnd(), rnd(), rnd()});
    }
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    for (auto _ : state) {
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, v.data(), sizeof(V));
        FinishDevice(dev);
    }
    state.SetItemsProcessed(state.iterations() * count);
    kelvarn::DeviceCounters c;
    kelvarn::GetDeviceCounters(dev, &c);
    state.counters["px/tri"] = (double)c.pixelsShaded / (double)c.trianglesBinned;
    base->Release();
    light->Release();
    dev->Release();
}

void threadArgs(benchmark::internal::Benchmark* b) {
    unsigned cores = std::thread::hardware_concurrency();
    for (unsigned n : {1u, 2u, 4u, 8u, 16u}) {
        if (n <= cores) {
            b->Arg(n);
        }
    }
    if (cores != 1 && cores != 2 && cores != 4 && cores != 8 && cores != 16) {
        b->Arg(cores); // every core, when that is not one of the counts above
    }
    b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(FullScreenQuad)->Apply(threadArgs);
BENCHMARK(FullScreenQuadBilinear)->Apply(threadArgs);
BENCHMARK(SmallTriangles)->Apply(threadArgs);

} // namespace

BENCHMARK_MAIN();
