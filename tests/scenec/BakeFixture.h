// A world baked on its own, without the rest of the compiler, and the lightmap texel that a
// world point reads.
#pragma once

#include "tools/scene/Bake.h"
#include "tools/scene/Bsp.h"
#include "tools/scene/Lightmap.h"

#include <optional>

namespace kelvarn::scenec::test {

struct Baked {
    BspTree tree;
    std::vector<ListLightmap> maps;
    BakeStats stats;
};

// Bakes world with 32 hemisphere rays per texel and two default materials.
Baked Bake(const std::vector<WorldTriangle>& world, const std::vector<BakeLight>& lights,
           BakeSettings settings, double texel, unsigned threads = 0,
           std::optional<double> exposure = std::nullopt);

// The texel (blue, green, red, alpha) that the lightmap coordinates of the world point p give,
// on the polygon facing `facing` that contains p; nullptr when no such polygon exists. at, when
// given, receives the point the texel was baked at.
const uint8_t* TexelAt(const Baked& b, Vec3 p, Vec3 facing, Vec3* at = nullptr);

} // namespace kelvarn::scenec::test
