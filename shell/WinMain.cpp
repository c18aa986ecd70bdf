// The program's start-up, main loop and teardown.
#include "GFX/Engine.h"
#include "GFX/GFX_Render.h"
#include "platform/fsound/fsound.h"
#include "platform/win32/win32.h"
#include "shell/DemoClock.h"
#include "shell/Launcher.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "sound/SoundSystem.h"

namespace {

constexpr DWORD kSplashMilliseconds = 2000;
// 200 ticks at 40 a second: the scroller starts 5 s into application time unless the keys have
// moved the count.
constexpr uint32_t kScrollerStartTick = 200;

void UpdateTickStep(void*) {
    engine.updateTick();
}

void FrameStep(void*) {
    engine.sfxCpuUsage = FSOUND_GetCPUUsage();
    engine.beginFrame();
    engine.renderScene();
    engine.finishScene();
    // The comparison also guards the unsigned subtraction: 200 gives 0, while 199 would wrap to a
    // huge value.
    if (engine.tickCount >= kScrollerStartTick) {
        engine.drawScroller(static_cast<int>(engine.tickCount - kScrollerStartTick));
    }
    engine.endFrame();
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int launched = RunLauncher(instance);
    if (launched == kLauncherUnavailable) {
        return 1; // no display to choose on: nothing ran, which is no success
    }
    if (launched == 0) {
        return 0; // cancelled: nothing has been created
    }
    // The scene and the splash picture decode while the window, the device and the sound start.
    Engine::prefetchScene("TEST2.BSP");
    Engine::prefetchTexture("Eiche.bmp");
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
        ShowSplash(engine, engine.textures[splash]); // seen during the wait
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
