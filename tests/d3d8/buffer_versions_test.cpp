// A vertex buffer's version, which a backend keys its own copy of the bytes on together with
// the buffer's address, never repeats across buffers: a buffer made at the address of a released
// one, and written as often, must not pass for it.
#include "platform/d3d8/resources.h"
#include "tests/d3d8/d3d8_test_util.h"

#include <set>

namespace kelvarn::test {
namespace {

using BufferVersions = DeviceTest;

TEST_F(BufferVersions, NoTwoBuffersShareAVersion) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 4; ++i) {
        IDirect3DVertexBuffer8* vb = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(96, 0, kTLFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
        for (int write = 0; write < 2; ++write) {
            BYTE* p = nullptr;
            ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
            ASSERT_EQ(vb->Unlock(), D3D_OK);
            uint64_t version = static_cast<d3d8::VertexBufferImpl*>(vb)->version();
            EXPECT_TRUE(seen.insert(version).second) << "buffer " << i << " write " << write;
        }
        vb->Release();
    }
}

} // namespace
} // namespace kelvarn::test
