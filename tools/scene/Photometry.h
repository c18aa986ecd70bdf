// What a light gives a lightmap texel in the two light models of the bake, the exposure that
// maps the photometric model's illuminance to the lightmap, and the light records the engine
// lights meshes with at run time.
//
// Engine model ("lights": "engine" in the scene's extras, the demo's own content): a light
// gives colour x intensity x cos(incidence) at every distance up to its range, faded out near
// it by (1 - (d / range)^4)^2, and a spot fades linearly from the inner to the outer cone: the
// engine's lights, whose attenuation is constant. The texel value is that sum as it is.
//
// Photometric model (the default; KHR_lights_punctual's units): a point or spot light of
// intensity I candela gives I x cos / d^2 lux at a distance of d glTF units (metres; units over
// --scale), times the same window when the light has a range (without one it reaches
// everywhere); a spot fades by the square of the linear fade between its cones; a directional
// light of I lux gives I x cos. An exposure of EV maps E lux, direct and bounced, to the texel
// value E x 2^-EV, so 2^EV lux is full brightness and one EV more halves every value; the sky
// and ambient light is added after it, as a texel value. A bounce ray brings back at most the
// light that would show at full brightness under the exposure chosen from the direct light
// alone: it keeps the few hot texels beside a lamp from speckling the bounce.
//
// The engine draws every lit surface as its texture x the lighting of its vertices, min(1,
// emissive + the sum of the lights' diffuse x cos), and the world also x its lightmap; its lights
// have constant attenuation, so a light node cannot follow 1 / d^2. In the photometric model the
// world's materials get an emissive colour of 1 (see CompileScene), so the world shows its
// lightmaps as baked, and a light node lights meshes fully wherever its light shows in the bake:
// its diffuse colour is the light's colour with its brightest channel at kRuntimeGain, its
// range the light's reach, the distance at which its exposed illuminance at normal incidence
// falls to one lightmap step (1/255); a spot gets Falloff 2, the bake's squared fade. A mesh in
// the reach thus gets full light, as a fully lit stretch of the world does; beyond it the light
// leaves it dark, as it leaves the world there.
#pragma once

#include "tools/scene/SourceScene.h"

#include <cmath>
#include <optional>
#include <vector>

namespace kelvarn::scenec {

// The exposure the compiler chooses: the kExposurePercentile-th percentile of the lit texels'
// illuminance, direct and bounced, in the brightest channel, shows at kExposureLevel.
constexpr double kExposurePercentile = 0.9;
constexpr double kExposureLevel = 0.8;
// The brightest channel of a photometric light node's diffuse colour: 2 lights fully up to 60
// degrees from the normal.
constexpr double kRuntimeGain = 2;

// What light l gives at p before its incidence and shadows: the factor its colour is multiplied
// by (0 when it does not reach p), the unit vector from p towards it and the distance to it in
// units (1e7 for a directional light).
double LightFactor(const BakeLight& l, const BakeSettings& settings, const Vec3& p, Vec3* toLight,
                   double* distance);

// The light at normal incidence and on the cone's axis at a distance of d units: the factor its
// colour is multiplied by (photometric point and spot lights).
double AxialFactor(const BakeLight& l, const BakeSettings& settings, double d);

inline double ExposureScale(double ev) {
    return std::exp2(-ev);
}

struct ExposureChoice {
    double ev = 0;
    double percentileLux = 0; // the illuminance that shows at kExposureLevel
};

// The kExposurePercentile-th percentile of the positive values; none when none is positive.
std::optional<double> LitPercentile(std::vector<double> values);

// The exposure that shows lux at kExposureLevel, rounded to 1/100 EV so that the printed value
// given back as --exposure bakes the same texels.
double ExposureFor(double lux);

// The parts of a photometric light's node that the engine's lighting depends on.
struct RuntimeLight {
    Vec3 diffuse;
    double range = 0;
    double falloff = 1;
};

RuntimeLight DeriveRuntimeLight(const BakeLight& l, const BakeSettings& settings,
                                double exposureScale);

} // namespace kelvarn::scenec
