// Costs of the D3DX pieces the demo leans on: picture decoding into a mipmapped texture at
// start-up, and the scroller's DrawTextA every frame.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/Picture.h"
#include "platform/d3dx/d3dx8.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// A 512 x 512 24-bit bottom-up BMP with a gradient.
std::vector<uint8_t> makeBmp(int size) {
    // No row padding is written, so size must be a multiple of 4 for a valid BMP; 512 gives 1536
    // bytes per row.
    const uint32_t rowBytes = uint32_t(size) * 3;
    std::vector<uint8_t> b(54 + rowBytes * size);
    // Writes the low byte first, the order BMP needs, whatever the host's byte order.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = uint8_t(v >> (8 * i));
        }
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(size));
    put32(22, uint32_t(size));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &b[54 + size_t(y) * rowBytes + size_t(x) * 3];
            // The casts keep the low eight bits, so the pattern repeats every 256 pixels: x = 300
            // gives blue 44.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y);
        }
    }
    return b;
}

// The Picture is made anew in each pass, so its construction and destruction are part of the
// measured time.
void BM_DecodeBmp512(benchmark::State& state) {
    const std::vector<uint8_t> file = makeBmp(512);
    for (auto _ : state) {
        kelvarn::d3dx::Picture picture;
        benchmark::DoNotOptimize(kelvarn::d3dx::DecodePicture(file.data(), file.size(), picture));
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_DecodeBmp512);

// Covers the whole path from file bytes to texture. Zero width, height and mip levels ask D3DX for
// the picture's own size and a full mip chain, ten levels from 512 down to 1. Releasing the
// texture inside the loop stops textures piling up, and that cost is timed too.
void BM_TextureFromBmp512WithMips(benchmark::State& state) {
    const std::vector<uint8_t> file = makeBmp(512);
    IDirect3DDevice8* device = nullptr;
    kelvarn::CreateOffscreenDevice(64, 64, 1, &device);
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 0, 0, 0, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                            D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
        if (texture) {
            texture->Release();
        }
    }
    device->Release();
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_TextureFromBmp512WithMips)->Unit(benchmark::kMillisecond);

void BM_ScrollerLine(benchmark::State& state) {
    IDirect3DDevice8* device = nullptr;
    kelvarn::CreateOffscreenDevice(1024, 768, 1, &device);
    LOGFONT lf{};
    // A negative height asks for a character height of 20 rather than a cell height.
    lf.lfHeight = -20;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Times New Roman");
    ID3DXFont* font = nullptr;
    D3DXCreateFontIndirect(device, &lf, &font);
    const char* line = "Programming and design: the engine team\n";
    for (auto _ : state) {
        // Set up afresh in each pass because DrawTextA receives it through a pointer it may write
        // to. The box is 400 wide and ends 11 pixels from the right edge of the 1024-pixel target.
        RECT rect{1013 - 400, 700, 1013, 725};
        font->Begin();
        benchmark::DoNotOptimize(font->DrawTextA(line, -1, &rect, DT_RIGHT, 0xFFFFFFFF));
        font->End();
        // Called inside the loop, so finishing the drawing counts towards the cost of the line.
        kelvarn::FinishDevice(device);
    }
    font->Release();
    device->Release();
}
BENCHMARK(BM_ScrollerLine)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
