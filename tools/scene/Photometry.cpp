#include "tools/scene/Photometry.h"

#include <algorithm>
#include <limits>

namespace kelvarn::scenec {

namespace {

constexpr double kDirectionalDistance = 1e7;
constexpr double kFarPlane = 8000; // the range of a light that reaches everywhere

// (1 - (d / range)^4)^2, 1 for a light without a range.
double Window(double distance, double range) {
    double r = distance / range;
    double window = std::clamp(1 - r * r * r * r, 0.0, 1.0);
    return window * window;
}

} // namespace

double LightFactor(const BakeLight& l, const BakeSettings& settings, const Vec3& p, Vec3* toLight,
                   double* distance) {
    if (l.type == 3) {
        *toLight = -l.direction;
        *distance = kDirectionalDistance;
        return 1;
    }
    Vec3 d = l.position - p;
    *distance = Length(d);
    if (*distance >= l.range || *distance <= 0)
        return 0;
    *toLight = d * (1 / *distance);
    double factor = Window(*distance, l.range);
    bool photometric = settings.lights == LightModel::Photometric;
    if (l.type == 2) {
        double c = Dot(-*toLight, l.direction);
        if (c <= l.cosOuter)
            return 0;
        if (c < l.cosInner) {
            double t = (c - l.cosOuter) / std::max(l.cosInner - l.cosOuter, 1e-9);
            factor *= photometric ? t * t : t;
        }
    }
    if (photometric) {
        double metres = *distance / settings.scale;
        factor /= metres * metres;
    }
    return factor;
}

double AxialFactor(const BakeLight& l, const BakeSettings& settings, double d) {
    if (l.type == 3)
        return 1;
    double metres = d / settings.scale;
    return Window(d, l.range) / (metres * metres);
}

std::optional<double> LitPercentile(std::vector<double> values) {
    std::erase_if(values, [](double v) { return !(v > 0); });
    if (values.empty())
        return std::nullopt;
    size_t at = std::min(values.size() - 1, size_t(kExposurePercentile * values.size()));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

double ExposureFor(double lux) {
    return std::round(std::log2(lux / kExposureLevel) * 100) / 100;
}

RuntimeLight DeriveRuntimeLight(const BakeLight& l, const BakeSettings& settings,
                                double exposureScale) {
    RuntimeLight out;
    double brightest = std::max({l.colour.x, l.colour.y, l.colour.z});
    if (!(brightest > 0))
        return out; // a black light lights nothing
    out.diffuse = l.colour * (kRuntimeGain / brightest);
    out.falloff = l.type == 2 ? 2 : 1;
    if (l.type == 3) {
        out.range = kFarPlane;
        return out;
    }
    // The reach: where brightest x factor x exposure falls to one step of the lightmap.
    double step = 1 / (255 * brightest * exposureScale);
    if (!std::isfinite(l.range)) {
        out.range = std::sqrt(1 / step) * settings.scale;
        return out;
    }
    double lo = 0, hi = l.range;
    for (int i = 0; i < 64; ++i) {
        double mid = 0.5 * (lo + hi);
        (AxialFactor(l, settings, mid) > step ? lo : hi) = mid;
    }
    out.range = hi;
    return out;
}

} // namespace kelvarn::scenec
