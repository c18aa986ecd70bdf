// The span routines in WebAssembly: one build, of 128-bit SIMD, so every set asked for is the
// base one.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3d8/software/sw_raster.h"

namespace kelvarn::sw {

namespace base {
SpanFunction choose(const RasterState& s);
RowFunction chooseRow(const RasterState& s);
} // namespace base

SpanFunction selectSpanFunction(const RasterState& state) {
    return base::choose(state);
}

RowFunction selectRowFunction(const RasterState& state) {
    return base::chooseRow(state);
}

} // namespace kelvarn::sw

namespace kelvarn {

void SetSpanInstructions(SpanInstructions) {}

SpanInstructions GetSpanInstructions() {
    return SpanInstructions::Base;
}

} // namespace kelvarn
