// A frame like the previous one allocates nothing: every per-frame record comes from arenas and
// vectors that keep their capacity.
#include "tests/d3d8/d3d8_test_util.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counts heap allocations by replacing the global operator new and delete for the whole program,
// then requires two repeated frames to add none. The test creates its resources and draws two
// warm-up frames first, so only what comes after them is measured. Array new is counted too, since
// its default form calls this one; direct malloc calls are not.
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, so a zero size is
    // raised to one byte.
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kelvarn::test {
namespace {

TEST(AllocationTest, SteadyFramesAllocateNothing) {
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(CreateOffscreenDevice(320, 200, 4, &dev), D3D_OK);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(300 * 32, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    for (int i = 0; i < 300; ++i) {
        Vertex1 v{(i % 7) * 0.3f - 1.f, (i % 11) * 0.2f - 1.f, 0.5f, 0, 0, -1, i * 0.1f, i * 0.05f};
        std::memcpy(data + i * 32, &v, 32);
    }
    vb->Unlock();
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTexture(0, tex);
    dev->SetStreamSource(0, vb, 32);
    dev->SetVertexShader(0x112);
    auto frame = [&] {
        dev->Clear(0, nullptr, 7, 0x00909090, 1.f, 0);
        dev->BeginScene();
        // The texture changes while the frame's draws still read it, as the clouds do.
        D3DLOCKED_RECT lr;
        for (int pass = 0; pass < 3; ++pass) {
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, pass == 1);
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 100);
            tex->LockRect(0, &lr, nullptr, 0);
            // Flips one texel per pass, so the contents really change between draws and the cost
            // of that falls inside the measured frames.
            static_cast<uint32_t*>(lr.pBits)[pass] ^= 0x00ffffff;
            tex->UnlockRect(0);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    };
    frame();
    frame();
    // The first two frames may still allocate while storage grows to its working size, so the
    // count is read only after them.
    long before = gAllocations.load();
    frame();
    frame();
    EXPECT_EQ(gAllocations.load() - before, 0);
    vb->Release();
    tex->Release();
    dev->Release();
}

} // namespace
} // namespace kelvarn::test
