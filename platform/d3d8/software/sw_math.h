// Small vector and matrix arithmetic of the vertex work and of derive(), in the platform's
// row-vector convention: p x M, translation in the fourth row.
#pragma once

#include "platform/d3d8/software/sw_state.h"

#include <cmath>

namespace kelvarn::sw {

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

inline D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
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

// Normals go through the inverse transpose of the upper 3 x 3, so that a scaled or sheared
// matrix keeps them perpendicular to the surface (a rotation or reflection is its own).
inline D3DMATRIX normalMatrix(const D3DMATRIX& m) {
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32,
          i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    D3DMATRIX r{};
    if (std::fabs(det) < 1e-30f) {
        r = m;
        r._41 = r._42 = r._43 = 0.f;
        return r;
    }
    float s = 1.f / det;
    // (M^-1)^T is the cofactor matrix divided by the determinant.
    r._11 = A * s;
    r._12 = B * s;
    r._13 = C * s;
    r._21 = -(b * i - c * h) * s;
    r._22 = (a * i - c * g) * s;
    r._23 = -(a * h - b * g) * s;
    r._31 = (b * f - c * e) * s;
    r._32 = -(a * f - c * d) * s;
    r._33 = (a * e - b * d) * s;
    r._44 = 1.f;
    return r;
}

inline void unpackColor(DWORD c, float out[4]) {
    out[0] = (float)((c >> 16) & 0xff) / 255.f;
    out[1] = (float)((c >> 8) & 0xff) / 255.f;
    out[2] = (float)(c & 0xff) / 255.f;
    out[3] = (float)(c >> 24) / 255.f;
}

} // namespace kelvarn::sw
