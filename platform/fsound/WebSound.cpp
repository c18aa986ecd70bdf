// The FSOUND calls in a browser that need the output: decoding and playing in Web Audio (the
// others are Library.cpp's).
//
// The stream's file is read whole through the file callbacks when it is opened and handed to
// the browser's own MP3 decoder; the decoded track plays through a gain node of the one audio
// context, which the page makes in the user's click on Launch (browsers let sound start only
// from a user's action). Driver 0 is the browser's audio output, the only one. The browser
// decodes and mixes on threads of its own, so the program's CPU usage for sound is what it
// spends in these calls: nothing measurable, reported as 0.
#include "platform/fsound/Library.h"
#include "platform/fsound/fsound.h"
#include "platform/web/kelvarn_web.h"
#include "platform/win32/wintypes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using kelvarn::fsound::FileCallbacks;
using kelvarn::fsound::Lib;
using kelvarn::fsound::Library;

struct FSOUND_STREAM {
    int id;
    int channel = -1; // the channel it plays on, -1 while stopped
};

namespace {

constexpr int kReadChunk = 65536;
constexpr int kMaxStreamBytes = 256 << 20; // beyond this a "music file" is not one

struct Channel {
    int volume = 255;
    bool absolute = false;
};

// The Web Audio side, beside the library's state.
struct Output {
    std::vector<Channel> channels;
    int nextStream = 1;
};

Output& Out() {
    static Output* output = new Output;
    return *output;
}

// A channel's gain: its volume / 255, times the SFX master volume / 255 unless it is absolute.
float Gain(int channel) {
    const std::vector<Channel>& channels = Out().channels;
    if (channel < 0 || channel >= (int)channels.size()) {
        return 1.0f;
    }
    const Channel& c = channels[channel];
    float gain = c.volume / 255.0f;
    return c.absolute ? gain : gain * (Lib().masterVolume / 255.0f);
}

void ApplyGains() {
    for (FSOUND_STREAM* s : Lib().streams) {
        if (s->channel >= 0) {
            kv_audio_gain(s->id, Gain(s->channel));
        }
    }
}

bool SetChannelVolume(int channel, int vol, bool absolute) {
    std::vector<Channel>& channels = Out().channels;
    if (!Lib().initialised || channel < 0 || channel >= (int)channels.size()) {
        return false;
    }
    channels[channel] = Channel{std::clamp(vol, 0, 255), absolute};
    ApplyGains();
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

std::vector<std::string> kelvarn::fsound::OutputDeviceNames() {
    if (!kv_audio_available()) {
        return {};
    }
    return {"Web Audio (the browser's audio output)"};
}

signed char F_API FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int /*flags*/) {
    Library& lib = Lib();
    if (lib.initialised)
        return FALSE;
    if (!kelvarn::fsound::CanMix(mixrate, maxsoftwarechannels))
        return FALSE;
    if (!kv_audio_available()) {
        std::fprintf(stderr, "fsound: no sound: this browser has no Web Audio\n");
        return FALSE;
    }
    // The browser mixes at its output's own rate and resamples the track to it.
    Out().channels.assign((size_t)maxsoftwarechannels, Channel{});
    lib.initialised = true;
    return TRUE;
}

void F_API FSOUND_Close() {
    Library& lib = Lib();
    for (FSOUND_STREAM* stream : lib.streams) {
        kv_audio_close(stream->id);
        delete stream;
    }
    lib.closed();
    Out().channels.clear();
}

void F_API FSOUND_SetSFXMasterVolume(int volume) {
    Lib().masterVolume = std::clamp(volume, 0, 255);
    ApplyGains();
}

signed char F_API FSOUND_SetVolume(int channel, int vol) {
    return SetChannelVolume(channel, vol, false);
}

signed char F_API FSOUND_SetVolumeAbsolute(int channel, int vol) {
    return SetChannelVolume(channel, vol, true);
}

signed char F_API FSOUND_IsPlaying(int channel) {
    for (FSOUND_STREAM* s : Lib().streams) {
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
    auto* stream = new FSOUND_STREAM{Out().nextStream++};
    if (!kv_audio_decode(stream->id, bytes.data(), bytes.size(), filename)) {
        std::fprintf(stderr, "fsound: no music: the browser has no audio context\n");
        delete stream;
        return nullptr;
    }
    lib.streams.push_back(stream);
    return stream;
}

int F_API FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    if (!Lib().isOpen(stream))
        return -1;
    const int channels = (int)Out().channels.size();
    if (channel == FSOUND_FREE) {
        channel = 0;
        while (channel < channels && FSOUND_IsPlaying(channel))
            ++channel;
    }
    if (channel < 0 || channel >= channels)
        return -1;
    // Every play starts at the beginning: the stream never loops or resumes.
    stream->channel = channel;
    kv_audio_gain(stream->id, Gain(channel));
    kv_audio_play(stream->id);
    return channel;
}

signed char F_API FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    if (!Lib().isOpen(stream))
        return FALSE;
    kv_audio_stop(stream->id);
    stream->channel = -1;
    return TRUE;
}

signed char F_API FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    if (!FSOUND_Stream_Stop(stream))
        return FALSE;
    kv_audio_close(stream->id);
    Lib().forget(stream);
    delete stream;
    return TRUE;
}
