// The desktop's FSOUND calls that need the output: the device through SDL, decoding and mixing
// on its audio thread (the others are Library.cpp's).
#include "platform/fsound/fsound.h"

#include "platform/fsound/Library.h"
#include "platform/fsound/Mixer.h"
#include "platform/fsound/QuietAlsa.h"
#include "platform/fsound/Stream.h"
#include "platform/win32/wintypes.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using kelvarn::fsound::Lib;
using kelvarn::fsound::Library;
using kelvarn::fsound::ListDrivers;
using kelvarn::fsound::Mixer;
using kelvarn::fsound::QuietAlsa;

namespace {

constexpr Uint16 kBufferFrames = 1024;

// The SDL side, beside the library's state.
struct Output {
    bool audioStarted = false; // our reference on SDL's audio subsystem
    std::string audioError;
    bool initFailed = false; // the reason has been printed
    SDL_AudioDeviceID device = 0;
    long mixRate = 0;
    Mixer mixer;
};

// Never destroyed, as the library: the audio thread mixes from it.
Output& Out() {
    static Output* output = new Output;
    return *output;
}

bool StartAudio(Output& out) {
    if (out.audioStarted)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        out.audioError = SDL_GetError();
        return false;
    }
    out.audioStarted = true;
    return true;
}

// A frame is two 16-bit samples, 4 bytes: a 4096-byte request asks the mixer for 1024 frames.
void SDLCALL MixInto(void* mixer, Uint8* out, int bytes) {
    static_cast<Mixer*>(mixer)->mix(reinterpret_cast<int16_t*>(out),
                                    static_cast<size_t>(bytes) / (2 * sizeof(int16_t)));
}

} // namespace

std::vector<std::string> kelvarn::fsound::OutputDeviceNames() {
    std::vector<std::string> names;
    if (StartAudio(Out())) {
        QuietAlsa quiet;
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            names.emplace_back(name ? name : "");
        }
    }
    return names;
}

signed char F_API FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags*/) {
    Library& lib = Lib();
    Output& out = Out();
    if (lib.initialised)
        return FALSE;
    out.initFailed = true;
    if (!kelvarn::fsound::CanMix(mixrate, maxsoftwarechannels))
        return FALSE;
    if (!StartAudio(out)) {
        std::fprintf(stderr, "fsound: no sound: the audio system cannot start (%s)\n",
                     out.audioError.c_str());
        return FALSE;
    }
    if (!lib.listed)
        ListDrivers(lib);
    const char* name = nullptr;
    if (lib.driver >= 0 && lib.driver < lib.drivers.count)
        name = lib.drivers.deviceNames[lib.driver].c_str();

    out.mixer.reset(maxsoftwarechannels, kBufferFrames);
    out.mixer.setMasterVolume(lib.masterVolume);
    SDL_AudioSpec want{};
    want.freq = mixrate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = MixInto;
    want.userdata = &out.mixer;
    SDL_AudioSpec have{};
    {
        QuietAlsa quiet;
        out.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    }
    if (out.device == 0) {
        std::fprintf(stderr, "fsound: no sound: cannot open the audio device \"%s\" (%s)\n",
                     name ? name : "default", SDL_GetError());
        return FALSE;
    }
    out.mixRate = mixrate;
    lib.initialised = true;
    out.initFailed = false;
    SDL_PauseAudioDevice(out.device, 0);
    return TRUE;
}

void F_API FSOUND_Close() {
    Library& lib = Lib();
    Output& out = Out();
    if (out.device != 0) {
        // Joins the audio thread: from here on no stream is being rendered.
        SDL_CloseAudioDevice(out.device);
        out.device = 0;
    }
    for (FSOUND_STREAM* stream : lib.streams)
        delete stream;
    lib.closed();
    out.mixer.reset(0, 0);
    if (out.audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        out.audioStarted = false;
    }
    out.initFailed = false;
    out.mixRate = 0;
}

void F_API FSOUND_SetSFXMasterVolume(int volume) {
    Library& lib = Lib();
    lib.masterVolume = std::clamp(volume, 0, 255);
    if (lib.initialised)
        Out().mixer.setMasterVolume(lib.masterVolume);
}

signed char F_API FSOUND_SetVolume(int channel, int vol) {
    return Lib().initialised && Out().mixer.setVolume(channel, vol, false);
}

signed char F_API FSOUND_SetVolumeAbsolute(int channel, int vol) {
    return Lib().initialised && Out().mixer.setVolume(channel, vol, true);
}

signed char F_API FSOUND_IsPlaying(int channel) {
    return Lib().initialised && Out().mixer.isPlaying(channel);
}

float F_API FSOUND_GetCPUUsage() {
    return Lib().initialised ? Out().mixer.cpuUsage() : 0.0f;
}

FSOUND_STREAM* F_API FSOUND_Stream_OpenMpeg(const char* filename, unsigned int /*mode*/) {
    Library& lib = Lib();
    if (!lib.initialised) {
        // A failed FSOUND_Init has already said why there is no sound.
        if (!Out().initFailed)
            std::fprintf(stderr, "fsound: no music: the sound library is not initialised\n");
        return nullptr;
    }
    if (!filename) {
        std::fprintf(stderr, "fsound: no music: no file name\n");
        return nullptr;
    }
    FSOUND_STREAM* stream = FSOUND_STREAM::open(filename, lib.files, Out().mixRate);
    if (stream)
        lib.streams.push_back(stream);
    return stream;
}

int F_API FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    if (!Lib().isOpen(stream))
        return -1;
    Mixer& mixer = Out().mixer;
    mixer.unbind(stream);
    // Every play starts at the beginning: the stream never loops or resumes.
    if (stream->started)
        stream->rewind();
    stream->started = true;
    return mixer.bind(channel, stream);
}

signed char F_API FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    if (!Lib().isOpen(stream))
        return FALSE;
    Out().mixer.unbind(stream);
    return TRUE;
}

signed char F_API FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    if (!FSOUND_Stream_Stop(stream))
        return FALSE;
    Lib().forget(stream);
    delete stream;
    return TRUE;
}
