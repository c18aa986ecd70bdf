// Lightmap layout: one square lightmap per non-empty BSP list.
//
// All polygons of a list lie in its node's plane. They are projected on that plane along a grid
// of texels of texelSize x texelSize units whose axes follow the world axes nearest the plane.
// Polygons whose footprints touch form one chart (an island); each chart is its bounding
// rectangle plus kPadding texels on every side, and the charts are packed into the smallest
// power-of-two square that holds them, at most maxSize texels wide. A list whose charts do not
// fit is laid out again with twice the texel size until they do.
//
// Texel (i, j) of a chart is centred on the plane point (u0 + (i - kPadding) texelSize,
// v0 + (j - kPadding) texelSize), (u0, v0) being the chart's lowest corner; a vertex at plane
// coordinates (u, v) gets the second texture coordinates
//   ((x + kPadding + 0.5 + (u - u0) / texelSize) / size, (y + ... same for v) / size)
// for the chart placed at texel (x, y), so the texel centres are sampled exactly. Every texel
// of a chart, padding included, is baked at the nearest point of the chart's polygons, so
// bilinear filtering never reads an unlit texel at a polygon's edge.
#pragma once

#include "tools/scene/Bsp.h"

#include <cstdint>
#include <vector>

namespace kelvarn::scenec {

constexpr int kPadding = 1;

struct LightmapOptions {
    double texelSize = 16; // units per texel
    uint32_t maxSize = 1024;
};

// Where one texel is baked.
struct TexelSample {
    Vec3 position;        // on a polygon of the list
    bool used = false;    // false: outside every chart
    bool covered = false; // the texel centre lies inside a polygon (statistics)
};

struct ListLightmap {
    uint32_t size = 0;
    double texelSize = 0;
    Vec3 normal;                      // the side the list's polygons face
    std::vector<TexelSample> samples; // size x size, row 0 first
    std::vector<uint8_t> texels;      // size x size x 4 bytes: blue, green, red, alpha
};

struct LightmapStats {
    size_t lightmaps = 0;
    size_t charts = 0;
    size_t texelsAllocated = 0;
    size_t texelsUsed = 0;    // inside a chart
    size_t texelsCovered = 0; // centre inside a polygon
    size_t coarsened = 0;     // lists laid out with a larger texel size
};

// Lays out the lightmaps of every non-empty list of the tree, sets the lists' lightmap indices
// and every vertex's second texture coordinates.
std::vector<ListLightmap> LayOutLightmaps(BspTree& tree, const LightmapOptions& options,
                                          LightmapStats* stats);

} // namespace kelvarn::scenec
