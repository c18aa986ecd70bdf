// Arithmetic on the state store's values that the front and every backend's derive() do the same
// way, in the platform's row-vector convention (p x M, translation in the fourth row): so that
// the devices light and transform from the same matrices, rounded alike.
#pragma once

#include "platform/d3d8/d3d8types.h"

#include <cmath>

namespace kelvarn::d3d8 {

inline D3DMATRIX identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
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

} // namespace kelvarn::d3d8
