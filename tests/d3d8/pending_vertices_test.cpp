// The software device sets draws up after the call that issued them, on whichever thread takes
// them: a draw is drawn with the vertices it was issued with, though the caller's memory or the
// vertex buffer they came from changes before the frame is rendered.
#include "tests/d3d8/d3d8_test_util.h"

namespace kelvarn::test {
namespace {

class PendingVerticesTest : public DeviceTest, public ::testing::WithParamInterface<UINT> {
protected:
    void SetUp() override { open(128, 64, GetParam()); }

    // A rectangle's two triangles as pretransformed vertices.
    static void quad(TLVertex (&v)[6], float x0, float x1, DWORD color) {
        const float y0 = 8, y1 = 56;
        TLVertex q[6] = {{x0, y0, .5f, 1, color}, {x1, y0, .5f, 1, color}, {x0, y1, .5f, 1, color},
                         {x1, y0, .5f, 1, color}, {x1, y1, .5f, 1, color}, {x0, y1, .5f, 1, color}};
        std::copy(q, q + 6, v);
    }
};

TEST_P(PendingVerticesTest, TheCallersMemoryIsItsOwnOnceTheCallReturns) {
    clear();
    ASSERT_EQ(dev->SetVertexShader(kTLFvf), D3D_OK);
    TLVertex v[6];
    quad(v, 8, 40, 0xffff0000);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TLVertex)), D3D_OK);
    quad(v, 72, 120, 0xff00ff00); // the same memory, the next draw
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TLVertex)), D3D_OK);
    quad(v, 0, 128, 0xffffffff); // written after the last draw, drawn by none
    EXPECT_EQ(pixel(20, 30), 0xff0000u);
    EXPECT_EQ(pixel(100, 30), 0x00ff00u);
    EXPECT_EQ(pixel(60, 30), 0u);
}

TEST_P(PendingVerticesTest, AVertexBufferRewrittenAfterADrawLeavesThatDrawAsItWas) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof(TLVertex) * 6, D3DUSAGE_WRITEONLY, kTLFvf,
                                      D3DPOOL_MANAGED, &vb),
              D3D_OK);
    auto write = [&](float x0, float x1, DWORD color) {
        TLVertex v[6];
        quad(v, x0, x1, color);
        BYTE* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, v, sizeof v);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    clear();
    ASSERT_EQ(dev->SetVertexShader(kTLFvf), D3D_OK);
    ASSERT_EQ(dev->SetStreamSource(0, vb, sizeof(TLVertex)), D3D_OK);
    write(8, 40, 0xffff0000);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    write(72, 120, 0xff0000ff);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // The buffer goes while its last draw waits: the draw still has its vertices.
    ASSERT_EQ(dev->SetStreamSource(0, nullptr, 0), D3D_OK);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(pixel(20, 30), 0xff0000u);
    EXPECT_EQ(pixel(100, 30), 0x0000ffu);
    EXPECT_EQ(pixel(60, 30), 0u);
}

// One thread leaves every draw to the flush; four hand them to render threads as they come.
INSTANTIATE_TEST_SUITE_P(Threads, PendingVerticesTest, ::testing::Values(1u, 4u));

} // namespace
} // namespace kelvarn::test
