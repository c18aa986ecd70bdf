// The software mixer: a table of channels, each holding at most one stream, mixed into 16-bit
// stereo on SDL's audio thread, with the CPU meter of that thread.
//
// The channel table is the only state the two threads share. The audio thread takes the lock
// twice per buffer, to copy the bindings and gains and to record the streams that ended; it
// decodes and mixes without it. `unbind` waits until the audio thread has left the stream.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct FSOUND_STREAM;

namespace kelvarn::fsound {

class Mixer {
public:
    // Main thread, no audio thread running: `channels` silent channels at volume 255.
    void reset(int channels, size_t maxFrames);
    int channelCount() const { return static_cast<int>(channels_.size()); }

    // Main thread. Volumes are 0..255.
    bool setVolume(int channel, int volume, bool absolute);
    void setMasterVolume(int volume);
    // Puts `stream` on `channel` (FSOUND_FREE: the first free one), replacing what played
    // there; returns the channel or -1.
    int bind(int channel, FSOUND_STREAM* stream);
    // Takes the stream off its channel and returns once the audio thread no longer renders it.
    void unbind(FSOUND_STREAM* stream);
    bool isPlaying(int channel);

    // Audio thread: fills `frames` interleaved 16-bit stereo frames.
    void mix(int16_t* out, size_t frames);

    float cpuUsage() const { return cpuUsage_.load(std::memory_order_relaxed); }

private:
    struct Channel {
        FSOUND_STREAM* stream = nullptr;
        int volume = 255;
        bool absolute = false;
    };
    struct Voice {
        FSOUND_STREAM* stream;
        float gain;
        bool playing;
    };
    void waitIdle(std::unique_lock<std::mutex>& held, FSOUND_STREAM* stream);
    void measure(std::chrono::steady_clock::time_point start);

    std::mutex lock_;
    std::condition_variable idle_;
    std::vector<Channel> channels_;
    int master_ = 255;

    // Audio thread only.
    std::vector<Voice> voices_;
    std::vector<float> buffer_;
    std::chrono::steady_clock::time_point windowStart_{};
    std::chrono::steady_clock::duration busy_{};

    std::atomic<float> cpuUsage_{0.0f};
};

} // namespace kelvarn::fsound
