// The tools' single-precision vector and rotation, in the engine's coordinates (+Z up, lengths
// in engine units): what the scene generator builds its geometry with and what the scene-file
// writer stores, one type for both. The scene compiler computes in double precision
// (tools/scene/Math.h) and rounds to these only when it writes a record.
#pragma once

#include <cmath>

namespace kelvarn::tools {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
// The zero vector stays zero.
inline Vec3 Normalize(Vec3 a) {
    float l = Length(a);
    return l > 0 ? a * (1.f / l) : a;
}

// A rotation as a unit quaternion (x, y, z, w), w the scalar part, as glTF and the engine store it.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

// The turn by `radians` about `axis` (any length but zero).
inline Quat AxisAngle(Vec3 axis, float radians) {
    Vec3 a = Normalize(axis);
    float s = std::sin(radians * 0.5f);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
}

// a then b is b * a, as for rotations of column vectors.
inline Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace kelvarn::tools
