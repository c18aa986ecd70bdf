// How far apart two frames of the same size are: the peak signal-to-noise ratio over the three
// colour channels, and the 32 x 32 block whose mean absolute difference is largest (a local
// fault a good overall ratio would hide). Frames are rows of 32-bit pixels, bytes B, G, R, A;
// alpha is left out.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvarn::render {

constexpr int kDiffBlock = 32; // pixels; the last row and column of blocks may be smaller

struct FrameDiff {
    double psnr = 0;                      // dB; +infinity for equal frames
    double worstBlockMad = 0;             // 0..255, of the channel values
    int worstBlockX = 0, worstBlockY = 0; // the block's top-left pixel
};

FrameDiff CompareFrames(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                        uint32_t width, uint32_t height);

} // namespace kelvarn::render
