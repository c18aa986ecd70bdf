// The program's start-up, main loop and teardown.
#include "GFX/Engine.h"
#include "platform/fsound/fsound.h"
#include "platform/win32/win32.h"
#include "shell/DemoClock.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "sound/SoundSystem.h"

namespace {

constexpr DWORD kSplashMilliseconds = 2000;
constexpr uint32_t kScrollerStartTick = 200;

// The display the demo runs on while no launcher asks: a 640 x 480 window on the first adapter,
// with the presentation the display page gives a window on a 32-bit desktop.
int ChooseDefaultDisplay() {
    engine.adapterOrdinal = 0;
    engine.fullscreen = 0;
    engine.displayWidth = 640;
    engine.displayHeight = 480;
    engine.displayFormat = D3DFMT_X8R8G8B8;
    engine.displayBitsPerPixel = 32;
    engine.behaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    D3DPRESENT_PARAMETERS& pp = engine.presentParameters;
    pp.BackBufferWidth = engine.displayWidth;
    pp.BackBufferHeight = engine.displayHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = nullptr; // the main window, as the focus window
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = 0;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return 1;
}

void UpdateTickStep(void*) {
    engine.updateTick();
}

void FrameStep(void*) {
    engine.sfxCpuUsage = FSOUND_GetCPUUsage();
    engine.beginFrame();
    engine.renderScene();
    engine.finishScene();
    if (engine.tickCount >= kScrollerStartTick) {
        engine.drawScroller(static_cast<int>(engine.tickCount - kScrollerStartTick));
    }
    engine.endFrame();
}

// One frame with the splash picture, composed but not presented; the main loop's first frame
// clears it.
void ComposeSplash(uint32_t entry) {
    engine.beginFrame();
    engine.spriteBegin();
    engine.drawSprite(0.0f, 0.0f, 1.0f, 1.0f, engine.textures[entry], 0.0f);
    engine.spriteEnd();
    engine.finishScene();
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!ChooseDefaultDisplay()) {
        return 0; // nothing has been created
    }
    HWND window = CreateMainWindow(instance, static_cast<int>(engine.displayWidth),
                                   static_cast<int>(engine.displayHeight));
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    engine.initDevice(window);
    soundSystem.init();
    engine.loadScene("TEST2.BSP");
    engine.loadScrollerText("Text1.txt");
    soundSystem.openStream("track1.mp3");
    soundSystem.play();

    uint32_t splash = engine.textureCount;
    engine.addTexture("Eiche.bmp");
    if (splash < engine.textureCount) {
        ComposeSplash(splash);
    }
    Sleep(kSplashMilliseconds);

    DemoClock(ClockCommand::Start); // application time 0 is the end of the splash
    RunMainLoop(engine.tickCount, MainLoopSteps{UpdateTickStep, FrameStep, nullptr});

    DemoClock(ClockCommand::Stop);
    soundSystem.stop();
    soundSystem.closeStream();
    soundSystem.close();
    engine.shutdown();
    return 0;
}
