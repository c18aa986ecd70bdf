#include "tools/render/OffscreenEngine.h"

#include "GFX/GFX_Render.h"
#include "shell/DemoClock.h"

#include <vector>

namespace kelvarn::render {

std::vector<FakeAdapter> OffscreenAdapter(UINT width, UINT height, DeviceKind device) {
    FakeAdapter adapter;
    adapter.device = device;
    adapter.description = "Offscreen";
    adapter.driver = "kelvarn-render";
    adapter.desktop = D3DDISPLAYMODE{width, height, 60, D3DFMT_X8R8G8B8};
    adapter.modes = {adapter.desktop};
    adapter.caps = DefaultDeviceCaps(0);
    return {adapter};
}

// The settings the display options page would apply for this mode in a window.
void ApplyWindowedMode(Engine& e, UINT width, UINT height) {
    e.adapterOrdinal = 0;
    e.displayWidth = width;
    e.displayHeight = height;
    e.displayBitsPerPixel = 32;
    e.displayRefreshRate = 60;
    e.fullscreen = 0;
    e.displayFormat = D3DFMT_X8R8G8B8;
    e.deviceCaps = DefaultDeviceCaps(0);
    e.behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    D3DPRESENT_PARAMETERS& p = e.presentParameters;
    p = D3DPRESENT_PARAMETERS{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = nullptr;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
}

OffscreenEngine::OffscreenEngine(Engine& engine, UINT width, UINT height, UINT threads,
                                 DeviceKind device)
    : engine_(engine) {
    // The scene and the splash picture decode while the device starts.
    Engine::prefetchScene("TEST2.BSP");
    Engine::prefetchTexture("Eiche.bmp");
    const std::vector<FakeAdapter> adapters = OffscreenAdapter(width, height, device);
    adapter_ = std::make_unique<ScopedAdapterOverride>(adapters);
    ApplyWindowedMode(engine_, width, height);
    engine_.initDevice(nullptr);
    if (engine_.device) {
        SetDeviceThreadCount(engine_.device, threads);
    }
    engine_.loadScene("TEST2.BSP");
    engine_.loadScrollerText("Text1.txt");
    const uint32_t splash = engine_.textureCount;
    engine_.addTexture("Eiche.bmp");
    if (splash < engine_.textureCount) {
        ShowSplash(engine_, engine_.textures[splash]);
    }
    DemoClock(ClockCommand::Start);
}

OffscreenEngine::~OffscreenEngine() {
    DemoClock(ClockCommand::Stop);
    engine_.shutdown();
}

void OffscreenEngine::advanceTick() {
    ++engine_.tickCount;
    engine_.updateTick();
}

void OffscreenEngine::renderFrame() {
    engine_.beginFrame();
    engine_.renderScene();
    engine_.finishScene();
    if (engine_.tickCount >= kScrollerStartTick) {
        // The scroller counts from its own start: tick 200 passes 0, tick 250 passes 50.
        engine_.drawScroller(static_cast<int>(engine_.tickCount - kScrollerStartTick));
    }
    engine_.endFrame();
}

} // namespace kelvarn::render
