// Writing a rendered mix: MP3 through libmp3lame (constant bit rate, joint stereo) or a 16-bit
// WAV for inspection. Both return false with a short reason in `error`.
#pragma once

#include "tools/synth/Dsp.h"

#include <string>

namespace kelvarn::synth {

bool WriteMp3(const Bus& mix, int kbps, const std::string& path, std::string& error);
bool WriteWav(const Bus& mix, const std::string& path, std::string& error);

} // namespace kelvarn::synth
