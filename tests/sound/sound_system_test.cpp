// The SoundSystem's own state: the global object and the hand-over of the chosen driver.
#include "sound/SoundSystem.h"

#include <gtest/gtest.h>

TEST(SoundSystem, TheGlobalStartsEmpty) {
    EXPECT_EQ(soundSystem.stream, nullptr);
    EXPECT_EQ(soundSystem.driver, 0);
    EXPECT_EQ(SoundSystem::selectedDriver, 0);
}

TEST(SoundSystem, ApplySoundSettingsHandsOverTheChosenDriver) {
    SoundSystem sound{};
    EXPECT_EQ(sound.applySoundSettings(), 1);
    EXPECT_EQ(sound.driver, 0);
    SoundSystem::selectedDriver = 2; // the third driver in the list
    sound.applySoundSettings();
    EXPECT_EQ(sound.driver, 2);
    SoundSystem::selectedDriver = 0;
}
