// Baking of the lightmaps by ray casting against the world triangles (Embree), on all cores.
//
// Each texel's irradiance is the sum of
//   - direct light from every light, with shadows, in the scene's light model (Photometry.h):
//     the engine's (colour x intensity x cos(incidence), cut off smoothly at the range, no
//     falloff before it) or the photometric one (candela over the squared distance in metres,
//     lux for directional lights), which an exposure maps to the lightmap's range together
//     with its bounce;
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
#include "tools/scene/Photometry.h"
#include "tools/scene/SourceScene.h"

#include <functional>
#include <optional>

namespace kelvarn::scenec {

struct BakeOptions {
    unsigned threads = 0;  // 0: one per core
    unsigned samples = 64; // hemisphere rays per texel
    // Photometric model: the exposure in EV (2^EV lux is full brightness); none: chosen from the
    // scene (Photometry.h). The engine model takes none.
    std::optional<double> exposure;
    // Called now and then from the calling thread with the share done, 0..1.
    std::function<void(double)> progress;
};

struct BakeStats {
    size_t texels = 0;
    size_t rays = 0;
    double seconds = 0;
    // Photometric model: the exposure used, and when the bake chose it, what it was chosen for.
    std::optional<double> exposure;
    std::optional<ExposureChoice> chosen;
    // Photometric model: the light nodes for the engine, one per light, in the lights' order.
    std::vector<RuntimeLight> runtimeLights;
};

void BakeLightmaps(const BspTree& tree, std::vector<ListLightmap>& maps,
                   const std::vector<SourceMaterial>& materials,
                   const std::vector<BakeLight>& lights, const BakeSettings& settings,
                   const BakeOptions& options, BakeStats* stats);

} // namespace kelvarn::scenec
