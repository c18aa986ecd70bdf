// Tileable noise for the picture generators.
//
// Value noise on an integer lattice that wraps with `period` cells, so a picture made from it
// tiles when the period divides the picture into whole cells. Fbm sums octaves, doubling the
// frequency and the period each time. All results lie in 0..1.
#pragma once

#include <cstdint>

namespace kelvarn::tex {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed);
// A hash as a float in 0..1.
float HashUnit(uint32_t x, uint32_t y, uint32_t seed);

// x, y in lattice cells; the lattice repeats every periodX cells across and periodY down.
float ValueNoise(float x, float y, int periodX, int periodY, uint32_t seed);
// u, v in 0..1 across the tile; `cells` lattice cells across the first octave.
float Fbm(float u, float v, int cells, int octaves, float persistence, uint32_t seed);
// Fbm with different cell counts across and down: streaks along the axis with fewer cells.
float FbmAniso(float u, float v, int cellsX, int cellsY, int octaves, float persistence,
               uint32_t seed);

} // namespace kelvarn::tex
