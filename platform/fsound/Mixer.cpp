/*
 * Mixes the bound streams into a float buffer and converts the sum to 16-bit samples. Each pass of
 * `mix` marks the streams it found on channels, renders them unlocked, then clears the marks and
 * wakes waiters. `bind` and `unbind` first detach a stream and then wait for its mark to clear, so
 * on their return the stream can be rewound or deleted.
 */
#include "platform/fsound/Mixer.h"

#include "platform/fsound/Stream.h"
#include "platform/fsound/fsound.h"

#include <algorithm>
#include <cmath>

namespace kelvarn::fsound {
namespace {

// The CPU figure covers this much real time.
constexpr auto kMeterWindow = std::chrono::milliseconds(250);

} // namespace

void Mixer::reset(int channels, size_t maxFrames) {
    std::lock_guard<std::mutex> hold(lock_);
    channels_.assign(static_cast<size_t>(channels), Channel{});
    master_ = 255;
    voices_.clear();
    // Room for one voice per channel, so that `mix` does not allocate on the audio thread.
    voices_.reserve(static_cast<size_t>(channels));
    buffer_.assign(2 * maxFrames, 0.0f);
    windowStart_ = {};
    busy_ = {};
    cpuUsage_.store(0.0f, std::memory_order_relaxed);
}

bool Mixer::setVolume(int channel, int volume, bool absolute) {
    std::lock_guard<std::mutex> hold(lock_);
    if (channel < 0 || channel >= static_cast<int>(channels_.size()))
        return false;
    channels_[channel].volume = std::clamp(volume, 0, 255);
    channels_[channel].absolute = absolute;
    return true;
}

void Mixer::setMasterVolume(int volume) {
    std::lock_guard<std::mutex> hold(lock_);
    master_ = std::clamp(volume, 0, 255);
}

// The stream must be off its channel before the wait: the lock is released meanwhile, and a stream
// still in the table could be marked again by the next pass.
void Mixer::waitIdle(std::unique_lock<std::mutex>& held, FSOUND_STREAM* stream) {
    idle_.wait(held, [stream] { return !stream->mixing; });
}

int Mixer::bind(int channel, FSOUND_STREAM* stream) {
    std::unique_lock<std::mutex> held(lock_);
    const int count = static_cast<int>(channels_.size());
    if (channel == FSOUND_FREE) {
        channel = -1;
        for (int i = 0; i < count && channel < 0; ++i)
            if (!channels_[i].stream)
                channel = i;
    }
    // Also catches FSOUND_FREE with all channels taken; nothing has been changed yet.
    if (channel < 0 || channel >= count)
        return -1;
    if (stream->channel >= 0) {
        channels_[stream->channel].stream = nullptr;
        stream->channel = -1;
    }
    // The replaced stream is only detached, not deleted; it stays open for its owner to play again
    // or close.
    if (FSOUND_STREAM* previous = channels_[channel].stream) {
        channels_[channel].stream = nullptr;
        previous->channel = -1;
        waitIdle(held, previous);
    }
    waitIdle(held, stream);
    channels_[channel].stream = stream;
    stream->channel = channel;
    return channel;
}

void Mixer::unbind(FSOUND_STREAM* stream) {
    std::unique_lock<std::mutex> held(lock_);
    if (stream->channel >= 0 && stream->channel < static_cast<int>(channels_.size()))
        channels_[stream->channel].stream = nullptr;
    stream->channel = -1;
    waitIdle(held, stream);
}

bool Mixer::isPlaying(int channel) {
    std::lock_guard<std::mutex> hold(lock_);
    return channel >= 0 && channel < static_cast<int>(channels_.size()) &&
           channels_[channel].stream != nullptr;
}

void Mixer::mix(int16_t* out, size_t frames) {
    const auto start = std::chrono::steady_clock::now();
    // The buffer holds two floats per frame. Larger requests are mixed in pieces: 2500 frames with
    // room for 1024 go as 1024, 1024 and 452. `reset` must have given room for at least one frame,
    // or the loop would make no progress.
    const size_t capacity = buffer_.size() / 2;
    while (frames > 0) {
        const size_t n = std::min(frames, capacity);
        std::fill(buffer_.begin(), buffer_.begin() + 2 * n, 0.0f);
        {
            std::lock_guard<std::mutex> hold(lock_);
            voices_.clear();
            for (Channel& c : channels_) {
                if (!c.stream)
                    continue;
                // Volume 128 under master 128 gives about 0.50 * 0.50 = 0.25; an absolute channel
                // skips the master and stays at 0.50.
                float gain = c.volume / 255.0f;
                if (!c.absolute)
                    gain *= master_ / 255.0f;
                // Set under the same lock that reads the table, so `unbind` either removes the
                // stream before it is picked up or sees the mark and waits.
                c.stream->mixing = true;
                voices_.push_back({c.stream, gain, true});
            }
        }
        for (Voice& v : voices_)
            v.playing = v.stream->render(buffer_.data(), n, v.gain);
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (Voice& v : voices_) {
                v.stream->mixing = false;
                // The channel is already -1 if the main thread detached the stream during the
                // render; then there is no slot to free.
                if (!v.playing && v.stream->channel >= 0) {
                    channels_[v.stream->channel].stream = nullptr;
                    v.stream->channel = -1;
                }
            }
        }
        if (!voices_.empty())
            idle_.notify_all();
        for (size_t i = 0; i < 2 * n; ++i) {
            // Loud streams can add up beyond full scale; clamping keeps them from wrapping round
            // in 16 bits. A sum of 1.5 becomes 32767.
            const float s = std::clamp(buffer_[i], -1.0f, 1.0f);
            out[i] = static_cast<int16_t>(std::lrint(s * 32767.0f));
        }
        out += 2 * n;
        frames -= n;
    }
    measure(start);
}

// Adds up the time spent in `mix` and publishes its share once the window is full: 25 ms busy over
// 250 ms gives 10 percent. A zero `windowStart_` means no window has begun since `reset`.
void Mixer::measure(std::chrono::steady_clock::time_point start) {
    const auto end = std::chrono::steady_clock::now();
    if (windowStart_ == std::chrono::steady_clock::time_point{})
        windowStart_ = start;
    busy_ += end - start;
    const auto span = end - windowStart_;
    if (span >= kMeterWindow) {
        const double share = std::chrono::duration<double>(busy_).count() /
                             std::chrono::duration<double>(span).count();
        cpuUsage_.store(static_cast<float>(std::clamp(share * 100.0, 0.0, 100.0)),
                        std::memory_order_relaxed);
        windowStart_ = end;
        busy_ = {};
    }
}

} // namespace kelvarn::fsound
