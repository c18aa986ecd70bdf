// The clock of the software device's stage counters: cheap enough to read around every draw
// and every tile (a few nanoseconds). On x86-64 it is the time-stamp counter, turned into
// nanoseconds by the rate it kept against the steady clock since the backend started; elsewhere
// it is the steady clock itself.
#pragma once

#include <chrono>
#include <cstdint>
#ifdef __x86_64__
#include <x86intrin.h>
#endif

namespace kelvarn::sw {

inline uint64_t StageTicks() {
#ifdef __x86_64__
    return __rdtsc();
#else
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

// Ticks into nanoseconds.
class StageRate {
public:
    StageRate() : ticks0_(StageTicks()), time0_(std::chrono::steady_clock::now()) {}

    uint64_t nanoseconds(uint64_t ticks) const {
#ifdef __x86_64__
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - time0_)
                .count();
        const uint64_t elapsed = StageTicks() - ticks0_;
        // Before a microsecond has gone by the rate is not known well: a tick is taken for 1/3 ns
        // (3 GHz), which no figure read that early depends on.
        const double perTick = ns > 1000.0 && elapsed > 0 ? ns / (double)elapsed : 1.0 / 3.0;
        return (uint64_t)((double)ticks * perTick);
#else
        return ticks;
#endif
    }

private:
    uint64_t ticks0_;
    std::chrono::steady_clock::time_point time0_;
};

} // namespace kelvarn::sw
