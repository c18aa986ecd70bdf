/*
 * Slides a window of four stereo frames over the input and interpolates between the middle two.
 * run() shifts in a frame for each whole step that frac_ has advanced, then evaluates the cubic at
 * the remaining fraction. reset() has to come before a new stream, since the window, counters and
 * end flags persist between calls.
 */
#include "platform/fsound/Resampler.h"

namespace kelvarn::fsound {

void Resampler::reset(long inRate, long outRate) {
    setRates(inRate, outRate);
    for (auto& frame : x_)
        frame[0] = frame[1] = 0.0f;
    // Three shifts bring the first input frame into x1.
    frac_ = 3.0;
    sourceEnded_ = false;
    shifts_ = 0;
    realFrames_ = 0;
    finished_ = false;
}

void Resampler::setRates(long inRate, long outRate) {
    // 22050 to 44100 gives 0.5, so two outputs per input frame; a rate of zero or less falls back
    // to 1.0.
    step_ = (inRate > 0 && outRate > 0) ? static_cast<double>(inRate) / outRate : 1.0;
}

void Resampler::shift(FrameSource& source) {
    for (int i = 0; i < 3; ++i) {
        x_[i][0] = x_[i + 1][0];
        x_[i][1] = x_[i + 1][1];
    }
    // Once the source has reported its end it is not asked again.
    if (!sourceEnded_ && source.nextFrame(x_[3])) {
        ++realFrames_;
    } else {
        sourceEnded_ = true;
        x_[3][0] = x_[3][1] = 0.0f;
    }
    ++shifts_;
}

size_t Resampler::run(float* out, size_t frames, FrameSource& source) {
    size_t written = 0;
    while (written < frames && !finished_) {
        while (frac_ >= 1.0) {
            shift(source);
            frac_ -= 1.0;
        }
        // x1 holds input frame shifts_ - 3; past the last real frame the output ends.
        if (sourceEnded_ && shifts_ - 3 >= realFrames_) {
            // With one real frame, the third shift gives 3 - 3 = 0 and it is still output; the
            // fourth gives 1 and ends the stream.
            finished_ = true;
            break;
        }
        const float t = static_cast<float>(frac_);
        for (int c = 0; c < 2; ++c) {
            const float x0 = x_[0][c], x1 = x_[1][c], x2 = x_[2][c], x3 = x_[3][c];
            out[2 * written + c] = x1 + 0.5f * t *
                                            (x2 - x0 +
                                             t * (2.0f * x0 - 5.0f * x1 + 4.0f * x2 - x3 +
                                                  t * (3.0f * (x1 - x2) + x3 - x0)));
        }
        ++written;
        frac_ += step_;
    }
    return written;
}

} // namespace kelvarn::fsound
