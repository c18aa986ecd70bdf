// Device start-up, the splash picture, the frame end and the teardown on the real offscreen
// device.
#include "tests/render/RenderTestSupport.h"
#include "tests/support/TracedSource.h"
#include "tools/render/OffscreenEngine.h"

#include "GFX/GFX_Render.h"
#include "platform/d3dx/d3dx8.h"
#include "shell/DemoClock.h"

#include <bit>
#include <cmath>

namespace kelvarn::rendertest {
namespace {

// These tests start the engine on offscreen adapters, or on none, then read the shared resources
// and device states back and check what shutdown leaves. Started pairs initDevice with shutdown
// around one adapter list. An empty list makes device creation fail, which lets the projection and
// the failure path be tested without a device. The splash is checked by its pixels, and the frame
// end runs on a record-only device whose present is made to fail.
D3DSURFACE_DESC Level0(IDirect3DTexture8* texture) {
    D3DSURFACE_DESC desc{};
    // A null texture gives a zeroed description, so the caller's size check fails with a readable
    // 0 instead of a crash.
    if (texture) {
        texture->GetLevelDesc(0, &desc);
    }
    return desc;
}

struct Started {
    Started(UINT width, UINT height, const std::vector<FakeAdapter>& adapters) : adapter(adapters) {
        // The mode has to be set before initDevice, which takes the screen size from it.
        render::ApplyWindowedMode(*e, width, height);
        e->initDevice(nullptr);
    }
    // A test may have called shutdown already, so shutdown has to bear a second call.
    ~Started() { e->shutdown(); }
    // Declared before the engine, so the adapter override is in place first and is lifted only
    // after the engine is gone.
    ScopedAdapterOverride adapter;
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
};

TEST(Startup, InitDeviceMakesTheSharedResourcesAndStates) {
    ScratchFolder folder;
    folder.writeRoom();
    ScopedTraceCapture traces;
    // Started comes last because its constructor runs initDevice: by then the data folder must be
    // the working directory and the trace capture must be listening.
    Started s(320, 240, render::OffscreenAdapter(320, 240));
    Engine& e = *s.e;
    ASSERT_NE(e.direct3d, nullptr);
    ASSERT_NE(e.device, nullptr);
    EXPECT_TRUE(traces.records().empty());

    // The glow pictures were moved out of the library, which starts the scene empty.
    EXPECT_EQ(e.textures, nullptr);
    EXPECT_EQ(e.textureCount, 0u);
    EXPECT_EQ(e.emitterCount, 0u);
    EXPECT_EQ(Level0(e.lightTexture.texture).Width, 64u);
    EXPECT_EQ(Level0(e.particleTexture.texture).Width, 32u);
    // The ratios are picture size over screen size: 64 / 320 = 0.2 across and 32 / 240, about
    // 0.133, down.
    EXPECT_FLOAT_EQ(e.lightTexture.widthRatio, 64.0f / 320.0f);
    EXPECT_FLOAT_EQ(e.particleTexture.heightRatio, 32.0f / 240.0f);
    EXPECT_NE(e.lightQuad, nullptr);
    EXPECT_NE(e.particleQuad, nullptr);
    ASSERT_NE(e.sceneRoot, nullptr);
    EXPECT_EQ(e.sceneRoot->type, static_cast<uint32_t>(kNodeGroup));
    EXPECT_NE(e.bspRoot, nullptr);

    ASSERT_NE(e.smallFont, nullptr);
    ASSERT_NE(e.scrollerFont, nullptr);
    EXPECT_NE(e.sprite, nullptr);
    LOGFONT small{}, scroller{};
    e.smallFont->GetLogFont(&small);
    e.scrollerFont->GetLogFont(&scroller);
    EXPECT_STREQ(small.lfFaceName, "Arial");
    // A negative height asks for the character height rather than the height of the whole cell.
    EXPECT_EQ(small.lfHeight, -10);
    EXPECT_STREQ(scroller.lfFaceName, "Times New Roman");
    EXPECT_EQ(scroller.lfHeight, -20);
    EXPECT_EQ(scroller.lfWeight, 400);
    EXPECT_EQ(scroller.lfQuality, ANTIALIASED_QUALITY);

    D3DVIEWPORT8 viewport{};
    e.device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 320u);
    EXPECT_EQ(viewport.Height, 240u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    D3DMATRIX projection{};
    e.device->GetTransform(D3DTS_PROJECTION, &projection);
    EXPECT_EQ(std::memcmp(&projection, &e.projectionMatrix, sizeof projection), 0);

    struct StateCase {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // The fog distances are floats passed as their raw bits in a DWORD, so 1000.0f is stored as
    // 0x447A0000 and not as the number 1000.
    const StateCase states[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_FOGENABLE, TRUE},
        {D3DRS_FOGCOLOR, 0x00909090},
        {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
        {D3DRS_RANGEFOGENABLE, TRUE},
        {D3DRS_FOGSTART, std::bit_cast<DWORD>(1000.0f)},
        {D3DRS_FOGEND, std::bit_cast<DWORD>(3500.0f)},
        {D3DRS_DITHERENABLE, FALSE},
    };
    for (const StateCase& c : states) {
        // A filler that is no expected value, so a read that writes nothing cannot pass for FALSE
        // or 0.
        DWORD value = 0xDEADBEEF;
        e.device->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.value) << "render state " << c.state;
    }
    struct StageCase {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    const StageCase stages[] = {
        {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},  {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
        {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},  {1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
        {1, D3DTSS_MINFILTER, D3DTEXF_LINEAR},  {0, D3DTSS_TEXCOORDINDEX, 0},
        {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    };
    for (const StageCase& c : stages) {
        DWORD value = 0xDEADBEEF;
        e.device->GetTextureStageState(c.stage, c.type, &value);
        EXPECT_EQ(value, c.value) << "stage " << c.stage << " state " << c.type;
    }

    // Four full-chain 256 x 256 textures; the three noise textures are filled, differently.
    IDirect3DTexture8* procedural[4] = {e.noiseTextures[0], e.noiseTextures[1], e.noiseTextures[2],
                                        e.cloudTexture};
    for (IDirect3DTexture8* t : procedural) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Level0(t).Width, 256u);
        EXPECT_EQ(Level0(t).Format, D3DFMT_A8R8G8B8);
        // A full chain halves 256 down to 1: 256, 128, 64, 32, 16, 8, 4, 2, 1, which is nine
        // levels.
        EXPECT_EQ(t->GetLevelCount(), 9u);
    }
    auto firstRow = [](IDirect3DTexture8* t) {
        // The row starts as zeros and stays so if the lock fails, which the check of n0 against an
        // all-zero row then catches. A single row needs no pitch.
        std::vector<uint32_t> row(256);
        D3DLOCKED_RECT r{};
        if (SUCCEEDED(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY))) {
            std::memcpy(row.data(), r.pBits, 256 * 4);
            t->UnlockRect(0);
        }
        return row;
    };
    const auto n0 = firstRow(e.noiseTextures[0]), n1 = firstRow(e.noiseTextures[1]);
    EXPECT_NE(n0, std::vector<uint32_t>(256, 0));
    EXPECT_NE(n0, n1);

    // The first texture the scene adds is entry 0.
    e.addTexture("Floor.bmp");
    ASSERT_EQ(e.textureCount, 1u);
    EXPECT_EQ(Level0(e.textures[0].texture).Width, 64u);

    // Called here and not left to ~Started, so the cleared pointers can be looked at while the
    // engine still exists.
    e.shutdown();
    EXPECT_EQ(e.device, nullptr);
    EXPECT_EQ(e.direct3d, nullptr);
    EXPECT_EQ(e.sprite, nullptr);
    EXPECT_EQ(e.smallFont, nullptr);
    EXPECT_EQ(e.scrollerFont, nullptr);
    EXPECT_EQ(e.lightTexture.texture, nullptr);
    EXPECT_EQ(e.particleTexture.texture, nullptr);
    EXPECT_EQ(e.lightQuad, nullptr);
    EXPECT_EQ(e.particleQuad, nullptr);
    EXPECT_EQ(e.cloudTexture, nullptr);
    EXPECT_EQ(e.noiseTextures[2], nullptr);
    EXPECT_EQ(e.sceneRoot, nullptr);
    EXPECT_EQ(e.bspRoot, nullptr);
    EXPECT_EQ(e.textures, nullptr);
}

TEST(Startup, ProjectionAspectFollowsTheMode) {
    struct Case {
        UINT width, height;
        float aspect;
    };
    // Two modes share 4:3, and 1280 x 1024 is 5:4 (1.25), so an aspect fixed at 4:3 would fail the
    // last case.
    for (const Case c : {Case{1024, 768, 4.0f / 3.0f}, Case{800, 600, 4.0f / 3.0f},
                         Case{1280, 1024, 5.0f / 4.0f}}) {
        ScopedAdapterOverride none(std::vector<FakeAdapter>{}); // no device: the sizes suffice
        ScopedTraceCapture traces;
        auto e = std::make_unique<Engine>();
        render::ApplyWindowedMode(*e, c.width, c.height);
        e->initDevice(nullptr);
        D3DXMATRIX expected;
        D3DXMatrixPerspectiveFovRH(&expected, 0.7853982f, c.aspect, 50.0f, 8000.0f);
        // The comparison is bit for bit, so the engine must reach the same floats, not merely
        // close ones.
        EXPECT_EQ(std::memcmp(&expected, &e->projectionMatrix, sizeof expected), 0)
            << c.width << " x " << c.height;
        e->shutdown();
    }
}

// Without a device the failure is reported once, from device creation, and the frame and the
// teardown still run, drawing and releasing nothing that does not exist.
TEST(Startup, FailedDeviceCreationIsReportedAndSurvived) {
    ScratchFolder folder;
    folder.writeRoom();
    ScopedTraceCapture traces;
    {
        // The empty adapter list is what makes device creation fail. The inner block ends the
        // engine's life while the capture is still listening, so the last count also covers the
        // teardown.
        Started s(320, 240, {});
        Engine& e = *s.e;
        EXPECT_NE(e.direct3d, nullptr);
        EXPECT_EQ(e.device, nullptr);
        ASSERT_EQ(traces.records().size(), 1u);
        EXPECT_EQ(traces.records()[0].file, "GFX/GFX_Init.cpp");
        EXPECT_EQ(traces.records()[0].hr, D3DERR_INVALIDCALL);
        EXPECT_TRUE(traces.records()[0].popMsgBox);
        // The scene roots are made even without a device, which gives the calls below a scene to
        // load into and walk through.
        EXPECT_NE(e.sceneRoot, nullptr);
        e.loadScene("TEST2.BSP");
        e.updateTick();
        e.beginFrame();
        e.renderScene();
        e.finishScene();
        e.endFrame();
    }
    // Still the one record from device creation: loading, the tick, the frame and shutdown added
    // none.
    EXPECT_EQ(traces.records().size(), 1u);
}

// The splash: Eiche.bmp (256 x 128, a green field with a lighter band and a pale frame) centred
// at full opacity on the 320 x 240 screen, so at half size from (96, 88) to (224, 152); the
// frame is presented once.
TEST(Startup, SplashIsCentredOpaqueAndPresented) {
    ScratchFolder folder;
    folder.writeRoom();
    auto e = std::make_unique<Engine>();
    render::OffscreenEngine run(*e, 320, 240, 1);
    ASSERT_TRUE(run.hasDevice());
    DeviceCounters counters;
    GetDeviceCounters(e->device, &counters);
    // No frame has been asked for yet, so the one counted is the splash shown during start-up.
    EXPECT_EQ(counters.frames, 1u);
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ReadBackBuffer(e->device, pixels, &w, &h);
    // Compares blue, green and red with a tolerance of 3 each and leaves alpha out. Pixels are
    // stored row by row: (160, 120) on a screen 320 wide is index 38560.
    auto near = [&](int x, int y, uint32_t rgb) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((p >> shift) & 255),
                      b = static_cast<int>((rgb >> shift) & 255);
            if (std::abs(a - b) > 3) {
                return false;
            }
        }
        return true;
    };
    // Colours are written as 0xRRGGBB; the grey is the background around the picture.
    const uint32_t grey = 0x909090, field = 0x1E5A28, band = 0x78B45A;
    EXPECT_TRUE(near(10, 10, grey));
    // This and the next three points lie two pixels outside the left, right, top and bottom edges.
    // Half size is 128 x 64, which puts the corner at ((320 - 128) / 2, (240 - 64) / 2) = (96,
    // 88).
    EXPECT_TRUE(near(94, 120, grey));
    EXPECT_TRUE(near(226, 120, grey));
    EXPECT_TRUE(near(160, 86, grey));
    EXPECT_TRUE(near(160, 154, grey));
    EXPECT_TRUE(near(110, 100, field));
    EXPECT_TRUE(near(210, 140, field));
    EXPECT_TRUE(near(160, 120, band));
}

// A failing present of the splash is reported under the frame module, at the present.
TEST(Startup, AFailingSplashPresentIsTracedAsAFrameOperation) {
    RecordedEngine r;
    r.device.presentResult = D3DERR_DEVICELOST;
    ScopedTraceCapture traces;
    EXPECT_EQ(ShowSplash(*r.e, TextureEntry{}), 1);
    ASSERT_EQ(traces.records().size(), 1u);
    EXPECT_EQ(traces.records()[0].file, "GFX/GFX_Render.cpp");
    EXPECT_EQ(traces.records()[0].hr, D3DERR_DEVICELOST);
    EXPECT_NE(kelvarn::test::TracedSource(traces.records()[0], 2).find("->Present("),
              std::string::npos);
}

// The frame end: the rate from the demo clock and the statistics text; a failing present is
// reported and the frame ends as usual.
TEST(Frame, EndFrameRateTextAndFailingPresent) {
    RecordedEngine r;
    Engine& e = *r.e;
    e.tickCount = 42;
    e.displayBitsPerPixel = 32;
    e.displayRefreshRate = 60;
    e.sfxCpuUsage = 12.5f;
    DemoClock(ClockCommand::Start);
    DemoClock(ClockCommand::Stop); // a stopped clock: no time elapses
    // Uses up the time between Start and Stop, so the interval measured by endFrame is zero and
    // the rate comes out as infinity.
    DemoClock(ClockCommand::ElapsedTime);
    r.device.presentResult = D3DERR_DEVICELOST;
    ScopedTraceCapture traces;
    // The return value is 1 although Present fails; the failure shows only in the trace.
    EXPECT_EQ(e.endFrame(), 1);
    EXPECT_TRUE(std::isinf(e.fps));
    // The frame number is padded to five digits, 42 giving 00042. It is a minimum width, so the
    // 1000000 used further down is printed whole.
    EXPECT_STREQ(FrameStatisticsText(),
                 "Frame: 00042, FPS: inf\n640x480x32 60Hz Windowed\n12.50% Sfx CPU Usage");
    ASSERT_EQ(traces.records().size(), 1u);
    EXPECT_EQ(traces.records()[0].file, "GFX/GFX_Render.cpp");
    EXPECT_EQ(traces.records()[0].hr, D3DERR_DEVICELOST);
    ASSERT_FALSE(r.device.calls.empty());
    // Present must be the last device call, with nothing drawn after it.
    EXPECT_EQ(r.device.calls.back().call, Call::Present);

    e.fullscreen = 1;
    // A refresh rate of 0 is printed as it stands, as "0Hz".
    e.displayRefreshRate = 0;
    e.tickCount = 1000000;
    e.endFrame();
    EXPECT_STREQ(FrameStatisticsText(),
                 "Frame: 1000000, FPS: inf\n640x480x32 0Hz Fullscreen\n12.50% Sfx CPU Usage");
    DemoClock(ClockCommand::Start);
    DemoClock(ClockCommand::Stop);
}

} // namespace
} // namespace kelvarn::rendertest
