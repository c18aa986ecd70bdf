// Rate conversion of a stereo float stream by 4-point cubic (Catmull-Rom) interpolation.
//
// The converter pulls input frames one at a time from a FrameSource and writes output frames
// at the output rate. At equal rates it passes the input through sample for sample. Once the
// source has ended, the last input frames are flushed against silence, so N input frames give
// about N * outRate / inRate output frames.
#pragma once

#include <cstddef>

namespace kelvarn::fsound {

class FrameSource {
public:
    // Stores one stereo frame in lr[0], lr[1]; false when the input has ended.
    virtual bool nextFrame(float* lr) = 0;

protected:
    ~FrameSource() = default;
};

class Resampler {
public:
    // Starts over: empty history, output time 0 at the first input frame.
    void reset(long inRate, long outRate);
    // Changes the ratio without losing the history (a stream whose rate changes midway).
    void setRates(long inRate, long outRate);
    // Writes up to `frames` interleaved stereo frames; fewer once the input is exhausted.
    size_t run(float* out, size_t frames, FrameSource& source);
    bool finished() const { return finished_; }

private:
    void shift(FrameSource& source);

    double step_ = 1.0; // input frames per output frame
    double frac_ = 0.0; // position of the next output between x1 (0) and x2 (1)
    float x_[4][2] = {};
    bool sourceEnded_ = false;
    long long shifts_ = 0;     // frames shifted into x3, silence after the end included
    long long realFrames_ = 0; // frames the source gave
    bool finished_ = false;
};

} // namespace kelvarn::fsound
