// Baking of the lightmaps by ray casting against the world triangles (Embree), on all cores.
//
// Each texel's irradiance is the sum of
//   - direct light from every light, with shadows: colour x intensity x cos(incidence), cut off
//     smoothly at the light's range ((1 - (d / range)^4)^2, no falloff with distance before it,
//     as the engine's lights have constant attenuation), and for spots a linear fade from the
//     inner to the outer cone;
//   - sky and ambient light: the ambient colour times the share of cosine-weighted hemisphere
//     rays that travel occlusionDistance without meeting the world;
//   - one bounce: the same rays, where they meet the front of a world polygon, bring back the
//     direct light there times that material's albedo (its base colour times its texture's
//     average colour), scaled by the bounce strength.
// The result is clamped to 0..1 and stored as bytes blue, green, red, alpha (255); texels
// outside every chart take the mean of the lightmap's chart texels. The random
// directions depend on the texel only, so the result is the same with any number of threads.
#pragma once

#include "tools/scene/Lightmap.h"
#include "tools/scene/SourceScene.h"

#include <functional>

namespace kelvarn::scenec {

struct BakeOptions {
    unsigned threads = 0;  // 0: one per core
    unsigned samples = 64; // hemisphere rays per texel
    // Called now and then from the calling thread with the share done, 0..1.
    std::function<void(double)> progress;
};

struct BakeStats {
    size_t texels = 0;
    size_t rays = 0;
    double seconds = 0;
};

void BakeLightmaps(const BspTree& tree, std::vector<ListLightmap>& maps,
                   const std::vector<SourceMaterial>& materials,
                   const std::vector<BakeLight>& lights, const BakeSettings& settings,
                   const BakeOptions& options, BakeStats* stats);

} // namespace kelvarn::scenec
