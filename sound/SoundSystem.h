// The SoundSystem: the music stream and the sound card, through the sound library.
//
// The program holds one SoundSystem, `soundSystem`, zero at start. The launcher fills the sound
// page and hands the chosen driver over with applySoundSettings; start-up calls init,
// openStream("track1.mp3") and play; teardown calls stop, closeStream and close. Every
// operation returns 1; the library's results are not examined (the library itself says on
// stderr why there is no sound).
#pragma once

#include "platform/fsound/fsound.h"
#include "platform/win32/wintypes.h"

#include <cstdint>

struct SoundSystem {
    FSOUND_STREAM* stream; // the music stream, none until openStream
    int32_t driver;        // output driver chosen on the sound page

    int init();
    int openStream(const char* fileName);
    int play();
    int stop();
    int closeStream();
    int close();

    // The sound page of the launcher (defined with the launcher's dialogs).
    HWND setupSoundPage(HINSTANCE instance, HWND parent);
    int applySoundSettings();
    static BOOL CALLBACK SoundPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    // Sound-page state, alive from setupSoundPage to applySoundSettings.
    static char driverNames[FSOUND_MAX_DRIVERS][FSOUND_MAX_DRIVER_NAME + 1];
    static int32_t driverCount;
    static int32_t selectedDriver;
};

extern SoundSystem soundSystem;
