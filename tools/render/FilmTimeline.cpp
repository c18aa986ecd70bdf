#include "tools/render/FilmTimeline.h"

#include <algorithm>

namespace kelvarn::render {

// Frame n is taken at music unit startUnit_ + 40 n / fps: all the arithmetic below is on
// whole numbers of 1 / (40 fps) seconds, so no frame lands on the wrong side of a tick.

FilmTimeline::FilmTimeline(uint32_t firstTick, uint32_t lastTick, uint32_t fps)
    : fps_(fps), startUnit_(firstTick == 1 ? 0 : uint64_t{kSplashTicks} + firstTick - 1),
      endUnit_(uint64_t{kSplashTicks} + lastTick) {
    frameCount_ = firstFrameAtOrAfter(endUnit_);
}

uint64_t FilmTimeline::firstFrameAtOrAfter(uint64_t unit) const {
    if (unit <= startUnit_) {
        return 0;
    }
    return ((unit - startUnit_) * fps_ + kTicksPerSecond - 1) / kTicksPerSecond;
}

uint64_t FilmTimeline::splashFrames() const {
    return std::min(firstFrameAtOrAfter(kSplashTicks), frameCount_);
}

uint32_t FilmTimeline::tickOfFrame(uint64_t frame) const {
    const uint64_t scaled = startUnit_ * fps_ + kTicksPerSecond * frame; // unit times fps
    if (scaled < uint64_t{kSplashTicks} * fps_) {
        return kSplashFrame;
    }
    return static_cast<uint32_t>(scaled / fps_ - kSplashTicks + 1);
}

uint64_t FilmTimeline::framesOfTick(uint32_t tick) const {
    if (tick == kSplashFrame) {
        return 0;
    }
    const uint64_t from = uint64_t{kSplashTicks} + tick - 1; // the tick's first unit
    if (from < startUnit_ || from >= endUnit_) {
        return 0;
    }
    const uint64_t first = std::min(firstFrameAtOrAfter(from), frameCount_);
    const uint64_t end = std::min(firstFrameAtOrAfter(from + 1), frameCount_);
    return end - first;
}

int64_t FilmTimeline::trackStartSample(uint32_t rate) const {
    return static_cast<int64_t>((startUnit_ * rate + kTicksPerSecond / 2) / kTicksPerSecond);
}

int64_t FilmTimeline::lengthInSamples(uint32_t rate) const {
    return static_cast<int64_t>((frameCount_ * rate + fps_ - 1) / fps_);
}

} // namespace kelvarn::render
