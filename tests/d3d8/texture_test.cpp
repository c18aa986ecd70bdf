// Texture stages, their defaults, filtering, mip selection, wrap addressing, perspective and
// texture locks while work is pending.
#include "tests/d3d8/d3d8_test_util.h"

#include <cmath>

namespace kelvarn::test {
namespace {

using TextureTest = DeviceTest;

int channel(uint32_t c, int shift) {
    return (int)((c >> shift) & 0xff);
}

// Expected 8-bit result of an operation on 8-bit inputs, in floating point.
int mod(int a, int b) {
    return (int)std::lround(a / 255.0 * b / 255.0 * 255.0);
}

TEST_F(TextureTest, StageOperationsAndArguments) {
    const uint32_t T = 0x80804020; // texture: a 128, r 128, g 64, b 32
    const uint32_t D = 0xff4080ff; // diffuse: a 255, r 64, g 128, b 255
    const uint32_t F = 0x40102030; // texture factor
    auto expectRgb = [](uint32_t a, uint32_t b, int (*f)(int, int)) {
        return (uint32_t)(f(channel(a, 16), channel(b, 16)) << 16 |
                          f(channel(a, 8), channel(b, 8)) << 8 | f(channel(a, 0), channel(b, 0)));
    };
    struct Case {
        const char* name;
        DWORD op, arg1, arg2;
        uint32_t expected;
    } cases[] = {
        {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, T & 0xffffff},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D & 0xffffff},
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, expectRgb(T, D, mod)},
        {"modulate current", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, expectRgb(T, D, mod)},
        {"factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, F & 0xffffff},
        {"modulate factor", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, expectRgb(T, F, mod)},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         expectRgb(T, D, [](int a, int b) { return std::min(255, a + b); })},
        {"subtract", D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE,
         expectRgb(D, T, [](int a, int b) { return std::max(0, a - b); })},
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE,
         ~T & 0xffffff},
        {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE,
         0x808080},
    };
    IDirect3DTexture8* tex = solidTexture(4, 4, T);
    dev->SetTexture(0, tex);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, F);
    for (const Case& c : cases) {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        clear();
        rect(0, 0, 16, 16, D);
        uint32_t p = pixel(5, 5);
        for (int s : {0, 8, 16}) {
            EXPECT_NEAR(channel(p, s), channel(c.expected, s), 1) << c.name << " shift " << s;
        }
    }
    // Stage 0 disabled: the diffuse colour comes through.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    clear();
    rect(0, 0, 16, 16, D);
    EXPECT_EQ(pixel(5, 5), D & 0xffffff);
    tex->Release();
}

TEST_F(TextureTest, AlphaOperationFeedsBlending) {
    // Alpha = texture alpha x factor alpha, then blended over black: colour scales by it.
    IDirect3DTexture8* tex = solidTexture(4, 4, 0x80ffffff);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x96ffffff);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    clear();
    rect(0, 0, 16, 16, 0xffffffff);
    int alpha = mod(0x80, 0x96);
    EXPECT_NEAR(red(pixel(3, 3)), alpha, 1);
    tex->Release();
}

TEST_F(TextureTest, StageDefaults) {
    struct Case {
        DWORD stage, type, value;
    } cases[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},   {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
        {1, D3DTSS_COLOROP, D3DTOP_MODULATE},   {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {1, D3DTSS_COLORARG2, D3DTA_CURRENT},   {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
        {1, D3DTSS_ALPHAARG2, D3DTA_CURRENT},   {2, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}, {3, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {3, D3DTSS_ALPHAOP, D3DTOP_DISABLE},    {1, D3DTSS_TEXCOORDINDEX, 1},
        {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},   {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
        {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
    };
    for (const Case& c : cases) {
        DWORD v = 0;
        ASSERT_EQ(dev->GetTextureStageState(c.stage, (D3DTEXTURESTAGESTATETYPE)c.type, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << "stage " << c.stage << " state " << c.type;
    }
}

// The world's set-up: stage 0 selects its texture, stage 1 keeps its defaults and so
// modulates by the lightmap; its alpha passes through.
TEST_F(TextureTest, LightmapOnStageOneModulatesByDefault) {
    IDirect3DTexture8* base = solidTexture(4, 4, 0xffc08040);
    IDirect3DTexture8* light = solidTexture(4, 4, 0xff808080);
    dev->SetTexture(0, base);
    dev->SetTexture(1, light);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    clear();
    // Two coordinate sets; both the same here.
    struct V {
        float x, y, z, rhw;
        DWORD c;
        float u0, v0, u1, v1;
    } v[3] = {{0, 0, .5f, 1, 0xffffffff, 0, 0, 0, 0},
              {32, 0, .5f, 1, 0xffffffff, 1, 0, 1, 0},
              {0, 32, .5f, 1, 0xffffffff, 0, 1, 0, 1}};
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
    uint32_t p = pixel(2, 2);
    EXPECT_NEAR(red(p), mod(0xc0, 0x80), 1);
    EXPECT_NEAR(green(p), mod(0x80, 0x80), 1);
    EXPECT_NEAR(blue(p), mod(0x40, 0x80), 1);

    // Without a texture stage 1 passes stage 0's result through unchanged.
    dev->SetTexture(1, nullptr);
    clear();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V));
    EXPECT_EQ(pixel(2, 2), 0xc08040u);
    base->Release();
    light->Release();
}

TEST_F(TextureTest, MissingCoordinateSetFallsBackToSetZero) {
    // Stage 1 asks for set 1 of a one-set format: it reads set 0, so its left half (black
    // texels) lands on the left of the quad.
    IDirect3DTexture8* white = solidTexture(2, 2, 0xffffffff);
    IDirect3DTexture8* halves = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &halves), D3D_OK);
    fill(halves, [](UINT x, UINT) { return x == 0 ? 0xff000000u : 0xffffffffu; });
    dev->SetTexture(0, white);
    dev->SetTexture(1, halves);
    ASSERT_EQ(dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1), D3D_OK);
    clear();
    rect(0, 0, 16, 16, 0xffffffff);
    EXPECT_EQ(pixel(3, 8), 0u);
    EXPECT_EQ(pixel(12, 8), 0xffffffu);
    white->Release();
    halves->Release();
}

TEST_F(TextureTest, PointAndBilinearFilteringWithWrap) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    const uint32_t texels[4] = {0x000000, 0x404040, 0x808080, 0xc0c0c0};
    fill(t, [&](UINT x, UINT) { return texels[x]; });
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Point: u runs 0..2 across 16 pixels, so pixel x reads texel floor(frac(x / 8) * 4).
    clear();
    rect(0, 0, 16, 4, 0xffffffff, 0.5f, 0, 0, 2, 1);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(pixel(x, 1), texels[(x % 8) / 2]) << x;
    }
    // Bilinear: u = x / 16; the texel position is u * 4 - 0.5, blending neighbours, wrapping
    // at the edges (pixel 0 sits half-way between texel 3 and texel 0).
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    clear();
    rect(0, 0, 16, 4, 0xffffffff, 0.5f, 0, 0, 1, 1);
    for (int x = 0; x < 16; ++x) {
        double pos = x / 16.0 * 4 - 0.5;
        int i0 = (int)std::floor(pos);
        double f = pos - i0;
        int a = (int)(texels[(i0 + 4) % 4] & 0xff), b = (int)(texels[(i0 + 5) % 4] & 0xff);
        EXPECT_NEAR(red(pixel(x, 1)), a + (b - a) * f, 1.5) << x;
    }
    t->Release();
}

// A coordinate a hair below a texel centre: the float of u * width less 0.5 lies within 2^-25
// below 0, and its distance to the floor rounds to 1. The weight of the next texel is then
// 255, as the exact distance gives, on every path and with every instruction set.
TEST_F(TextureTest, CoordinateJustBelowATexelCentreWeighsTheNextTexel) {
    const float below = 0.5f - std::ldexp(1.f, -25);
    struct Case {
        UINT width;
        bool lightmapped;
    } cases[] = {{4, false}, {3, false}, {4, true}, {3, true}};
    for (SpanInstructions set :
         {SpanInstructions::Base, SpanInstructions::Avx2, SpanInstructions::Avx512}) {
        SetSpanInstructions(set);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "instructions " << (int)GetSpanInstructions() << " width " << c.width
                         << " lightmapped " << c.lightmapped);
            // The float u whose product with the width is the one just below a half.
            float u = below / (float)c.width;
            while (u * (float)c.width > below) {
                u = std::nextafter(u, 0.f);
            }
            while (u * (float)c.width < below) {
                u = std::nextafter(u, 1.f);
            }
            ASSERT_EQ(u * (float)c.width, below);
            // Texel 0 is blue, the rest black: u sits between the last texel and texel 0.
            IDirect3DTexture8* t = nullptr;
            ASSERT_EQ(dev->CreateTexture(c.width, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t),
                      D3D_OK);
            fill(t, [](UINT x, UINT) { return x == 0 ? 0xff0000ffu : 0xff000000u; });
            IDirect3DTexture8* white = solidTexture(4, 4, 0xffffffff);
            dev->SetTexture(0, t);
            dev->SetTexture(1, c.lightmapped ? white : nullptr);
            for (DWORD stage : {0u, 1u}) {
                dev->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
                dev->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            }
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            clear();
            rect(0, 0, 16, 16, 0xffffffff, 0.5f, u, 0.5f, u, 0.5f);
            // (0 * (256 - 255) + 255 * 255 + 128) >> 8; the white lightmap keeps it.
            EXPECT_EQ(pixel(8, 8), 254u);
            dev->SetTexture(0, nullptr);
            dev->SetTexture(1, nullptr);
            t->Release();
            white->Release();
        }
    }
    SetSpanInstructions(SpanInstructions::Best);
}

TEST_F(TextureTest, PerspectiveCorrectCoordinates) {
    open(64, 4);
    // A 256-texel ramp (texel i has value i), u from 0 at x = 0 (w = 1) to 1 at x = 64
    // (w = 4): screen fraction t gives u = t / 4 / ((1 - t) + t / 4).
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    fill(t, [](UINT x, UINT) { return x * 0x010101u; });
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    TLVertex v[4] = {{0, 0, .5f, 1.f, 0xffffffff, 0, 0},
                     {64, 0, .5f, .25f, 0xffffffff, 1, 0},
                     {0, 4, .5f, 1.f, 0xffffffff, 0, 1},
                     {64, 4, .5f, .25f, 0xffffffff, 1, 1}};
    dev->SetVertexShader(kTLFvf);
    clear();
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
    for (int x : {8, 16, 32, 48, 60}) {
        double s = x / 64.0;
        double u = s * 0.25 / ((1 - s) + s * 0.25);
        EXPECT_NEAR(red(pixel(x, 1)), std::floor(u * 256), 1) << x;
    }
    t->Release();
}

// Level n of a 64 x 64 texture is filled with grey 40 * n; a quad shows level log2(64 / size).
TEST_F(TextureTest, MipSelection) {
    open(128, 128);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 7u);
    for (UINT level = 0; level < 7; ++level) {
        fill(
            t, [&](UINT, UINT) { return 0x010101u * (40 * level); }, level);
    }
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    struct Case {
        DWORD mip;
        float size;
        double expected;
    } cases[] = {
        {D3DTEXF_NONE, 16, 0},
        {D3DTEXF_POINT, 16, 80},
        {D3DTEXF_POINT, 8, 120},
        {D3DTEXF_LINEAR, 16, 80},
        {D3DTEXF_LINEAR, 32, 40},
        {D3DTEXF_POINT, 128, 0},
        // lod 2.5: half-way between levels 2 and 3.
        {D3DTEXF_LINEAR, (float)(64 / std::pow(2.0, 2.5)), 100},
        // lod 2.4 rounds to level 2 under point mip filtering.
        {D3DTEXF_POINT, (float)(64 / std::pow(2.0, 2.4)), 80},
    };
    for (const Case& c : cases) {
        dev->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mip);
        clear();
        rect(0, 0, c.size, c.size, 0xffffffff);
        EXPECT_NEAR(red(pixel(2, 2)), c.expected, 3) << "mip " << c.mip << " size " << c.size;
    }
    t->Release();
}

// Each draw samples from the first level the texture had when it was drawn, though the draws
// wait in the same frame.
TEST_F(TextureTest, LodChangedBetweenDrawsOfAFrame) {
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(dev->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        fill(t, [](UINT, UINT) { return 0xff0000u; });
        fill(
            t, [](UINT, UINT) { return 0x0000ffu; }, 1);
        dev->SetTexture(0, t);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        clear();
        rect(0, 0, 8, 16, 0xffffffff);
        t->SetLOD(1);
        rect(8, 0, 16, 16, 0xffffffff);
        t->SetLOD(0);
        rect(0, 8, 8, 16, 0xffffffff);
        EXPECT_EQ(pixel(3, 3), 0xff0000u) << filter;
        EXPECT_EQ(pixel(12, 3), 0x0000ffu) << filter;
        EXPECT_EQ(pixel(3, 12), 0xff0000u) << filter;
        dev->SetTexture(0, nullptr);
        t->Release();
    }
}

// The largest level a stage samples is the larger index of the texture's LOD and the stage's
// MAXMIPLEVEL, with any filters, and never past the smallest level.
TEST_F(TextureTest, MaxMipLevelAndLodLimitTheLargestLevel) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    const uint32_t colours[4] = {0xff0000u, 0x0000ffu, 0x00ff00u, 0xffff00u};
    for (UINT level = 0; level < 4; ++level) {
        fill(
            t, [&](UINT, UINT) { return colours[level]; }, level);
    }
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    struct Case {
        DWORD lod, maxMip;
        UINT level;
    } cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 2}, {1, 2, 2}, {0, 9, 3}};
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        for (DWORD mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            dev->SetTextureStageState(0, D3DTSS_MIPFILTER, mip);
            for (const Case& c : cases) {
                t->SetLOD(c.lod);
                ASSERT_EQ(dev->SetTextureStageState(0, D3DTSS_MAXMIPLEVEL, c.maxMip), D3D_OK);
                clear();
                rect(0, 0, 16, 16, 0xffffffff); // magnified: the largest level allowed
                EXPECT_EQ(pixel(5, 5), colours[c.level]) << "filter " << filter << " mip " << mip
                                                         << " lod " << c.lod << " max " << c.maxMip;
            }
        }
    }
    dev->SetTextureStageState(0, D3DTSS_MAXMIPLEVEL, 0);
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(TextureTest, UnlockOfLevelZeroRebuildsTheChain) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 3u);
    fill(t, [](UINT x, UINT y) { return (x + y) % 2 ? 0xffffffffu : 0u; });
    for (UINT level : {1u, 2u}) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0x80808080u) << level;
        ASSERT_EQ(t->UnlockRect(level), D3D_OK);
    }
    D3DSURFACE_DESC d;
    ASSERT_EQ(t->GetLevelDesc(1, &d), D3D_OK);
    EXPECT_EQ(d.Width, 2u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(t->GetLevelDesc(3, &d), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 16);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    t->Release();
}

// A texture changed after a draw that samples it, before that draw was rendered: the draw
// keeps the texels it was issued with.
TEST_F(TextureTest, LockWhileWorkIsPendingKeepsIssuedTexels) {
    IDirect3DTexture8* t = solidTexture(8, 8, 0xffff0000);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    clear();
    for (int frame = 0; frame < 3; ++frame) {
        rect(0, 0, 8, 16, 0xffffffff);
        fill(t, [](UINT, UINT) { return 0xff0000ffu; });
        rect(8, 0, 16, 16, 0xffffffff);
        EXPECT_EQ(pixel(3, 3), 0xff0000u) << frame;
        EXPECT_EQ(pixel(12, 3), 0x0000ffu) << frame;
        fill(t, [](UINT, UINT) { return 0xffff0000u; });
    }
    t->Release();
}

// A texture let go of after a draw that samples it, before that draw was rendered: its texels
// stay until the draw is done. A use after free shows under the sanitizers, which see the plain
// build's texel loads (not the wider builds' gathers).
TEST_F(TextureTest, ReleaseWhileWorkIsPendingKeepsTheTexelsUntilItIsDone) {
    SetSpanInstructions(SpanInstructions::Base);
    IDirect3DTexture8* t = solidTexture(8, 8, 0xff00ff00);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    clear();
    rect(0, 0, 16, 16, 0xffffffff);
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(pixel(3, 3), 0x00ff00u);
    SetSpanInstructions(SpanInstructions::Best);
}

TEST_F(TextureTest, CreationRefusesBadArguments) {
    IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(dev->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(dev->CreateTexture(1u << 20, 1u << 20, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->CreateTexture(8, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 4u); // 8x2, 4x1, 2x1, 1x1
    RECT outside = {0, 0, 9, 2};
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    t->Release();
}

} // namespace
} // namespace kelvarn::test
