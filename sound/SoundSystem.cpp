#include "sound/SoundSystem.h"

#include "sound/FileCallbacks.h"

SoundSystem soundSystem;

char SoundSystem::driverNames[FSOUND_MAX_DRIVERS][FSOUND_MAX_DRIVER_NAME + 1];
int32_t SoundSystem::driverCount;
int32_t SoundSystem::selectedDriver;

namespace {

// The music: once, on channel 0, at full volume.
constexpr int kOutputType = FSOUND_OUTPUT_WINMM;
constexpr int kMixerType = FSOUND_MIXER_MMXP6;
constexpr int kMixRate = 44100;
constexpr int kSoftwareChannels = 64;
constexpr int kMusicChannel = 0;
constexpr int kFullVolume = 255;
// The library plays a stream once whatever the loop bits; the sample format bits do not apply
// to MPEG data.
constexpr unsigned int kStreamMode =
    FSOUND_LOOP_OFF | FSOUND_LOOP_NORMAL | FSOUND_8BITS | FSOUND_MONO;
static_assert(kStreamMode == 0x2B);

} // namespace

int SoundSystem::init() {
    FSOUND_File_SetCallbacks(FileOpen, FileClose, FileRead, FileSeek, FileTell);
    FSOUND_SetOutput(kOutputType);
    FSOUND_SetDriver(driver);
    FSOUND_SetMixer(kMixerType);
    FSOUND_Init(kMixRate, kSoftwareChannels, 0);
    FSOUND_SetSFXMasterVolume(kFullVolume);
    FSOUND_SetVolumeAbsolute(kMusicChannel, kFullVolume);
    FSOUND_SetVolume(kMusicChannel, kFullVolume);
    return 1;
}

int SoundSystem::openStream(const char* fileName) {
    stream = FSOUND_Stream_OpenMpeg(fileName, kStreamMode);
    return 1;
}

int SoundSystem::play() {
    FSOUND_Stream_Play(kMusicChannel, stream);
    return 1;
}

int SoundSystem::stop() {
    FSOUND_Stream_Stop(stream);
    return 1;
}

int SoundSystem::closeStream() {
    FSOUND_Stream_Close(stream);
    stream = nullptr; // the handle is gone; never hand it to the library again
    return 1;
}

int SoundSystem::close() {
    FSOUND_Close();
    return 1;
}

int SoundSystem::applySoundSettings() {
    driver = selectedDriver;
    return 1;
}
