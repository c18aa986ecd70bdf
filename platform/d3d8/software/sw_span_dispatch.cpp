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

SpanFunction selectSpanFunction(const RasterState& state) {
    switch (inUse()) {
    case SpanInstructions::Avx512:
        return avx512::choose(state);
    case SpanInstructions::Avx2:
        return avx2::choose(state);
    default:
        return base::choose(state);
    }
}

RowFunction selectRowFunction(const RasterState& state) {
    switch (inUse()) {
    case SpanInstructions::Avx512:
        return avx512::chooseRow(state);
    case SpanInstructions::Avx2:
        return avx2::chooseRow(state);
    default:
        return base::chooseRow(state);
    }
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
