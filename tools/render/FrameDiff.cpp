#include "tools/render/FrameDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kelvarn::render {

FrameDiff CompareFrames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                        uint32_t width, uint32_t height) {
    FrameDiff d;
    double squares = 0;
    for (uint32_t by = 0; by < height; by += kDiffBlock) {
        for (uint32_t bx = 0; bx < width; bx += kDiffBlock) {
            uint64_t absolute = 0, samples = 0;
            for (uint32_t y = by; y < std::min(height, by + kDiffBlock); ++y) {
                for (uint32_t x = bx; x < std::min(width, bx + kDiffBlock); ++x) {
                    uint32_t p = a[(size_t)y * width + x], q = b[(size_t)y * width + x];
                    for (int s : {0, 8, 16}) {
                        int e = (int)((p >> s) & 0xff) - (int)((q >> s) & 0xff);
                        absolute += (uint64_t)std::abs(e);
                        squares += (double)(e * e);
                        ++samples;
                    }
                }
            }
            double mad = (double)absolute / (double)samples;
            if (mad > d.worstBlockMad) {
                d.worstBlockMad = mad;
                d.worstBlockX = (int)bx;
                d.worstBlockY = (int)by;
            }
        }
    }
    double mse = squares / (3.0 * width * height);
    d.psnr =
        mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
    return d;
}

} // namespace kelvarn::render
