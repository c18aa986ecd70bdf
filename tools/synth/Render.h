// Renders a Score to a stereo mix at kSampleRate, normalised so its peak is `peak`.
#pragma once

#include "tools/synth/Dsp.h"
#include "tools/synth/Score.h"

namespace kelvarn::synth {

struct MixReport {
    double seconds = 0;
    float rawPeak = 0; // before normalising
    float rmsDb = 0;   // of the normalised mix, dBFS
};

Bus RenderScore(const Score& score, float peak, MixReport& report);

} // namespace kelvarn::synth
