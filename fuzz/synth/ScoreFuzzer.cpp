// Fuzz target: any text as a score for kelvarn-synth. It parses into a score no longer than the
// synthesiser renders, or is refused with a line number; never a crash or an endless loop.
#include "tools/synth/Score.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelvarn::synth::Score score;
    std::string error;
    if (kelvarn::synth::ParseScore(std::string(reinterpret_cast<const char*>(data), size), score,
                                   error)) {
        double seconds = score.preroll + score.tail;
        for (const kelvarn::synth::Section& s : score.sections)
            seconds += s.bars * score.secondsPerBar();
        if (!(seconds <= kelvarn::synth::kMaxSeconds + 1e-6))
            __builtin_trap();
    }
    return 0;
}
