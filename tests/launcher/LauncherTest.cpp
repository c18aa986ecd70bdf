// The launcher and its two pages driven through the control model: what the lists offer, what
// each choice leaves in the Engine and the SoundSystem, and what Cancel, the close box and About
// leave alone.
#include "LauncherFixture.h"

#include "GFX/GFX_Setup.h"
#include "platform/fsound/fsound.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// The first step inspects the open launcher and the second presses Enter. Window handles and
// rectangles are copied out to locals because the windows no longer exist once run returns.
TEST_F(LauncherTest, LaunchUntouchedTakesAdapterZeroItsDefaultModeFullScreenAndDriverZero) {
    LauncherScreen seen;
    RECT client{}, outer{}, displayPage{}, soundPage{};
    EXPECT_EQ(run({[&](const LauncherScreen& s) {
                       seen = s;
                       GetClientRect(s.launcher, &client);
                       GetWindowRect(s.launcher, &outer);
                       GetWindowRect(s.displayPage, &displayPage);
                       GetWindowRect(s.soundPage, &soundPage);
                       EXPECT_THAT(ListEntries(s.adapterList()),
                                   ElementsAre("First Display (x11)", "Second Display (x11)"));
                       EXPECT_EQ(Selection(s.adapterList()), 0);
                       EXPECT_TRUE(Ticked(s.fullscreenBox()));
                       EXPECT_TRUE(IsWindowEnabled(s.fullscreenBox()));
                       // A failing ASSERT inside a step returns from the lambda only, so the
                       // script still goes on to Enter and the launcher still closes.
                       ASSERT_GE(FSOUND_GetNumDrivers(), 1);
                       std::vector<std::string> drivers = ListEntries(s.driverList());
                       ASSERT_EQ((int)drivers.size(), FSOUND_GetNumDrivers());
                       EXPECT_EQ(drivers[0], FSOUND_GetDriverName(0));
                       EXPECT_EQ(Selection(s.driverList()), 0);
                   },
                   enter()}),
              1);
    EXPECT_EQ(launchAccepted, 1);

    // 335 x 180 dialog units of the 8-point font are 503 x 293 pixels, centred on 1024 x 768.
    EXPECT_EQ(client.right, 503);
    EXPECT_EQ(client.bottom, 293);
    // Integer division gives (1024 - 503) / 2 = 260 and (768 - 293) / 2 = 237.
    EXPECT_EQ(outer.left, (1024 - 503) / 2);
    EXPECT_EQ(outer.top, (768 - 293) / 2);
    // The pages sit at (20, 76) and (20, 156) of the launcher's client area.
    EXPECT_EQ(displayPage.left - outer.left, 20);
    EXPECT_EQ(displayPage.top - outer.top, 76);
    EXPECT_EQ(soundPage.left - outer.left, 20);
    EXPECT_EQ(soundPage.top - outer.top, 156);
    // Everything the launcher made is gone.
    EXPECT_FALSE(IsWindow(seen.launcher));
    EXPECT_FALSE(IsWindow(seen.displayPage));
    EXPECT_FALSE(IsWindow(seen.soundPage));

    // SetUp zeroes the engine, so a zero expected here also holds if the field was never written;
    // the non-zero values below are the ones that prove the launch was applied.
    EXPECT_EQ(engine.adapterOrdinal, 0u);
    EXPECT_EQ(engine.displayWidth, 640u);
    EXPECT_EQ(engine.displayHeight, 480u);
    EXPECT_EQ(engine.displayFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(engine.displayBitsPerPixel, 32u);
    // The refresh rate stays 0 in full screen although the adapter's modes carry 60 Hz and more; a
    // windowed launch takes the desktop's rate instead.
    EXPECT_EQ(engine.displayRefreshRate, 0u);
    EXPECT_EQ(engine.fullscreen, 1u);
    EXPECT_EQ(soundSystem.driver, 0);

    const D3DPRESENT_PARAMETERS& pp = engine.presentParameters;
    EXPECT_EQ(pp.BackBufferWidth, 640u);
    EXPECT_EQ(pp.BackBufferHeight, 480u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.hDeviceWindow, nullptr);
    EXPECT_EQ(pp.Windowed, FALSE);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(pp.Flags, 0u);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.FullScreen_PresentationInterval, (UINT)D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(trace.records().empty());
}

// Ten modes shrink to four entries: the two 16-bit ones are dropped, and the three refresh rates
// of 640 x 480 X8R8G8B8 and of 800 x 600 each collapse into one.
TEST_F(LauncherTest, ModesAre32BitOnceEachSizeAndFormatAndTheLater640x480IsTheDefault) {
    std::vector<std::string> modes;
    // -2 is neither a list index nor CB_ERR, so a step that never ran cannot pass for a selection.
    int selected = -2;
    EXPECT_EQ(run({[&](const LauncherScreen& s) {
                       modes = ListEntries(s.modeList());
                       selected = Selection(s.modeList());
                   },
                   click(2)}),
              0);
    // No 16-bit mode; one entry for 640 x 480 and 800 x 600 at 60, 75 and 85 Hz.
    EXPECT_THAT(modes, ElementsAre("640x480x32 ARGB 8:8:8:8", "640x480x32 RGB 8:8:8",
                                   "800x600x32 RGB 8:8:8", "1024x768x32 RGB 8:8:8"));
    EXPECT_EQ(selected, 1);
}

TEST_F(LauncherTest, TheEarlier640x480IsTheDefaultWhenItIsEnumeratedLast) {
    // The two 640 x 480 formats stand in the opposite order to TwoAdapters, and the default
    // changes with them: position decides, not a preferred format. Changes to the adapters must
    // come before run, which hands them to the override.
    adapters[0].modes = {Mode(800, 600, 60, D3DFMT_X8R8G8B8), Mode(640, 480, 60, D3DFMT_X8R8G8B8),
                         Mode(640, 480, 60, D3DFMT_A8R8G8B8)};
    EXPECT_EQ(run({enter()}), 1);
    EXPECT_EQ(engine.displayFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(engine.presentParameters.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(engine.displayWidth, 640u);
}

// Adapter 1 offers 1280 x 1024 and then 1600 x 1200; with no 640 x 480 to prefer, the first is
// taken.
TEST_F(LauncherTest, AnAdapterWithout640x480DefaultsToItsFirstMode) {
    EXPECT_EQ(run({chooseAdapter(1), enter()}), 1);
    EXPECT_EQ(engine.adapterOrdinal, 1u);
    EXPECT_EQ(engine.displayWidth, 1280u);
    EXPECT_EQ(engine.displayHeight, 1024u);
}

TEST_F(LauncherTest, WindowedOnA16BitDesktopTakesTheDesktopFormatAndTheModeSize) {
    // 72 Hz appears in none of the adapter's modes, so finding it in the engine shows that the
    // value came from the desktop.
    adapters[0].desktop = Mode(1024, 768, 72, D3DFMT_R5G6B5);
    EXPECT_EQ(run({clickFullscreenBox(), chooseMode(2), enter()}), 1);
    EXPECT_EQ(engine.fullscreen, 0u);
    EXPECT_EQ(engine.displayWidth, 800u);
    EXPECT_EQ(engine.displayHeight, 600u);
    // Windowed, the engine's fields come from two sources: the size and displayFormat from the
    // chosen mode, the bits per pixel and refresh rate from the desktop. That is why a 32-bit
    // format stands beside 16 bits here.
    EXPECT_EQ(engine.displayFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(engine.displayBitsPerPixel, 16u);
    EXPECT_EQ(engine.displayRefreshRate, 72u);
    const D3DPRESENT_PARAMETERS& pp = engine.presentParameters;
    // A windowed back buffer takes the desktop's format, not that of the chosen mode.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferHeight, 600u);
    EXPECT_EQ(pp.Windowed, TRUE);
    // Direct3D 8 requires a zero refresh rate here for a windowed device, so the desktop's 72 Hz
    // goes into displayRefreshRate only.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.FullScreen_PresentationInterval, (UINT)D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24S8);
}

TEST_F(LauncherTest, AWindowedDesktopOfAnUnlistedFormatKeepsTheBitsPerPixel) {
    // D3DFMT_UNKNOWN matches no known desktop format, so the bits per pixel are not written and
    // keep the zero from SetUp.
    adapters[0].desktop = Mode(1024, 768, 60, D3DFMT_UNKNOWN);
    EXPECT_EQ(run({clickFullscreenBox(), enter()}), 1);
    EXPECT_EQ(engine.fullscreen, 0u);
    EXPECT_EQ(engine.displayBitsPerPixel, 0u); // a fresh Engine's value
}

TEST_F(LauncherTest, AnAdapterThatCannotRenderInAWindowLeavesFullScreenOnly) {
    adapters[1].caps.Caps2 &= ~(DWORD)D3DCAPS2_CANRENDERWINDOWED;
    // Each flag starts as the opposite of what is expected, so a step that did not run makes the
    // test fail.
    bool tickedOn1 = false, enabledOn1 = true, tickedAfterClick = false, enabledBackOn0 = true;
    EXPECT_EQ(
        run({chooseAdapter(1),
             [&](const LauncherScreen& s) {
                 tickedOn1 = Ticked(s.fullscreenBox());
                 enabledOn1 = IsWindowEnabled(s.fullscreenBox());
             },
             clickFullscreenBox(), // a disabled box does not change
             [&](const LauncherScreen& s) { tickedAfterClick = Ticked(s.fullscreenBox()); },
             chooseAdapter(0),
             [&](const LauncherScreen& s) { enabledBackOn0 = IsWindowEnabled(s.fullscreenBox()); },
             chooseAdapter(1), enter()}),
        1);
    EXPECT_TRUE(tickedOn1);
    EXPECT_FALSE(enabledOn1);
    EXPECT_TRUE(tickedAfterClick);
    EXPECT_FALSE(enabledBackOn0) << "the box is only ever disabled";
    EXPECT_EQ(engine.adapterOrdinal, 1u);
    EXPECT_EQ(engine.fullscreen, 1u);
}

// Adapter 0 gets mode 2 and a cleared box, adapter 1 gets mode 1 and keeps its tick. Switching
// back and forth must bring back each pair, and Enter applies the pair of the adapter shown last.
TEST_F(LauncherTest, EachAdapterKeepsItsOwnModeAndCheckBox) {
    struct Seen {
        int mode;
        bool ticked;
    };
    std::vector<Seen> seen;
    // The same step is used three times, each after a switch of adapter. A step runs only when the
    // queue is empty, so the page has already been refilled when it looks.
    auto note = [&](const LauncherScreen& s) {
        seen.push_back({Selection(s.modeList()), Ticked(s.fullscreenBox())});
    };
    EXPECT_EQ(run({chooseMode(2), clickFullscreenBox(), chooseAdapter(1), note, chooseMode(1),
                   chooseAdapter(0), note, chooseAdapter(1), note, chooseAdapter(0), enter()}),
              1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].mode, 0); // adapter 1 as it starts
    EXPECT_TRUE(seen[0].ticked);
    EXPECT_EQ(seen[1].mode, 2); // adapter 0 again: its own choices
    EXPECT_FALSE(seen[1].ticked);
    EXPECT_EQ(seen[2].mode, 1); // adapter 1 again
    EXPECT_TRUE(seen[2].ticked);
    EXPECT_EQ(engine.adapterOrdinal, 0u);
    // Mode 2 of adapter 0 is 800 x 600; the 1600 x 1200 chosen on adapter 1 must not leak into the
    // launch.
    EXPECT_EQ(engine.displayWidth, 800u);
    EXPECT_EQ(engine.fullscreen, 0u);
}

TEST_F(LauncherTest, BehaviourFlagsFollowTransformAndLightingAndPureDeviceSupport) {
    struct Case {
        DWORD devCaps;
        uint32_t flags;
    };
    const DWORD hwTnL = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // Bit 0x10 for a pure device is added only on top of 0x40: 0x40 | 0x10 is 0x50. Without
    // hardware transform and lighting the result is 0x20, even when the adapter reports pure
    // device support.
    for (const Case& c : {Case{hwTnL | D3DDEVCAPS_PUREDEVICE, 0x50}, Case{hwTnL, 0x40},
                          Case{D3DDEVCAPS_PUREDEVICE, 0x20}, Case{0, 0x20}}) {
        SCOPED_TRACE(c.devCaps);
        adapters[0].caps.DevCaps = c.devCaps;
        // Zeroed for each case so that flags from the previous launch cannot satisfy this one.
        // Running the launcher repeatedly works because run restarts the script each time.
        std::memset((void*)&engine, 0, sizeof engine);
        EXPECT_EQ(run({enter()}), 1);
        EXPECT_EQ(engine.behaviorFlags, c.flags);
        EXPECT_EQ(engine.deviceCaps.DevCaps, c.devCaps);
    }
}

TEST_F(LauncherTest, CancelAndTheCloseBoxApplyNothing) {
    for (bool useCloseBox : {false, true}) {
        SCOPED_TRACE(useCloseBox ? "close box" : "Cancel");
        std::memset((void*)&engine, 0, sizeof engine);
        soundSystem.driver = 0;
        // Each choice differs from the default, so applying it would show: adapter 1 with mode 1
        // would leave ordinal 1 and a width of 1600 in the engine.
        EXPECT_EQ(run({chooseAdapter(1), chooseMode(1), clickFullscreenBox(),
                       useCloseBox ? closeBox() : click(2)}),
                  0);
        EXPECT_EQ(launchAccepted, 0);
        EXPECT_EQ(engine.adapterOrdinal, 0u);
        EXPECT_EQ(engine.displayWidth, 0u);
        EXPECT_EQ(engine.behaviorFlags, 0u);
        EXPECT_EQ(engine.presentParameters.BackBufferWidth, 0u);
    }
}

// The second step runs once the About click has been handled, so it sees that click's effect. Had
// About closed the launcher, the steps left over would fail the check in run.
TEST_F(LauncherTest, AboutDoesNothingAndTheLauncherStaysOpen) {
    bool visible = false;
    EXPECT_EQ(
        run({click(1000), [&](const LauncherScreen& s) { visible = IsWindowVisible(s.launcher); },
             click(2)}),
        0);
    EXPECT_TRUE(visible);
}

TEST_F(LauncherTest, AnAdapterWithoutAUsableModeSaysSoAndLaunchIsRefused) {
    // The adapter's only mode is 16-bit and gets filtered out, which leaves the message text as
    // the list's single entry.
    adapters[1].modes = {Mode(1024, 768, 60, D3DFMT_R5G6B5)};
    std::vector<std::string> modes;
    // Set by the step after the first Enter; it shows that the refused launch left the launcher
    // open. Going back to adapter 0 makes the second Enter succeed.
    bool openAfterLaunch = false;
    EXPECT_EQ(run({chooseAdapter(1),
                   [&](const LauncherScreen& s) { modes = ListEntries(s.modeList()); }, enter(),
                   [&](const LauncherScreen& s) { openAfterLaunch = IsWindowVisible(s.launcher); },
                   chooseAdapter(0), enter()}),
              1);
    EXPECT_THAT(modes, ElementsAre(kNoUsableModeText));
    EXPECT_TRUE(openAfterLaunch);
    EXPECT_EQ(engine.adapterOrdinal, 0u);
    EXPECT_EQ(engine.displayWidth, 640u);
}

// Each list holds only its message text, which is still entry 0, so the choices below do select
// something. Neither they nor the check box may turn that text into a launch: Enter is refused,
// and the close box ends the launcher with 0.
TEST_F(LauncherTest, WithoutAnyAdapterThePageSaysSoAndOnlyCancelEnds) {
    adapters.clear();
    std::vector<std::string> adapterEntries, modeEntries;
    bool openAfterLaunch = false;
    EXPECT_EQ(run({[&](const LauncherScreen& s) {
                       adapterEntries = ListEntries(s.adapterList());
                       modeEntries = ListEntries(s.modeList());
                   },
                   chooseAdapter(0), chooseMode(0), clickFullscreenBox(), enter(),
                   [&](const LauncherScreen& s) { openAfterLaunch = IsWindowVisible(s.launcher); },
                   closeBox()}),
              0);
    EXPECT_THAT(adapterEntries, ElementsAre(kNoAdapterText));
    EXPECT_THAT(modeEntries, ElementsAre(kNoUsableModeText));
    EXPECT_TRUE(openAfterLaunch);
}

} // namespace
