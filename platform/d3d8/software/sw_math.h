// Small vector and matrix arithmetic of the vertex work and of derive(), in the platform's
// row-vector convention: p x M, translation in the fourth row.
#pragma once

#include "platform/d3d8/software/sw_state.h"
#include "platform/d3d8/state_math.h"

#include <cmath>

namespace kelvarn::sw {

using d3d8::multiply;
using d3d8::normalMatrix;
using d3d8::unpackColor;

inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 normalize(Vec3 v) {
    float len = std::sqrt(dot(v, v));
    return len > 0.f ? v * (1.f / len) : v;
}

inline Vec3 transformPoint(const D3DMATRIX& m, Vec3 p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
            p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

inline Vec3 transformVector(const D3DMATRIX& m, Vec3 v) {
    return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
            v.x * m._13 + v.y * m._23 + v.z * m._33};
}

} // namespace kelvarn::sw
