// The sound page with a driver list of its own: the choice made there is the driver the sound
// library is initialised with.
#include "LauncherFixture.h"

#include <gmock/gmock.h>

namespace {

BOOL CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST(SoundPage, TheThirdDriverGivesDriverTwo) {
    kelvarn::SetNativeWindowsEnabled(false);
    RegisterLauncherResources();
    const char* names[] = {"Speakers", "Headphones", "Line out"};
    SoundSystem::driverCount = 3;
    for (int i = 0; i < 3; ++i) {
        std::strcpy(SoundSystem::driverNames[i], names[i]);
    }
    SoundSystem sound{};
    HWND parent = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, NoProc, 0);
    ASSERT_NE(parent, nullptr);
    HWND page =
        CreateDialogParamA(nullptr, MAKEINTRESOURCEA(103), parent, SoundSystem::SoundPageProc, 0);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 1002);
    EXPECT_THAT(ListEntries(list), ::testing::ElementsAre("Speakers", "Headphones", "Line out"));
    EXPECT_EQ(Selection(list), 0);

    kelvarn::PostListChoice(list, 2);
    EXPECT_TRUE(kelvarn::DispatchPendingMessages());
    EXPECT_EQ(SoundSystem::selectedDriver, 2);
    sound.applySoundSettings();
    EXPECT_EQ(sound.driver, 2);

    DestroyWindow(parent); // the page goes with it
    EXPECT_FALSE(IsWindow(page));
}

} // namespace
