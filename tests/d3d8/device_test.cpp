// The Direct3D object, adapters, device creation, lifetimes and refused calls.
#include "tests/d3d8/d3d8_test_util.h"

#include "platform/d3dx/dxtrace.h"

#include <cstring>

namespace kelvarn::test {
namespace {

// Checks the Direct3D object and the device through their public calls, mostly by return codes,
// reference counts and values read back. The Direct3DTest cases run against the two made-up
// adapters built here, which a ScopedAdapterOverride puts in place before Direct3DCreate8 is asked
// for the object. The BadInputTest cases start instead from the fresh 16x16 offscreen device that
// DeviceTest opens for each test, so render, stage and stream state begins at its defaults. The
// expected numbers of the enumeration test come straight from this table, so a change to a mode, a
// name or a capability here must be matched there.
std::vector<FakeAdapter> twoAdapters() {
    FakeAdapter a;
    a.description = "Primary Display";
    a.driver = "x11";
    a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
               {800, 600, 60, D3DFMT_X8R8G8B8},
               {800, 600, 60, D3DFMT_R5G6B5}};
    a.desktop = {800, 600, 60, D3DFMT_X8R8G8B8};
    a.caps = DefaultDeviceCaps(0);
    // Starting from a copy keeps the driver name "x11" on both adapters, which the enumeration
    // test reads back from adapter 1.
    FakeAdapter b = a;
    b.description = "Second Display";
    b.modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}};
    // Taken after the mode list is replaced; earlier it would pick up the copied 640x480 mode.
    b.desktop = b.modes[0];
    b.caps = DefaultDeviceCaps(1);
    // Has to follow the assignment of the default caps, which would otherwise bring the bit back.
    b.caps.Caps2 = 0; // cannot render windowed
    return {a, b};
}

TEST(Direct3DTest, CreateChecksTheVersion) {
    // Asked for before the adapter override exists, so the refusal rests on the version number
    // alone.
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
    ScopedAdapterOverride adapters(twoAdapters());
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Release returns the references left, so 0 shows that creation handed out exactly one.
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3DTest, EnumeratesTheAdaptersItIsGiven) {
    ScopedAdapterOverride adapters(twoAdapters());
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Second Display");
    EXPECT_STREQ(id.Driver, "x11");
    // Valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(0), 3u);
    // A count has no room for an error code, so an unknown adapter simply reports no modes.
    EXPECT_EQ(d3d->GetAdapterModeCount(5), 0u);
    D3DDISPLAYMODE m;
    // Modes 1 and 2 are both 800x600 at 60 Hz; the format is what shows that the last entry was
    // returned and not its neighbour.
    ASSERT_EQ(d3d->EnumAdapterModes(0, 2, &m), D3D_OK);
    EXPECT_EQ(m.Width, 800u);
    EXPECT_EQ(m.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(d3d->EnumAdapterModes(0, 3, &m), D3DERR_INVALIDCALL);
    // This is the desktop mode, which for adapter 1 is also its one listed mode, 1024x768 at 75
    // Hz.
    ASSERT_EQ(d3d->GetAdapterDisplayMode(1, &m), D3D_OK);
    EXPECT_EQ(m.Width, 1024u);
    EXPECT_EQ(m.RefreshRate, 75u);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_FALSE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                          D3DFMT_D24S8),
              D3D_OK);
    // The same call as above with a 16-bit depth format: of the two, only D24S8 is matched with
    // this target.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                          D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    // What is reported available can be made: no render-target or depth-stencil textures.
    struct Format {
        DWORD usage;
        D3DFORMAT format;
    } formats[] = {{0, D3DFMT_A8R8G8B8},
                   {0, D3DFMT_X8R8G8B8},
                   {D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8},
                   {D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8},
                   {D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8}};
    IDirect3DDevice8* dev = nullptr;
    ASSERT_EQ(CreateOffscreenDevice(16, 16, 1, &dev), D3D_OK);
    for (const Format& f : formats) {
        HRESULT check = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, f.usage,
                                               D3DRTYPE_TEXTURE, f.format);
        IDirect3DTexture8* t = nullptr;
        HRESULT made = dev->CreateTexture(16, 16, 1, f.usage, f.format, D3DPOOL_DEFAULT, &t);
        // Only agreement is demanded, not a particular answer: a format that becomes supported
        // passes as long as both the query and the creation change together.
        EXPECT_EQ(check == D3D_OK, made == D3D_OK) << f.usage << " " << f.format;
        // The pointer starts null for each format, so a refused creation leaves nothing to
        // release.
        if (t) {
            t->Release();
        }
    }
    dev->Release();
    d3d->Release();
}

// The depth test starts on only when the present parameters ask for a depth buffer, at
// creation and at a reset.
TEST(Direct3DTest, DepthTestStartsOnOnlyWithAnAutomaticDepthBuffer) {
    ScopedAdapterOverride adapters(twoAdapters());
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    // The two passes cover both directions: created with depth and reset without, then created
    // without and reset with.
    for (BOOL autoDepth : {TRUE, FALSE}) {
        D3DPRESENT_PARAMETERS pp = windowedParameters(16, 16, autoDepth);
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &pp, &dev),
                  D3D_OK);
        // 99 is no D3DZB value, so a call that succeeds without writing its result is noticed.
        DWORD z = 99;
        ASSERT_EQ(dev->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
        EXPECT_EQ(z, autoDepth ? (DWORD)D3DZB_TRUE : (DWORD)D3DZB_FALSE) << autoDepth;
        pp.EnableAutoDepthStencil = !autoDepth;
        ASSERT_EQ(dev->Reset(&pp), D3D_OK);
        ASSERT_EQ(dev->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
        // The expectation is the reverse of the one after creation because the flag was flipped
        // for the reset; a state carried over from before would fail here.
        EXPECT_EQ(z, autoDepth ? (DWORD)D3DZB_FALSE : (DWORD)D3DZB_TRUE) << "reset " << autoDepth;
        dev->Release();
    }
    d3d->Release();
}

TEST(Direct3DTest, CreateDeviceWithoutAWindowAndLifetimes) {
    ScopedAdapterOverride adapters(twoAdapters());
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = windowedParameters(32, 24, TRUE);
    IDirect3DDevice8* dev = nullptr;
    // There is no adapter 7, and the refused call must leave the caller's pointer null.
    EXPECT_EQ(d3d->CreateDevice(7, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev, nullptr);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &pp, &dev),
              D3D_OK);
    ASSERT_NE(dev, nullptr);
    // The device holds the Direct3D object.
    EXPECT_EQ(d3d->Release(), 1u);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Scenes do not nest. The refused call leaves the first scene open, which is why the EndScene
    // below still succeeds.
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00909090, 1.f, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> px;
    UINT w = 0, h = 0;
    ASSERT_EQ(ReadBackBuffer(dev, px, &w, &h), D3D_OK);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 24u);
    // The clear colour has alpha 0, yet the X8R8G8B8 back buffer reads back as opaque.
    EXPECT_EQ(px[0], 0xff909090u);

    // A texture bound to a stage lives on after the caller lets go, until it is unbound.
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    ASSERT_EQ(dev->SetTexture(0, t), D3D_OK);
    // The count falls from 2 to 1: the reference left is the one held by the stage.
    EXPECT_EQ(t->Release(), 1u);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(dev->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, t);
    // GetTexture adds a reference for its caller, taking the count to 2, and this gives it back.
    // Without that addition the result would be 0.
    EXPECT_EQ(bound->Release(), 1u);
    // Drops the last reference, so t and bound must not be used below.
    EXPECT_EQ(dev->SetTexture(0, nullptr), D3D_OK);

    // A resource outliving its device stays usable on its own.
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vb), D3D_OK);
    // The count reaches 0 while the vertex buffer still exists, so the buffer does not keep its
    // device alive through a counted reference.
    EXPECT_EQ(dev->Release(), 0u);
    BYTE* data = nullptr;
    // A size of 0 locks the whole buffer.
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    IDirect3DDevice8* owner = reinterpret_cast<IDirect3DDevice8*>(1);
    // With the device gone there is nothing to hand out, so the call has to fail instead of
    // returning a stale pointer.
    EXPECT_EQ(vb->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Release(), 0u);
}

using BadInputTest = DeviceTest;

TEST_F(BadInputTest, DrawsOutsideTheirBufferOrWithoutStreamAreRefused) {
    dev->SetVertexShader(0x112);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // no stream
    IDirect3DVertexBuffer8* vb = nullptr;
    // Room for exactly six 32-byte vertices, 192 bytes; the limits tried below follow from that.
    ASSERT_EQ(dev->CreateVertexBuffer(6 * 32, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(dev->SetStreamSource(0, vb, 32), D3D_OK);
    // Two triangles use 6 vertices and just fit; three would need 9.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 3), D3DERR_INVALIDCALL);
    // Starts inside the buffer but ends outside: vertices 4 to 6, where the last one is 5.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 1), D3DERR_INVALIDCALL);
    // In 32 bits the start plus 3 vertices wraps round to 2, which would look as if it fitted, so
    // the range check must not be fooled by overflow.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0xffffffffu, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0xffffffffu), D3DERR_INVALIDCALL);
    // A strip of n triangles takes n + 2 vertices: 4 need all six, 5 would need a seventh.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 4), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 5), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitive((D3DPRIMITIVETYPE)99, 0, 1), D3DERR_INVALIDCALL);
    // The format itself is accepted; the mismatch with the stride is found only when drawing,
    // since either can be set first.
    ASSERT_EQ(dev->SetVertexShader(0x212), D3D_OK); // 40-byte vertices in a 32-byte stride
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetVertexShader(0x12345678), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetStreamSource(1, vb, 32), D3DERR_INVALIDCALL);
    BYTE* data = nullptr;
    // Offset and size each lie within the 192 bytes, but together they reach 200.
    EXPECT_EQ(vb->Lock(100, 100, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 32), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer8* empty = nullptr;
    EXPECT_EQ(dev->CreateVertexBuffer(0, 0, 0x112, D3DPOOL_MANAGED, &empty), D3DERR_INVALIDCALL);
    EXPECT_EQ(empty, nullptr);
    // Unbound first, so that the stage of the stream no longer refers to the buffer when the test
    // lets go of it.
    dev->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

// ValidateDevice reports the stage set-ups the device does not do, colour or alpha, and
// stages past the last the rasterizer combines.
TEST_F(BadInputTest, ValidateDeviceReportsWhatTheStagesCannotDo) {
    // Each row changes a single state from the defaults, so the expected code can be put down to
    // that state alone.
    struct Case {
        DWORD stage, state, value;
        HRESULT expected;
    } cases[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE, D3D_OK},
        {0, D3DTSS_COLOROP, D3DTOP_ADDSIGNED, D3D_OK},
        {0, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3, D3DERR_UNSUPPORTEDCOLOROPERATION},
        {0, D3DTSS_ALPHAOP, D3DTOP_BLENDDIFFUSEALPHA, D3D_OK},
        {0, D3DTSS_ALPHAOP, D3DTOP_ADDSIGNED2X, D3DERR_UNSUPPORTEDALPHAOPERATION},
        {0, D3DTSS_ALPHAOP, D3DTOP_MULTIPLYADD, D3DERR_UNSUPPORTEDALPHAOPERATION},
        {3, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DERR_TOOMANYOPERATIONS},
    };
    for (const Case& c : cases) {
        // The old value is put back at the end of each round; otherwise one unsupported operation
        // would spoil the verdict on the rows after it.
        DWORD old = 0;
        ASSERT_EQ(dev->GetTextureStageState(c.stage, (D3DTEXTURESTAGESTATETYPE)c.state, &old),
                  D3D_OK);
        ASSERT_EQ(dev->SetTextureStageState(c.stage, (D3DTEXTURESTAGESTATETYPE)c.state, c.value),
                  D3D_OK);
        DWORD passes = 0;
        EXPECT_EQ(dev->ValidateDevice(&passes), c.expected)
            << "stage " << c.stage << " state " << c.state << " value " << c.value;
        dev->SetTextureStageState(c.stage, (D3DTEXTURESTAGESTATETYPE)c.state, old);
    }
    // The pass count is optional, and success here also shows that the restored states validate
    // again.
    EXPECT_EQ(dev->ValidateDevice(nullptr), D3D_OK);
}

TEST_F(BadInputTest, StageAndStateIndicesAreChecked) {
    DWORD v;
    EXPECT_EQ(dev->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_MODULATE), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->GetTextureStageState(8, D3DTSS_COLOROP, &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)500, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    // A texture of another device is not taken: that device tracks what reads it.
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(CreateOffscreenDevice(16, 16, 1, &other), D3D_OK);
    IDirect3DTexture8* foreign = nullptr;
    ASSERT_EQ(other->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &foreign), D3D_OK);
    EXPECT_EQ(dev->SetTexture(0, foreign), D3DERR_INVALIDCALL);
    EXPECT_EQ(other->SetTexture(0, foreign), D3D_OK);
    EXPECT_EQ(other->SetTexture(0, nullptr), D3D_OK);
    foreign->Release();
    other->Release();
    EXPECT_EQ(dev->SetRenderState((D3DRENDERSTATETYPE)100000, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTransform((D3DTRANSFORMSTATETYPE)1, nullptr), D3DERR_INVALIDCALL);
    // Values set are the values read back, the ones the font and the sprite save and restore.
    ASSERT_EQ(dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(dev->GetRenderState(D3DRS_SRCBLEND, &v), D3D_OK);
    EXPECT_EQ(v, (DWORD)D3DBLEND_SRCALPHA);
    D3DMATRIX m = identityMatrix(), out;
    m._41 = 3.f;
    ASSERT_EQ(dev->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    ASSERT_EQ(dev->GetTransform(D3DTS_WORLD, &out), D3D_OK);
    EXPECT_EQ(std::memcmp(&m, &out, sizeof m), 0);
    // MultiplyTransform applies the matrix given first: a scale by 2, then the translation by 3
    // (the other order would move by 6).
    D3DMATRIX scale = identityMatrix();
    scale._11 = scale._22 = scale._33 = 2.f;
    ASSERT_EQ(dev->MultiplyTransform(D3DTS_WORLD, &scale), D3D_OK);
    ASSERT_EQ(dev->GetTransform(D3DTS_WORLD, &out), D3D_OK);
    EXPECT_EQ(out._11, 2.f);
    EXPECT_EQ(out._41, 3.f);
}

} // namespace
} // namespace kelvarn::test
