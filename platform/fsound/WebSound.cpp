// The FSOUND calls in a browser: the library's state here, decoding and output in Web Audio.
//
// The stream's file is read whole through the file callbacks when it is opened and handed to
// the browser's own MP3 decoder; the decoded track plays through a gain node of the one audio
// context, which the page makes in the user's click on Launch (browsers let sound start only
// from a user's action). Driver 0 is the browser's audio output, the only one. The browser
// decodes and mixes on threads of its own, so the program's CPU usage for sound is what it
// spends in these calls: nothing measurable, reported as 0.
#include "platform/fsound/DriverTable.h"
#include "platform/fsound/FileIo.h"
#include "platform/fsound/fsound.h"
#include "platform/web/kelvarn_web.h"
#include "platform/win32/wintypes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using kelvarn::fsound::DriverTable;
using kelvarn::fsound::FileCallbacks;

struct FSOUND_STREAM {
    int id;
    int channel = -1; // the channel it plays on, -1 while stopped
};

namespace {

constexpr int kMaxChannels = 4096;
constexpr int kReadChunk = 65536;
constexpr int kMaxStreamBytes = 256 << 20; // beyond this a "music file" is not one

struct Channel {
    int volume = 255;
    bool absolute = false;
};

struct Library {
    FileCallbacks files = kelvarn::fsound::DefaultFileCallbacks();
    int driver = 0;
    int masterVolume = 255;
    bool listed = false;
    DriverTable drivers;
    bool initialised = false;
    std::vector<Channel> channels;
    std::vector<FSOUND_STREAM*> streams;
    int nextStream = 1;
};

Library& Lib() {
    static Library* library = new Library;
    return *library;
}

void ListDrivers(Library& lib) {
    std::vector<std::string> names;
    if (kv_audio_available()) {
        names.emplace_back("Web Audio (the browser's audio output)");
    }
    kelvarn::fsound::FillDriverTable(lib.drivers, names);
    lib.listed = true;
}

bool IsOpen(const Library& lib, FSOUND_STREAM* stream) {
    return stream && std::find(lib.streams.begin(), lib.streams.end(), stream) != lib.streams.end();
}

// A channel's gain: its volume / 255, times the SFX master volume / 255 unless it is absolute.
float Gain(const Library& lib, int channel) {
    if (channel < 0 || channel >= (int)lib.channels.size()) {
        return 1.0f;
    }
    const Channel& c = lib.channels[channel];
    float gain = c.volume / 255.0f;
    return c.absolute ? gain : gain * (lib.masterVolume / 255.0f);
}

void ApplyGains(const Library& lib) {
    for (FSOUND_STREAM* s : lib.streams) {
        if (s->channel >= 0) {
            kv_audio_gain(s->id, Gain(lib, s->channel));
        }
    }
}

bool SetChannelVolume(Library& lib, int channel, int vol, bool absolute) {
    if (!lib.initialised || channel < 0 || channel >= (int)lib.channels.size()) {
        return false;
    }
    lib.channels[channel] = Channel{std::clamp(vol, 0, 255), absolute};
    ApplyGains(lib);
    return true;
}

// The whole file through the callbacks; false when it cannot be opened or read.
bool ReadWhole(const FileCallbacks& files, const char* name, std::vector<unsigned char>& bytes) {
    void* handle = files.open(name);
    if (!handle) {
        return false;
    }
    unsigned char chunk[kReadChunk];
    int n;
    while ((n = files.read(chunk, kReadChunk, handle)) > 0 && (int)bytes.size() < kMaxStreamBytes) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    files.close(handle);
    return !bytes.empty() && (int)bytes.size() < kMaxStreamBytes;
}

} // namespace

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

signed char F_API FSOUND_SetOutput(int outputtype) {
    return outputtype == FSOUND_OUTPUT_WINMM && !Lib().initialised;
}

int F_API FSOUND_GetNumDrivers() {
    Library& lib = Lib();
    ListDrivers(lib);
    return lib.drivers.count;
}

const char* F_API FSOUND_GetDriverName(int id) {
    Library& lib = Lib();
    if (!lib.listed)
        ListDrivers(lib);
    if (id < 0 || id >= lib.drivers.count)
        return nullptr;
    return lib.drivers.names[id];
}

signed char F_API FSOUND_SetDriver(int driver) {
    Library& lib = Lib();
    if (lib.initialised)
        return FALSE;
    if (!lib.listed)
        ListDrivers(lib);
    if (driver != 0 && (driver < 0 || driver >= lib.drivers.count)) {
        std::fprintf(stderr, "fsound: sound driver %d does not exist; the default driver is used\n",
                     driver);
        lib.driver = 0;
        return FALSE;
    }
    lib.driver = driver;
    return TRUE;
}

signed char F_API FSOUND_SetMixer(int mixer) {
    return mixer >= FSOUND_MIXER_AUTODETECT && mixer <= FSOUND_MIXER_QUALITY_MMXP6;
}

signed char F_API FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags*/) {
    Library& lib = Lib();
    if (lib.initialised)
        return FALSE;
    if (mixrate < 4000 || mixrate > 192000 || maxsoftwarechannels < 1 ||
        maxsoftwarechannels > kMaxChannels) {
        std::fprintf(stderr, "fsound: no sound: cannot mix %d channels at %d Hz\n",
                     maxsoftwarechannels, mixrate);
        return FALSE;
    }
    if (!kv_audio_available()) {
        std::fprintf(stderr, "fsound: no sound: this browser has no Web Audio\n");
        return FALSE;
    }
    // The browser mixes at its output's own rate and resamples the track to it.
    lib.channels.assign((size_t)maxsoftwarechannels, Channel{});
    lib.initialised = true;
    return TRUE;
}

void F_API FSOUND_Close() {
    Library& lib = Lib();
    for (FSOUND_STREAM* stream : lib.streams) {
        kv_audio_close(stream->id);
        delete stream;
    }
    lib.streams.clear();
    lib.channels.clear();
    lib.listed = false;
    lib.initialised = false;
}

void F_API FSOUND_SetSFXMasterVolume(int volume) {
    Library& lib = Lib();
    lib.masterVolume = std::clamp(volume, 0, 255);
    ApplyGains(lib);
}

signed char F_API FSOUND_SetVolume(int channel, int vol) {
    return SetChannelVolume(Lib(), channel, vol, false);
}

signed char F_API FSOUND_SetVolumeAbsolute(int channel, int vol) {
    return SetChannelVolume(Lib(), channel, vol, true);
}

signed char F_API FSOUND_IsPlaying(int channel) {
    const Library& lib = Lib();
    for (FSOUND_STREAM* s : lib.streams) {
        if (s->channel == channel && channel >= 0 && kv_audio_playing(s->id)) {
            return TRUE;
        }
    }
    return FALSE;
}

float F_API FSOUND_GetCPUUsage() {
    return 0.0f;
}

FSOUND_STREAM* F_API FSOUND_Stream_OpenMpeg(const char* filename, unsigned int /*mode*/) {
    Library& lib = Lib();
    if (!lib.initialised) {
        std::fprintf(stderr, "fsound: no music: the sound library is not initialised\n");
        return nullptr;
    }
    if (!filename) {
        std::fprintf(stderr, "fsound: no music: no file name\n");
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!ReadWhole(lib.files, filename, bytes)) {
        std::fprintf(stderr, "fsound: no music: %s cannot be read\n", filename);
        return nullptr;
    }
    auto* stream = new FSOUND_STREAM{lib.nextStream++};
    if (!kv_audio_decode(stream->id, bytes.data(), bytes.size(), filename)) {
        std::fprintf(stderr, "fsound: no music: the browser has no audio context\n");
        delete stream;
        return nullptr;
    }
    lib.streams.push_back(stream);
    return stream;
}

int F_API FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    Library& lib = Lib();
    if (!IsOpen(lib, stream))
        return -1;
    if (channel == FSOUND_FREE) {
        channel = 0;
        while (channel < (int)lib.channels.size() && FSOUND_IsPlaying(channel))
            ++channel;
    }
    if (channel < 0 || channel >= (int)lib.channels.size())
        return -1;
    // Every play starts at the beginning: the stream never loops or resumes.
    stream->channel = channel;
    kv_audio_gain(stream->id, Gain(lib, channel));
    kv_audio_play(stream->id);
    return channel;
}

signed char F_API FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    Library& lib = Lib();
    if (!IsOpen(lib, stream))
        return FALSE;
    kv_audio_stop(stream->id);
    stream->channel = -1;
    return TRUE;
}

signed char F_API FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    Library& lib = Lib();
    if (!IsOpen(lib, stream))
        return FALSE;
    kv_audio_close(stream->id);
    lib.streams.erase(std::find(lib.streams.begin(), lib.streams.end(), stream));
    delete stream;
    return TRUE;
}
