// The program's start-up, main loop and teardown.
#include "GFX/Engine.h"
#include "platform/fsound/fsound.h"
#include "platform/win32/win32.h"
#include "shell/DemoClock.h"
#include "shell/Launcher.h"
#include "shell/MainLoop.h"
#include "shell/MainWindow.h"
#include "sound/SoundSystem.h"

namespace {

constexpr DWORD kSplashMilliseconds = 2000;
constexpr uint32_t kScrollerStartTick = 200;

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
    int launched = RunLauncher(instance);
    if (launched == kLauncherUnavailable) {
        return 1; // no display to choose on: nothing ran, which is no success
    }
    if (launched == 0) {
        return 0; // cancelled: nothing has been created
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
