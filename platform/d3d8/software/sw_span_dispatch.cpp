// Picks the span routine of a state from the build for the best instruction set this CPU has,
// or from the set a test or benchmark asked for.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3d8/software/sw_raster.h"

#include <atomic>

namespace kelvarn::sw {

namespace base {
SpanFunction choose(const RasterState& s);
RowFunction chooseRow(const RasterState& s);
} // namespace base
namespace avx2 {
SpanFunction choose(const RasterState& s);
RowFunction chooseRow(const RasterState& s);
} // namespace avx2
namespace avx512 {
SpanFunction choose(const RasterState& s);
RowFunction chooseRow(const RasterState& s);
} // namespace avx512

namespace {

std::atomic<SpanInstructions> requested{SpanInstructions::Best};

SpanInstructions bestForThisCpu() {
    static const SpanInstructions best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vbmi")) {
            return SpanInstructions::Avx512;
        }
        return __builtin_cpu_supports("avx2") ? SpanInstructions::Avx2 : SpanInstructions::Base;
    }();
    return best;
}

SpanInstructions inUse() {
    SpanInstructions best = bestForThisCpu();
    SpanInstructions set = requested.load(std::memory_order_relaxed);
    return set == SpanInstructions::Best || set > best ? best : set;
}

} // namespace

namespace {

// The choosers of one build.
struct Build {
    SpanFunction (*choose)(const RasterState&);
    RowFunction (*chooseRow)(const RasterState&);
};

const Build& buildInUse() {
    static constexpr Build kBase{base::choose, base::chooseRow};
    static constexpr Build kAvx2{avx2::choose, avx2::chooseRow};
    static constexpr Build kAvx512{avx512::choose, avx512::chooseRow};
    switch (inUse()) {
    case SpanInstructions::Avx512:
        return kAvx512;
    case SpanInstructions::Avx2:
        return kAvx2;
    default:
        return kBase;
    }
}

} // namespace

SpanFunction selectSpanFunction(const RasterState& state) {
    return buildInUse().choose(state);
}

RowFunction selectRowFunction(const RasterState& state) {
    return buildInUse().chooseRow(state);
}

} // namespace kelvarn::sw

namespace kelvarn {

void SetSpanInstructions(SpanInstructions set) {
    sw::requested.store(set, std::memory_order_relaxed);
}

SpanInstructions GetSpanInstructions() {
    return sw::inUse();
}

} // namespace kelvarn
