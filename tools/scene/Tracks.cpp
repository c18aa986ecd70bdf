/*
 * Turns sampled animation, given as times in seconds plus a flat value array, into lists of keys
 * timed in whole ticks. Both converters first check the number of values, then convert the times,
 * and only then branch on the interpolation, so the branches can index without further checks.
 * Translation keys may afterwards be moved into another frame in place; rotation keys are
 * normalised as they are built.
 */
#include "tools/scene/Tracks.h"

#include "tools/scene/Error.h"

#include <cmath>

namespace kelvarn::scenec {

// A time of 0.51 s gives 20.4 and so tick 20. A tiny negative time such as -0.01 s rounds to zero
// and is accepted; the range test looks at the rounded value.
uint32_t SecondsToTicks(double seconds, const std::string& what) {
    double ticks = std::round(seconds * 40.0);
    // NaN passes both comparisons, hence the isfinite test. All of this must precede the cast,
    // since converting an out-of-range double to uint32_t is undefined.
    if (!std::isfinite(seconds) || ticks < 0 || ticks > 4294967295.0)
        throw SceneError(what + ": key time " + std::to_string(seconds) +
                         " s is outside 0 to 2^32 ticks");
    return static_cast<uint32_t>(ticks);
}

namespace {

std::vector<uint32_t> ToTicks(const std::vector<double>& seconds, const std::string& what) {
    std::vector<uint32_t> ticks;
    ticks.reserve(seconds.size());
    for (size_t i = 0; i < seconds.size(); ++i) {
        ticks.push_back(SecondsToTicks(seconds[i], what));
        // Distinct times can collide after rounding: 0.50 s and 0.51 s both land on tick 20 and
        // are refused. The strict order also keeps the unsigned subtraction in ExpandSteps from
        // wrapping.
        if (i > 0 && ticks[i] <= ticks[i - 1])
            throw SceneError(what + ": keys " + std::to_string(i - 1) + " and " +
                             std::to_string(i) + " fall on ticks " + std::to_string(ticks[i - 1]) +
                             " and " + std::to_string(ticks[i]) +
                             " (key times must increase by at least one tick of 1/40 s)");
    }
    return ticks;
}

void CheckCount(size_t keys, size_t values, Interpolation interpolation, const std::string& what) {
    size_t expected = interpolation == Interpolation::CubicSpline ? keys * 3 : keys;
    if (values != expected)
        throw SceneError(what + ": the animation sampler has " + std::to_string(keys) +
                         " key times but " + std::to_string(values) + " values");
}

// Holds each key's value until the tick before the next key: returns the times and, for each
// output key, the index of the input key whose value it carries.
template <typename Emit> void ExpandSteps(const std::vector<uint32_t>& ticks, Emit emit) {
    // Ticks 0, 40, 41 produce (0, key 0), (39, key 0), (40, key 1), (41, key 2). Neighbours one
    // tick apart need no hold key, and adding one would duplicate a time.
    for (size_t i = 0; i < ticks.size(); ++i) {
        emit(ticks[i], i);
        if (i + 1 < ticks.size() && ticks[i + 1] - ticks[i] > 1)
            emit(ticks[i + 1] - 1, i);
    }
}

} // namespace

std::vector<VectorKey> ConvertTranslationTrack(const std::vector<double>& seconds,
                                               const std::vector<Vec3>& values,
                                               Interpolation interpolation,
                                               const std::string& what) {
    CheckCount(seconds.size(), values.size(), interpolation, what);
    std::vector<uint32_t> ticks = ToTicks(seconds, what);
    std::vector<VectorKey> keys;
    switch (interpolation) {
    case Interpolation::Linear:
        for (size_t i = 0; i < ticks.size(); ++i)
            keys.push_back({ticks[i], values[i], {}, {}});
        // Tangents need both ends of a segment, so they are filled once all keys exist. For x
        // values 0, 10, 4 the middle key gets in-tangent 10 and out-tangent -6. With one key or
        // none the loop does not run.
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            Vec3 chord = keys[i + 1].value - keys[i].value;
            keys[i].outTangent = chord;
            keys[i + 1].inTangent = chord;
        }
        break;
    case Interpolation::CubicSpline:
        for (size_t i = 0; i < ticks.size(); ++i)
            keys.push_back({ticks[i], values[3 * i + 1], {}, {}});
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            // The span comes from the unrounded seconds, so tick rounding does not change tangent
            // lengths: 2 units per second over 0.5 s gives a tangent of 1 unit.
            double span = seconds[i + 1] - seconds[i];
            // Each key owns three entries (in, value, out), so segment 0 uses values[2] as its
            // out-tangent and values[3] as the in-tangent of key 1.
            keys[i].outTangent = values[3 * i + 2] * span;
            keys[i + 1].inTangent = values[3 * (i + 1)] * span;
        }
        break;
    case Interpolation::Step:
        ExpandSteps(ticks, [&](uint32_t t, size_t i) { keys.push_back({t, values[i], {}, {}}); });
        break;
    }
    return keys;
}

std::vector<RotationKey> ConvertRotationTrack(const std::vector<double>& seconds,
                                              const std::vector<Quat>& values,
                                              Interpolation interpolation,
                                              const std::string& what) {
    CheckCount(seconds.size(), values.size(), interpolation, what);
    std::vector<uint32_t> ticks = ToTicks(seconds, what);
    std::vector<RotationKey> keys;
    auto unit = [&](const Quat& q) {
        double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // Written as !(l > 0) so that a NaN length is refused as well as zero; isfinite catches
        // infinite lengths before the division.
        if (!(l > 0) || !std::isfinite(l))
            throw SceneError(what + ": a rotation key is not a quaternion of non-zero length");
        return Quat{q.x / l, q.y / l, q.z / l, q.w / l};
    };
    switch (interpolation) {
    case Interpolation::Linear:
        for (size_t i = 0; i < ticks.size(); ++i)
            keys.push_back({ticks[i], unit(values[i])});
        break;
    case Interpolation::CubicSpline:
        for (size_t i = 0; i < ticks.size(); ++i)
            keys.push_back({ticks[i], unit(values[3 * i + 1])});
        break;
    case Interpolation::Step:
        ExpandSteps(ticks, [&](uint32_t t, size_t i) { keys.push_back({t, unit(values[i])}); });
        break;
    }
    return keys;
}

// Tangents are displacements and must not pick up the translation: moving by 100 along x turns a
// value of 1 into 101 but leaves a tangent of 5 at 5.
void TransformTrack(std::vector<VectorKey>& keys, const Affine& transform) {
    for (VectorKey& k : keys) {
        k.value = transform.Point(k.value);
        k.inTangent = transform.Vector(k.inTangent);
        k.outTangent = transform.Vector(k.outTangent);
    }
}

} // namespace kelvarn::scenec
