// One MPEG stream: its decoder, read through the file callbacks, and its rate converter.
//
// The main thread opens, rewinds and closes a stream while no channel holds it; while a channel
// holds it, only the audio thread renders it. `channel` and `mixing` belong to the mixer and
// are read and written only under the mixer's lock.
#pragma once

#include "platform/fsound/FileIo.h"
#include "platform/fsound/Resampler.h"

#include <cstddef>
#include <sys/types.h>

typedef struct mpg123_handle_struct mpg123_handle;

struct FSOUND_STREAM final : kelvarn::fsound::FrameSource {
    // Opens `name` through `files` and reads the first frame; prints why and returns nullptr
    // when the file cannot be opened or holds no MPEG audio.
    static FSOUND_STREAM* open(const char* name, const kelvarn::fsound::FileCallbacks& files,
                               long outRate);
    ~FSOUND_STREAM();

    // Back to the first sample.
    void rewind();
    // Adds up to `frames` stereo frames times `gain` into `mix`; returns false once the stream
    // has played to its end.
    bool render(float* mix, size_t frames, float gain);

    bool nextFrame(float* lr) override;

    // Mixer state, under the mixer's lock.
    int channel = -1;
    bool mixing = false;

    // Main-thread state.
    bool started = false;

private:
    FSOUND_STREAM() = default;
    bool refill();
    bool readFormat();

    kelvarn::fsound::FileCallbacks files_{};
    void* file_ = nullptr;
    mpg123_handle* decoder_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
    long outRate_ = 0;
    bool decoderDone_ = false;
    kelvarn::fsound::Resampler resampler_;

    static constexpr size_t kDecodeFloats = 4608;
    float decoded_[kDecodeFloats];
    size_t decodedCount_ = 0;
    size_t decodedPos_ = 0;

    static constexpr size_t kChunkFrames = 512;
    float chunk_[2 * kChunkFrames];

    // The decoder's reader, over the file callbacks.
    static ssize_t readAdapter(void* self, void* buffer, size_t bytes);
    static off_t seekAdapter(void* self, off_t offset, int whence);
};
