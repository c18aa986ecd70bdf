/*
 * Scales 32-bit texel images, either by picking single source texels or by averaging. Resize
 * handles any target size: its averaging path builds the taps of each axis once with boxTaps, then
 * sums their products for each target texel. HalveForMip needs only whole blocks, so it works in
 * integers. All four channels, alpha included, are treated alike and independently.
 */
#include "platform/d3dx/Resample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvarn::d3dx {

namespace {

using Accum = std::array<double, 4>;

void addTexel(Accum& acc, uint32_t t, double weight) {
    for (int c = 0; c < 4; ++c) {
        acc[c] += weight * double((t >> (8 * c)) & 255);
    }
}

// Divides by the summed weight, so the taps needn't add up to 1, and rounds halves up. The clamp
// keeps a channel from spilling into its neighbour's bits.
uint32_t packTexel(const Accum& acc, double totalWeight) {
    uint32_t t = 0;
    for (int c = 0; c < 4; ++c) {
        const double v = std::clamp(std::floor(acc[c] / totalWeight + 0.5), 0.0, 255.0);
        t |= uint32_t(v) << (8 * c);
    }
    return t;
}

// One axis of a box resize: for target index i, the source texels covering
// [i * n / m, (i + 1) * n / m) with the share of each one.
struct Tap {
    uint32_t index;
    double weight;
};

// From 3 to 2 the scale is 1.5: target 0 takes texel 0 with weight 1 and texel 1 with 0.5, target
// 1 takes texel 1 with 0.5 and texel 2 with 1.
std::vector<std::vector<Tap>> boxTaps(uint32_t from, uint32_t to) {
    std::vector<std::vector<Tap>> taps(to);
    const double scale = double(from) / double(to);
    for (uint32_t i = 0; i < to; ++i) {
        const double lo = i * scale, hi = (i + 1) * scale;
        // The test against from stops a hi rounded slightly too high from reaching past the last
        // texel.
        for (uint32_t s = uint32_t(lo); s < from && double(s) < hi; ++s) {
            const double w = std::min(hi, double(s + 1)) - std::max(lo, double(s));
            if (w > 0) {
                taps[i].push_back({s, w});
            }
        }
    }
    return taps;
}

} // namespace

TexelImage Resize(const TexelImage& src, uint32_t width, uint32_t height, bool pointSample) {
    TexelImage out;
    out.width = width;
    out.height = height;
    out.texels.resize(size_t(width) * height);
    if (src.width == width && src.height == height) {
        out.texels = src.texels;
        return out;
    }
    if (pointSample) {
        for (uint32_t y = 0; y < height; ++y) {
            // This is (y + 0.5) * src.height / height in whole numbers: from 4 rows to 2, rows 1
            // and 3 are taken. The result stays below src.height, and 64 bits keep the product
            // from overflowing.
            const uint32_t sy =
                uint32_t((uint64_t(y) * 2 + 1) * src.height / (uint64_t(height) * 2));
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t sx =
                    uint32_t((uint64_t(x) * 2 + 1) * src.width / (uint64_t(width) * 2));
                out.texels[size_t(y) * width + x] = src.texels[size_t(sy) * src.width + sx];
            }
        }
        return out;
    }
    const auto xTaps = boxTaps(src.width, width);
    const auto yTaps = boxTaps(src.height, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            Accum acc{};
            double total = 0;
            for (const Tap& ty : yTaps[y]) {
                for (const Tap& tx : xTaps[x]) {
                    const double w = ty.weight * tx.weight;
                    addTexel(acc, src.texels[size_t(ty.index) * src.width + tx.index], w);
                    total += w;
                }
            }
            out.texels[size_t(y) * width + x] = packTexel(acc, total);
        }
    }
    return out;
}

TexelImage HalveForMip(const TexelImage& src, bool pointSample) {
    TexelImage out;
    out.width = std::max(1u, src.width / 2);
    out.height = std::max(1u, src.height / 2);
    out.texels.resize(size_t(out.width) * out.height);
    // A side of 1 can't be halved, so its step of 1 keeps the block inside the image. With an odd
    // side the last column or row isn't read: width 5 gives 2 texels, from columns 0 to 3.
    const uint32_t stepX = src.width > 1 ? 2 : 1, stepY = src.height > 1 ? 2 : 1;
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint32_t sx = x * stepX, sy = y * stepY;
            if (pointSample) {
                out.texels[size_t(y) * out.width + x] = src.texels[size_t(sy) * src.width + sx];
                continue;
            }
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t dy = 0; dy < stepY; ++dy) {
                for (uint32_t dx = 0; dx < stepX; ++dx) {
                    const uint32_t t = src.texels[size_t(sy + dy) * src.width + sx + dx];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += (t >> (8 * c)) & 255;
                    }
                }
            }
            const uint32_t n = stepX * stepY;
            uint32_t t = 0;
            for (int c = 0; c < 4; ++c) {
                // Adding n / 2 rounds to nearest: a sum of 6 over 4 texels gives 8 / 4 = 2. The
                // largest sum, 1020, gives 255, so no clamp is needed.
                t |= ((sum[c] + n / 2) / n) << (8 * c);
            }
            out.texels[size_t(y) * out.width + x] = t;
        }
    }
    return out;
}

} // namespace kelvarn::d3dx
