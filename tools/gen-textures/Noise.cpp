/*
 * Produces repeatable pseudo-random values and smooth noise from integer hashes, with no stored
 * state. Fbm calls FbmAniso, which sums ValueNoise octaves, and each of those blends four HashUnit
 * lattice corners.
 */
#include "tools/gen-textures/Noise.h"

#include <cmath>

namespace kelvarn::tex {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float HashUnit(uint32_t x, uint32_t y, uint32_t seed) {
    // Keeps 24 bits because a float holds integers of that size exactly; both 0 and 1 can occur.
    return float(Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF);
}

static float Smooth(float t) {
    return t * t * (3.f - 2.f * t);
}

float ValueNoise(float x, float y, int periodX, int periodY, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = Smooth(x - fx), ty = Smooth(y - fy);
    auto corner = [&](int cx, int cy) {
        // Wrapping the corner instead of the position makes the last cell blend into the first.
        // Periods must be positive.
        cx = ((cx % periodX) + periodX) % periodX;
        cy = ((cy % periodY) + periodY) % periodY;
        return HashUnit(uint32_t(cx), uint32_t(cy), seed);
    };
    float a = corner(ix, iy), b = corner(ix + 1, iy);
    float c = corner(ix, iy + 1), d = corner(ix + 1, iy + 1);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

float FbmAniso(float u, float v, int cellsX, int cellsY, int octaves, float persistence,
               uint32_t seed) {
    float sum = 0, norm = 0, amp = 1;
    int px = cellsX, py = cellsY;
    for (int o = 0; o < octaves; ++o) {
        // Position and period double together, so each octave still tiles; the changed seed keeps
        // octaves from repeating one pattern.
        sum += amp * ValueNoise(u * float(px), v * float(py), px, py, seed + uint32_t(o) * 977u);
        norm += amp;
        amp *= persistence;
        px *= 2;
        py *= 2;
    }
    // Dividing by the summed weights keeps the range; `octaves` must be at least 1.
    return sum / norm;
}

float Fbm(float u, float v, int cells, int octaves, float persistence, uint32_t seed) {
    return FbmAniso(u, v, cells, cells, octaves, persistence, seed);
}

} // namespace kelvarn::tex
