// The FSOUND calls: library state on the main thread, the output device through SDL.
#include "platform/fsound/fsound.h"

#include "platform/fsound/DriverTable.h"
#include "platform/fsound/FileIo.h"
#include "platform/fsound/Mixer.h"
#include "platform/fsound/QuietAlsa.h"
#include "platform/fsound/Stream.h"
#include "platform/win32/wintypes.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using kelvarn::fsound::DriverTable;
using kelvarn::fsound::FileCallbacks;
using kelvarn::fsound::Mixer;

namespace {

constexpr int kMaxChannels = 4096;
constexpr Uint16 kBufferFrames = 1024;

// The SDL callback is handed only `mixer`. The other members are read and written without a lock,
// so the FSOUND calls must all come from one thread.
struct Library {
    FileCallbacks files = kelvarn::fsound::DefaultFileCallbacks();
    int driver = 0;
    int masterVolume = 255;
    bool audioStarted = false; // our reference on SDL's audio subsystem
    std::string audioError;
    bool listed = false;
    DriverTable drivers;
    bool initialised = false;
    bool initFailed = false; // the reason has been printed
    SDL_AudioDeviceID device = 0;
    long mixRate = 0;
    Mixer mixer;
    // Owns each stream from FSOUND_Stream_OpenMpeg until it is closed here or by FSOUND_Close.
    std::vector<FSOUND_STREAM*> streams;
};

// Never destroyed: an audio thread left running at exit must not find it gone.
Library& Lib() {
    static Library* library = new Library;
    return *library;
}

// Takes at most one reference on SDL's audio subsystem however often it is called, so the single
// SDL_QuitSubSystem in FSOUND_Close balances it. A failure keeps SDL's text for FSOUND_Init to
// print, and the next call tries again.
bool StartAudio(Library& lib) {
    if (lib.audioStarted)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        lib.audioError = SDL_GetError();
        return false;
    }
    lib.audioStarted = true;
    return true;
}

// Marks the table as listed even when audio cannot start, which leaves it empty and makes driver 0
// stand for the default device.
void ListDrivers(Library& lib) {
    std::vector<std::string> names;
    if (StartAudio(lib)) {
        kelvarn::fsound::QuietAlsa quiet;
        // SDL may answer -1 when it cannot list its devices; the loop then does not run and the
        // table ends up empty.
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            // A device without a name still takes an entry, so the table's indices stay in step
            // with SDL's.
            names.emplace_back(name ? name : "");
        }
    }
    kelvarn::fsound::FillDriverTable(lib.drivers, names);
    lib.listed = true;
}

bool DriverExists(const Library& lib, int driver) {
    // With no device listed, driver 0 is SDL's default device.
    return driver >= 0 && (driver < lib.drivers.count || (lib.drivers.count == 0 && driver == 0));
}

// Compares addresses only, so a handle that is already closed is turned down without being
// dereferenced.
bool IsOpen(const Library& lib, FSOUND_STREAM* stream) {
    return stream && std::find(lib.streams.begin(), lib.streams.end(), stream) != lib.streams.end();
}

// A frame is two 16-bit samples, 4 bytes: a 4096-byte request asks the mixer for 1024 frames.
void SDLCALL MixInto(void* mixer, Uint8* out, int bytes) {
    static_cast<Mixer*>(mixer)->mix(reinterpret_cast<int16_t*>(out),
                                    static_cast<size_t>(bytes) / (2 * sizeof(int16_t)));
}

} // namespace

// Takes all five callbacks or none: one null brings the whole stdio set back, because a handle
// made by one `open` is only good for the read, seek, tell and close that belong to it.
signed char F_API FSOUND_File_SetCallbacks(FSOUND_OPENCALLBACK useropen,
                                           FSOUND_CLOSECALLBACK userclose,
                                           FSOUND_READCALLBACK userread,
                                           FSOUND_SEEKCALLBACK userseek,
                                           FSOUND_TELLCALLBACK usertell) {
    Library& lib = Lib();
    if (useropen && userclose && userread && userseek && usertell)
        lib.files = {useropen, userclose, userread, userseek, usertell};
    else
        lib.files = kelvarn::fsound::DefaultFileCallbacks();
    return TRUE;
}

// Stores nothing, as sound goes out through SDL in any case; it only answers whether the request
// is acceptable, which it no longer is after FSOUND_Init.
signed char F_API FSOUND_SetOutput(int outputtype) {
    return outputtype == FSOUND_OUTPUT_WINMM && !Lib().initialised;
}

// Lists the devices afresh on each call, while the other calls reuse a list already made. Indices
// taken earlier may therefore mean other devices afterwards.
int F_API FSOUND_GetNumDrivers() {
    Library& lib = Lib();
    ListDrivers(lib);
    return lib.drivers.count;
}

// The result points into the library's own table, so the next listing overwrites its text; copy it
// to keep it.
const char* F_API FSOUND_GetDriverName(int id) {
    Library& lib = Lib();
    if (!lib.listed)
        ListDrivers(lib);
    if (id < 0 || id >= lib.drivers.count)
        return nullptr;
    return lib.drivers.names[id];
}

// Works only before FSOUND_Init, which reads the choice when it opens the device. A bad index also
// discards an earlier good choice, going back to driver 0.
signed char F_API FSOUND_SetDriver(int driver) {
    Library& lib = Lib();
    if (lib.initialised)
        return FALSE;
    if (!lib.listed)
        ListDrivers(lib);
    if (!DriverExists(lib, driver)) {
        std::fprintf(stderr, "fsound: sound driver %d does not exist; the default driver is used\n",
                     driver);
        lib.driver = 0;
        return FALSE;
    }
    lib.driver = driver;
    return TRUE;
}

// Only checks the range; the value is not kept and does not affect mixing.
signed char F_API FSOUND_SetMixer(int mixer) {
    return mixer >= FSOUND_MIXER_AUTODETECT && mixer <= FSOUND_MIXER_QUALITY_MMXP6;
}

signed char F_API FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags*/) {
    Library& lib = Lib();
    if (lib.initialised)
        return FALSE;
    // Set ahead of the checks so that each failing return below leaves it set; it is cleared once
    // the device is open. FSOUND_Stream_OpenMpeg reads it to avoid a second message.
    lib.initFailed = true;
    if (mixrate < 4000 || mixrate > 192000 || maxsoftwarechannels < 1 ||
        maxsoftwarechannels > kMaxChannels) {
        std::fprintf(stderr, "fsound: no sound: cannot mix %d channels at %d Hz\n",
                     maxsoftwarechannels, mixrate);
        return FALSE;
    }
    if (!StartAudio(lib)) {
        std::fprintf(stderr, "fsound: no sound: the audio system cannot start (%s)\n",
                     lib.audioError.c_str());
        return FALSE;
    }
    if (!lib.listed)
        ListDrivers(lib);
    // A null name asks SDL for its default device, which is what happens when no device could be
    // listed.
    const char* name = nullptr;
    if (lib.driver >= 0 && lib.driver < lib.drivers.count)
        name = lib.drivers.deviceNames[lib.driver].c_str();

    // The mixer must be ready before the device exists, since `reset` may not run beside an audio
    // thread. The master volume follows `reset`, which puts it back to 255.
    lib.mixer.reset(maxsoftwarechannels, kBufferFrames);
    lib.mixer.setMasterVolume(lib.masterVolume);
    SDL_AudioSpec want{};
    want.freq = mixrate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = MixInto;
    want.userdata = &lib.mixer;
    SDL_AudioSpec have{};
    {
        kelvarn::fsound::QuietAlsa quiet;
        // The final 0 allows no changes to the format, so SDL converts if the hardware differs and
        // MixInto can count on 16-bit stereo at `mixrate`.
        lib.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    }
    if (lib.device == 0) {
        std::fprintf(stderr, "fsound: no sound: cannot open the audio device \"%s\" (%s)\n",
                     name ? name : "default", SDL_GetError());
        return FALSE;
    }
    lib.mixRate = mixrate;
    lib.initialised = true;
    lib.initFailed = false;
    // SDL opens a device paused; the callbacks start with this call, after the library's state is
    // complete.
    SDL_PauseAudioDevice(lib.device, 0);
    return TRUE;
}

void F_API FSOUND_Close() {
    Library& lib = Lib();
    if (lib.device != 0) {
        // Joins the audio thread: from here on no stream is being rendered.
        SDL_CloseAudioDevice(lib.device);
        lib.device = 0;
    }
    for (FSOUND_STREAM* stream : lib.streams)
        delete stream;
    lib.streams.clear();
    // Drops the channel table, whose entries could otherwise still point at the streams just
    // deleted.
    lib.mixer.reset(0, 0);
    if (lib.audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        lib.audioStarted = false;
    }
    // The chosen driver, master volume and file callbacks are left alone, so a later FSOUND_Init
    // uses them again, with a new device list.
    lib.listed = false;
    lib.initialised = false;
    lib.initFailed = false;
    lib.mixRate = 0;
}

// Also works before FSOUND_Init: the clamped value is remembered and handed to the mixer there.
void F_API FSOUND_SetSFXMasterVolume(int volume) {
    Library& lib = Lib();
    lib.masterVolume = std::clamp(volume, 0, 255);
    if (lib.initialised)
        lib.mixer.setMasterVolume(lib.masterVolume);
}

signed char F_API FSOUND_SetVolume(int channel, int vol) {
    Library& lib = Lib();
    return lib.initialised && lib.mixer.setVolume(channel, vol, false);
}

signed char F_API FSOUND_SetVolumeAbsolute(int channel, int vol) {
    Library& lib = Lib();
    return lib.initialised && lib.mixer.setVolume(channel, vol, true);
}

signed char F_API FSOUND_IsPlaying(int channel) {
    Library& lib = Lib();
    return lib.initialised && lib.mixer.isPlaying(channel);
}

float F_API FSOUND_GetCPUUsage() {
    Library& lib = Lib();
    return lib.initialised ? lib.mixer.cpuUsage() : 0.0f;
}

FSOUND_STREAM* F_API FSOUND_Stream_OpenMpeg(const char* filename, unsigned int /*mode*/) {
    Library& lib = Lib();
    if (!lib.initialised) {
        // A failed FSOUND_Init has already said why there is no sound.
        if (!lib.initFailed)
            std::fprintf(stderr, "fsound: no music: the sound library is not initialised\n");
        return nullptr;
    }
    if (!filename) {
        std::fprintf(stderr, "fsound: no music: no file name\n");
        return nullptr;
    }
    FSOUND_STREAM* stream = FSOUND_STREAM::open(filename, lib.files, lib.mixRate);
    // Only a registered stream passes IsOpen, so this is what lets the play, stop and close calls
    // accept it.
    if (stream)
        lib.streams.push_back(stream);
    return stream;
}

int F_API FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    Library& lib = Lib();
    if (!IsOpen(lib, stream))
        return -1;
    // Comes before the rewind because `unbind` waits for the audio thread to leave the stream;
    // rewinding earlier could move the decoder in the middle of a render.
    lib.mixer.unbind(stream);
    // Every play starts at the beginning: the stream never loops or resumes.
    if (stream->started)
        stream->rewind();
    stream->started = true;
    return lib.mixer.bind(channel, stream);
}

// The stream stays open and owned by the library, and another play starts it from the beginning.
// TRUE is returned even if it was not playing.
signed char F_API FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    Library& lib = Lib();
    if (!IsOpen(lib, stream))
        return FALSE;
    lib.mixer.unbind(stream);
    return TRUE;
}

signed char F_API FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    Library& lib = Lib();
    if (!IsOpen(lib, stream))
        return FALSE;
    // Must precede the delete, as the audio thread may be rendering this stream right now.
    lib.mixer.unbind(stream);
    lib.streams.erase(std::find(lib.streams.begin(), lib.streams.end(), stream));
    delete stream;
    return TRUE;
}
