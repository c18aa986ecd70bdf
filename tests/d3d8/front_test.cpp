// The device front on the null backend: which state changes re-derive and which do not, what
// the front refuses, and the lock rules of its resources, without rasterising anything.
#include "platform/d3d8/null/null_backend.h"

#include "d3d8_test_util.h"

#include <array>
#include <functional>
#include <memory>

namespace kelvarn::test {
namespace {

using d3d8::DerivedParts;
using null::NullBackend;

class FrontTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A new device with an empty log.
    void fresh() {
        if (dev) {
            dev->Release();
        }
        log = std::make_shared<NullBackend::Log>();
        dev = null::CreateNullDevice(64, 32, log);
        ASSERT_EQ(dev->SetVertexShader(kTLFvf), D3D_OK);
    }
    void TearDown() override {
        if (dev) {
            dev->Release();
        }
    }
    // One pretransformed triangle from user memory.
    HRESULT drawTriangle() {
        const TLVertex v[3] = {
            {0, 0, 0.5f, 1, 0xffffffff}, {8, 0, 0.5f, 1, 0xffffffff}, {0, 8, 0.5f, 1, 0xffffffff}};
        return dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex));
    }
    IDirect3DTexture8* texture(UINT size, UINT levels = 1) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(size, size, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
                  D3D_OK);
        return t;
    }

    std::shared_ptr<NullBackend::Log> log;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(FrontTest, DerivesOnceBeforeTheFirstDrawAndNotAgainWithoutAChange) {
    ASSERT_EQ(drawTriangle(), D3D_OK);
    ASSERT_EQ(log->derives.size(), 1u);
    EXPECT_EQ(log->derives[0].changed, (DerivedParts)d3d8::kPartsAll);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(drawTriangle(), D3D_OK);
    }
    // Clears and presents never derive.
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    EXPECT_EQ(log->derives.size(), 1u);
    ASSERT_EQ(log->draws.size(), 5u);
    EXPECT_EQ(log->draws.back().derive, 0u);
    EXPECT_EQ(log->presents, 1u);
}

// Each change, made after a first draw, and the parts the next draw re-derives (0: none).
struct Change {
    const char* what;
    std::function<void(IDirect3DDevice8*)> apply;
    DerivedParts parts;
};

TEST_F(FrontTest, AChangeReDerivesExactlyThePartsItFeeds) {
    D3DMATRIX moved = identityMatrix();
    moved._41 = 2.f;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Range = 10.f;
    const float plane[4] = {0.f, 0.f, 1.f, 0.f};
    const Change changes[] = {
        {"ZFUNC to the value it holds",
         [](auto d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL); }, 0},
        {"ZFUNC", [](auto d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS); },
         d3d8::kPartDepthStencil},
        {"SRCBLEND", [](auto d) { d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA); },
         d3d8::kPartAlphaBlend},
        {"FOGEND", [](auto d) { d->SetRenderState(D3DRS_FOGEND, bits(5.f)); }, d3d8::kPartFog},
        {"SPECULARENABLE feeds lighting and the pixels",
         [](auto d) { d->SetRenderState(D3DRS_SPECULARENABLE, TRUE); },
         d3d8::kPartLighting | d3d8::kPartAlphaBlend},
        {"CULLMODE", [](auto d) { d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); },
         d3d8::kPartPrimitive},
        {"a state no device reads", [](auto d) { d->SetRenderState(D3DRS_DITHERENABLE, TRUE); }, 0},
        {"a stage state", [](auto d) { d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD); },
         d3d8::kPartStages},
        {"a stage state to its value",
         [](auto d) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE); }, 0},
        {"the world matrix", [&](auto d) { d->SetTransform(D3DTS_WORLD, &moved); },
         d3d8::kPartTransforms},
        {"the world matrix to its value",
         [](auto d) {
             D3DMATRIX m = identityMatrix();
             d->SetTransform(D3DTS_WORLD, &m);
         },
         0},
        {"a texture matrix", [&](auto d) { d->SetTransform(D3DTS_TEXTURE0, &moved); }, 0},
        {"a light that is off", [&](auto d) { d->SetLight(3, &light); }, 0},
        {"turning a light on", [&](auto d) { d->LightEnable(3, TRUE); }, d3d8::kPartLighting},
        {"turning an off light off", [&](auto d) { d->LightEnable(2, FALSE); }, 0},
        {"a clip plane that is off", [&](auto d) { d->SetClipPlane(0, plane); }, 0},
        {"the viewport",
         [](auto d) {
             D3DVIEWPORT8 vp{0, 0, 32, 32, 0.f, 1.f};
             d->SetViewport(&vp);
         },
         d3d8::kPartClipping},
        {"the vertex format", [](auto d) { d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE); },
         d3d8::kPartVertexFormat},
        {"the vertex format to its value", [](auto d) { d->SetVertexShader(kTLFvf); }, 0},
        {"unbinding no texture", [](auto d) { d->SetTexture(0, nullptr); }, 0},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        fresh();
        ASSERT_EQ(drawTriangle(), D3D_OK);
        c.apply(dev);
        ASSERT_EQ(drawTriangle(), D3D_OK);
        if (c.parts == 0) {
            EXPECT_EQ(log->derives.size(), 1u);
        } else {
            ASSERT_EQ(log->derives.size(), 2u);
            EXPECT_EQ(log->derives[1].changed, c.parts);
        }
    }
}

TEST_F(FrontTest, ABoundTextureReDerivesWhenItsTexelsOrFirstLevelChange) {
    IDirect3DTexture8* bound = texture(8, 0);
    IDirect3DTexture8* loose = texture(8, 0);
    ASSERT_EQ(dev->SetTexture(0, bound), D3D_OK);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    D3DLOCKED_RECT lr;
    // Reading, or writing a texture no stage holds, changes nothing derived.
    ASSERT_EQ(bound->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(bound->UnlockRect(0), D3D_OK);
    ASSERT_EQ(loose->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(loose->UnlockRect(0), D3D_OK);
    loose->SetLOD(1);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    EXPECT_EQ(log->derives.size(), 1u);
    // Writing the bound one does; so does its first level.
    ASSERT_EQ(bound->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(bound->UnlockRect(0), D3D_OK);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    bound->SetLOD(2);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    ASSERT_EQ(log->derives.size(), 3u);
    EXPECT_EQ(log->derives[1].changed, (DerivedParts)d3d8::kPartStages);
    EXPECT_EQ(log->derives[2].changed, (DerivedParts)d3d8::kPartStages);
    EXPECT_EQ(dev->SetTexture(0, nullptr), D3D_OK);
    bound->Release();
    loose->Release();
}

TEST_F(FrontTest, ResetReDerivesEverythingFromTheDefaults) {
    ASSERT_EQ(dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS), D3D_OK);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    D3DPRESENT_PARAMETERS pp = windowedParameters(16, 8);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    ASSERT_EQ(drawTriangle(), D3D_OK);
    ASSERT_EQ(log->derives.size(), 2u);
    EXPECT_EQ(log->derives[1].changed, (DerivedParts)d3d8::kPartsAll);
    EXPECT_EQ(log->derives[1].state.rs(D3DRS_ZFUNC), (DWORD)D3DCMP_LESSEQUAL);
    EXPECT_EQ(log->derives[1].state.width, 16u);
}

TEST_F(FrontTest, RefusedCallsReachNoBackend) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(3 * sizeof(TLVertex), 0, kTLFvf, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(dev->SetStreamSource(0, vb, sizeof(TLVertex)), D3D_OK);
    const D3DRECT rect{0, 0, 4, 4};
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    } cases[] = {
        {"a point list", [&] { return dev->DrawPrimitive(D3DPT_POINTLIST, 0, 1); }},
        {"more vertices than the buffer holds",
         [&] { return dev->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1); }},
        {"a stream with no stride", [&] { return dev->SetStreamSource(0, vb, 0); }},
        {"a render state past the table",
         [&] { return dev->SetRenderState((D3DRENDERSTATETYPE)D3DRS_MAX_VALUE, 1); }},
        {"stage state 0",
         [&] { return dev->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)0, 1); }},
        {"a stage past the last", [&] { return dev->SetTextureStageState(8, D3DTSS_COLOROP, 1); }},
        {"a clear flag the device lacks", [&] { return dev->Clear(0, nullptr, 8, 0, 1.f, 0); }},
        {"a clear with a count and no rectangles",
         [&] { return dev->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0); }},
        {"a light of no type",
         [&] {
             D3DLIGHT8 l{};
             return dev->SetLight(0, &l);
         }},
        {"a clip plane past the last",
         [&] {
             const float p[4] = {};
             return dev->SetClipPlane(6, p);
         }},
        {"a viewport outside the buffer",
         [&] {
             D3DVIEWPORT8 vp{60, 0, 8, 8, 0.f, 1.f};
             return dev->SetViewport(&vp);
         }},
        {"a stride below the format's size",
         [&] {
             const TLVertex v[3] = {};
             return dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), D3DERR_INVALIDCALL);
    }
    EXPECT_TRUE(log->draws.empty());
    EXPECT_TRUE(log->clears.empty());
    EXPECT_TRUE(log->derives.empty());
    // What does pass: a clear cut to the viewport, and a draw naming its buffer and version.
    D3DVIEWPORT8 vp{2, 2, 30, 20, 0.f, 1.f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev->Clear(1, &rect, D3DCLEAR_STENCIL, 0, 1.f, 7), D3D_OK);
    ASSERT_EQ(log->clears.size(), 1u);
    ASSERT_EQ(log->clears[0].rects.size(), 1u);
    const d3d8::ClearRect& r = log->clears[0].rects[0];
    EXPECT_EQ((std::array<int, 4>{r.x0, r.y0, r.x1, r.y1}), (std::array<int, 4>{2, 2, 4, 4}));
    EXPECT_TRUE(log->clears[0].stencil && !log->clears[0].color && !log->clears[0].depth);
    EXPECT_EQ(log->clears[0].stencilValue, 7);
    ASSERT_EQ(dev->SetStreamSource(0, vb, sizeof(TLVertex)), D3D_OK);
    BYTE* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(log->draws.size(), 1u);
    EXPECT_EQ(log->draws[0].buffer, static_cast<const void*>(vb));
    // Versions are counted across the process, whatever other tests unlocked before.
    EXPECT_NE(log->draws[0].bufferVersion, 0u);
    EXPECT_EQ(dev->SetStreamSource(0, nullptr, 0), D3D_OK);
    vb->Release();
}

TEST_F(FrontTest, TextureLocksFollowTheRules) {
    IDirect3DTexture8* t = texture(4, 0);
    D3DLOCKED_RECT lr;
    const RECT outside{0, 0, 5, 1}, empty{1, 1, 1, 2}, inside{1, 2, 3, 4};
    EXPECT_EQ(t->LockRect(3, &lr, nullptr, 0), D3DERR_INVALIDCALL); // 4, 2, 1: three levels
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(0, &lr, &empty, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL); // not locked
    ASSERT_EQ(t->LockRect(0, &lr, &inside, 0), D3D_OK);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // locked twice
    EXPECT_EQ(lr.Pitch, 16);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);

    // A written level 0 rebuilds the levels below it, by the rounded mean of each 2 x 2; a
    // read-only lock rebuilds nothing.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (int x = 0; x < 4; ++x) {
            row[x] = (x + y) % 2 ? 0xff000000u : 0xff0000ffu; // blue 255 and 0 in a checker
        }
    }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    ASSERT_EQ(t->LockRect(1, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0xff000080u); // (255 + 255 + 2) / 4
    ASSERT_EQ(t->UnlockRect(1), D3D_OK);
    ASSERT_EQ(t->LockRect(2, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0xff000080u);
    static_cast<uint32_t*>(lr.pBits)[0] = 1;
    ASSERT_EQ(t->UnlockRect(2), D3D_OK);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    ASSERT_EQ(t->LockRect(2, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 1u);
    ASSERT_EQ(t->UnlockRect(2), D3D_OK);

    // The storage goes with the last reference, and a texture outliving its device keeps it.
    EXPECT_EQ(log->texturesAlive, 1u);
    EXPECT_EQ(dev->Release(), 0u);
    dev = nullptr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(log->texturesAlive, 0u);
}

TEST_F(FrontTest, VertexBufferLocksStayInsideTheBuffer) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    EXPECT_EQ(vb->Lock(65, 0, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(32, 33, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(32, 32, &p, 0), D3D_OK);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    vb->Release();
}

} // namespace
} // namespace kelvarn::test
