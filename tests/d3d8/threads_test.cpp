// The same inputs give the same pixels with any number of render threads and with the span
// routines of every instruction set.
#include "tests/d3d8/d3d8_test_util.h"

#include <cstdint>

namespace kelvarn::test {
namespace {

// Renders seeded pseudo-random scenes off screen and compares the pixels read back between runs
// that differ only in thread count or instruction set. The two render functions each create a
// device, draw, read the back buffer and release everything, so runs share no device state; the
// tests keep one result as reference and count differing pixels. The random state lives in the
// caller's seed, advanced by reference, so the geometry depends on the order of draws from it and
// not on threads. The last test covers changing the thread count of a live device and refusing
// absurd counts.
uint32_t next(uint32_t& s) {
    // The unsigned product wraps modulo 2^32, which is well defined. From seed 7 the state becomes
    // 7 * 214013 + 2531011 = 4029102, and its upper half gives 61.
    s = s * 214013u + 2531011u;
    return (s >> 16) & 0x7fff;
}

// Both ends are reachable: 0 gives 0 and 32767 gives exactly 1.
float unit(uint32_t& s) {
    return (float)next(s) / 32767.f;
}

// A busy frame: overlapping textured, fogged, blended, stencilled triangles of every size, with
// depth tested and not, some crossing the near plane, with a texture rewritten between draws.
// With lightmapped, stage 1 multiplies by its texture as the lightmapped world does.
std::vector<uint32_t> renderScene(UINT threads, bool lightmapped = false) {
    // An odd size on purpose of coverage: with 64 x 64 tiles, 301 = 4 * 64 + 45 and 207 = 3 * 64 +
    // 15, so the right and bottom tiles are partial.
    IDirect3DDevice8* dev = nullptr;
    EXPECT_EQ(CreateOffscreenDevice(301, 207, threads, &dev), D3D_OK);
    IDirect3DTexture8* tex[2] = {};
    for (int i = 0; i < 2; ++i) {
        dev->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[i]);
        D3DLOCKED_RECT lr;
        tex[i]->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Texture 0 ramps blue along x and texture 1 ramps green; red ramps along y in
                // both. Alpha alternates between 0 and 0x80 like a chessboard. Indexing by y * 64
                // + x relies on rows packed at 256 bytes.
                static_cast<uint32_t*>(lr.pBits)[y * 64 + x] =
                    (uint32_t)((x * 4) << (8 * i) | (y * 8) << 16 | ((x ^ y) & 1) * 0x80000000u);
            }
        }
        // Unlocking level 0 also rebuilds the smaller levels, which the linear mip filter on stage
        // 0 reads.
        tex[i]->UnlockRect(0);
    }
    for (int s = 0; s < 2; ++s) {
        dev->SetTexture(s, tex[s]);
        dev->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        dev->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    if (lightmapped) {
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Render states hold a DWORD, so the fog distances are passed as the bit patterns of floats.
    dev->SetRenderState(D3DRS_FOGSTART, bits(1.f));
    dev->SetRenderState(D3DRS_FOGEND, bits(8.f));
    dev->SetRenderState(D3DRS_FOGCOLOR, 0x00909090);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DMATRIX proj{};
    // The eye looks down -z: clip w = -z and clip z = -z - 0.1, so the near plane lies at z = -0.1
    // and depth approaches 1 far away. At z = -1 the depth is 0.9.
    proj._11 = proj._22 = 1.f;
    proj._33 = -1.f;
    proj._34 = -1.f;
    proj._43 = -0.1f;
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    // The background equals the fog colour; the caller's count of lit pixels compares against this
    // same 0x909090, so the two must change together.
    dev->Clear(0, nullptr, 7, 0x00909090, 1.f, 0);
    struct V {
        float x, y, z;
        DWORD c;
        float u0, v0, u1, v1;
    };
    // Fixed, so each call builds the same vertices.
    uint32_t seed = 7;
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    for (int batch = 0; batch < 60; ++batch) {
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, batch % 3 == 0);
        dev->SetRenderState(D3DRS_SRCBLEND, batch % 2 ? D3DBLEND_SRCALPHA : D3DBLEND_SRCCOLOR);
        dev->SetRenderState(D3DRS_DESTBLEND, batch % 2 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
        // Depth ALWAYS with writes, alone and inside the stencil marks the INCR batches leave:
        // the world is drawn that way in its BSP order and inside mirrors.
        bool inMark = batch % 10 == 7;
        bool always = inMark || batch % 6 == 1;
        dev->SetRenderState(D3DRS_ZFUNC, always ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL);
        // Blended effects test the depth without writing it.
        dev->SetRenderState(D3DRS_ZWRITEENABLE, batch % 9 != 3);
        // Batches 0, 5, 10 and so on raise the stencil where they pass; batches 7, 17, 27 and so
        // on then draw only where it is exactly 1, so pixels raised twice are left out.
        dev->SetRenderState(D3DRS_STENCILENABLE, batch % 5 == 0 || inMark);
        dev->SetRenderState(D3DRS_STENCILFUNC, inMark ? D3DCMP_EQUAL : D3DCMP_ALWAYS);
        dev->SetRenderState(D3DRS_STENCILREF, 1);
        dev->SetRenderState(D3DRS_STENCILPASS, inMark ? D3DSTENCILOP_KEEP : D3DSTENCILOP_INCR);
        dev->SetRenderState(D3DRS_FILLMODE, batch % 7 == 6 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
        std::vector<V> v;
        for (int t = 0; t < 40; ++t) {
            // Centres reach from z = -0.05 to -9.05 and each vertex moves up to 1.5 either way, so
            // some triangles straddle the near plane and some vertices fall behind the eye.
            float cx = unit(seed) * 8 - 4, cy = unit(seed) * 8 - 4, cz = -0.05f - unit(seed) * 9;
            float size = batch % 4 == 0 ? 6.f : 0.4f;
            for (int k = 0; k < 3; ++k) {
                // The two random values fill only the low 23 bits, so the vertex alpha stays 0x80.
                v.push_back(V{cx + (unit(seed) - 0.5f) * size, cy + (unit(seed) - 0.5f) * size,
                              cz + (unit(seed) - 0.5f) * 3,
                              0x80000000u | next(seed) << 8 | next(seed), unit(seed) * 4,
                              unit(seed) * 4, unit(seed), unit(seed)});
            }
        }
        // The vertices belong to this iteration's vector, so the draw must have taken what it
        // needs from them before it returns.
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 40, v.data(), sizeof(V));
        // Rewritten while draws that read it are pending, and again once they are done.
        if (batch == 30 || batch == 45) {
            if (batch == 45) {
                FinishDevice(dev);
            }
            D3DLOCKED_RECT lr;
            tex[0]->LockRect(0, &lr, nullptr, 0);
            // Batch 30 inverts the first texel of each row, batch 45 every third texel. The XOR
            // reads as well as writes, so the lock has to expose the current texels.
            for (int i = 0; i < 64 * 32; i += batch == 30 ? 64 : 3) {
                static_cast<uint32_t*>(lr.pBits)[i] ^= 0xffffffff;
            }
            tex[0]->UnlockRect(0);
        }
    }
    std::vector<uint32_t> px;
    EXPECT_EQ(ReadBackBuffer(dev, px, nullptr, nullptr), D3D_OK);
    for (auto* t : tex) {
        t->Release();
    }
    dev->Release();
    return px;
}

// The single-threaded picture is the reference for both others. A pixel counts once in differing
// even if both disagree with it.
TEST(ThreadsTest, SamePictureWithOneAndEightThreads) {
    std::vector<uint32_t> one = renderScene(1);
    std::vector<uint32_t> eight = renderScene(8);
    std::vector<uint32_t> three = renderScene(3);
    ASSERT_EQ(one.size(), eight.size());
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        differing += one[i] != eight[i] || one[i] != three[i];
        // Alpha is masked off so that only colour decides. Without this count, two empty frames
        // would also match.
        lit += (one[i] & 0xffffff) != 0x909090;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, one.size() / 4); // the scene really covers the frame
}

// One draw of thousands of small blended triangles, piled on each other: the workers start on
// the first pieces of it while the rest is binned, and blending shows any command run out of
// order or twice.
std::vector<uint32_t> renderLongDraw(UINT threads) {
    IDirect3DDevice8* dev = nullptr;
    EXPECT_EQ(CreateOffscreenDevice(160, 96, threads, &dev), D3D_OK);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // With no depth test, overlapping triangles all blend, so the result depends on their order.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.f, 0);
    struct V {
        float x, y, z, rhw;
        DWORD c;
    };
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    uint32_t seed = 11;
    std::vector<V> v;
    const UINT count = 6000;
    for (UINT t = 0; t < count; ++t) {
        float cx = unit(seed) * 160, cy = unit(seed) * 96;
        // Alpha stays 0x60, as the random bits end below it. That makes order visible: over black,
        // white then black leaves about 96 * 159 / 255 = 60, while black then white leaves 96.
        DWORD c = 0x60000000u | next(seed) << 9 | next(seed);
        for (int k = 0; k < 3; ++k) {
            // Corners lie up to 15 pixels from the centre, so triangles near the border reach
            // outside the frame.
            v.push_back(
                V{cx + (unit(seed) - 0.5f) * 30, cy + (unit(seed) - 0.5f) * 30, 0.5f, 1.f, c});
        }
    }
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, v.data(), sizeof(V)), D3D_OK);
    std::vector<uint32_t> px;
    EXPECT_EQ(ReadBackBuffer(dev, px, nullptr, nullptr), D3D_OK);
    dev->Release();
    return px;
}

TEST(ThreadsTest, SamePictureWhenALongDrawIsRenderedWhileItIsBinned) {
    std::vector<uint32_t> one = renderLongDraw(1);
    for (UINT threads : {2u, 8u}) {
        std::vector<uint32_t> many = renderLongDraw(threads);
        ASSERT_EQ(many.size(), one.size());
        size_t differing = 0;
        for (size_t i = 0; i < one.size(); ++i) {
            differing += one[i] != many[i];
        }
        EXPECT_EQ(differing, 0u) << threads << " threads";
    }
}

TEST(ThreadsTest, SamePictureWithEveryInstructionSet) {
    std::vector<uint32_t> expected[2];
    for (SpanInstructions set :
         {SpanInstructions::Base, SpanInstructions::Avx2, SpanInstructions::Avx512}) {
        // Set before the scene is rendered; the trace below reports the set the getter returns,
        // not the one requested.
        SetSpanInstructions(set);
        SCOPED_TRACE((int)GetSpanInstructions());
        for (bool lightmapped : {false, true}) {
            std::vector<uint32_t> px = renderScene(4, lightmapped);
            // The first set in the list, Base, fills both references, one per value of
            // lightmapped; later sets are compared with them.
            if (expected[lightmapped].empty()) {
                expected[lightmapped] = px;
                continue;
            }
            ASSERT_EQ(px.size(), expected[lightmapped].size());
            size_t differing = 0;
            for (size_t i = 0; i < px.size(); ++i) {
                differing += px[i] != expected[lightmapped][i];
            }
            EXPECT_EQ(differing, 0u) << "lightmapped " << lightmapped;
        }
    }
    // The choice is not tied to a device and outlasts the ones used here, so it is put back for
    // tests that run later in the process.
    SetSpanInstructions(SpanInstructions::Best);
}

TEST(ThreadsTest, ThreadCountCanChangeBetweenFrames) {
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(CreateOffscreenDevice(64, 64, 2, &dev), D3D_OK);
    EXPECT_EQ(GetDeviceThreadCount(dev), 2u);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00112233, 1.f, 0);
    // The clear has been issued but not read back yet; its colour must survive the change of
    // thread count.
    ASSERT_EQ(SetDeviceThreadCount(dev, 5), D3D_OK);
    EXPECT_EQ(GetDeviceThreadCount(dev), 5u);
    std::vector<uint32_t> px;
    ASSERT_EQ(ReadBackBuffer(dev, px, nullptr, nullptr), D3D_OK);
    // The last pixel of the frame, index 4095. It reads back with alpha 0xff although the clear
    // colour had alpha 0.
    EXPECT_EQ(px[64 * 63 + 63], 0xff112233u);
    DeviceCounters c;
    ASSERT_EQ(GetDeviceCounters(dev, &c), D3D_OK);
    EXPECT_EQ(c.tilesRendered, 1u); // one 64 x 64 tile
    // Absurd thread counts are refused, not tried.
    EXPECT_EQ(SetDeviceThreadCount(dev, kMaxRenderThreads + 1), D3DERR_INVALIDCALL);
    // A refused change leaves the previous count in force.
    EXPECT_EQ(GetDeviceThreadCount(dev), 5u);
    dev->Release();
    // Starts as a non-null dummy, so the null check below proves that the failing call wrote to
    // the pointer.
    IDirect3DDevice8* huge = reinterpret_cast<IDirect3DDevice8*>(1);
    EXPECT_EQ(CreateOffscreenDevice(64, 64, 100000, &huge), D3DERR_INVALIDCALL);
    EXPECT_EQ(huge, nullptr);
}

} // namespace
} // namespace kelvarn::test
