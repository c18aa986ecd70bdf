// Resizing and mip reduction of 32-bit texel rows (0xAARRGGBB), for texture creation.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvarn::d3dx {

struct TexelImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> texels; // rows top to bottom
};

// Resizes to width x height. pointSample takes the texel under each target centre; otherwise
// every target texel is the coverage-weighted mean of the source texels under its footprint
// (a box filter).
TexelImage Resize(const TexelImage& src, uint32_t width, uint32_t height, bool pointSample);

// The next mip level: max(1, w / 2) x max(1, h / 2), each texel the rounded mean of the 2 x 2
// (or 2 x 1 at a side of 1) block above it, or its top-left texel when pointSample is set.
TexelImage HalveForMip(const TexelImage& src, bool pointSample);

} // namespace kelvarn::d3dx
