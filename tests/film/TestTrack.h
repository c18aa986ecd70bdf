// A music file for the film tests: seconds of stereo noise (no two stretches alike, so the
// place of any excerpt is found by comparing), encoded by libmp3lame at 44.1 kHz, 192 kbit/s,
// with a LAME info frame, so that decoders trim the encoder's delay.
#pragma once

#include <string>

namespace kelvarn::filmtest {

// False, with a reason, when the file cannot be made.
bool WriteNoiseTrack(const std::string& path, double seconds, std::string& error);

} // namespace kelvarn::filmtest
