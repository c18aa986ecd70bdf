/*
 * Implements vector, matrix, quaternion and plane arithmetic in plain scalar floats, without
 * shared state. Vectors are rows multiplied from the left, so a translation sits in the fourth
 * matrix row and the left factor of a matrix product acts first. Results are built from copies or
 * in temporaries before pOut is written, so pOut may be one of the inputs. The matrix builders lay
 * out their rows and pass them to setRows, while the larger operations are put together from the
 * small ones, such as the camera matrices from cross products and normalisation. Functions with a
 * pOut return it so that calls can be nested; only the matrix inverse can return null instead.
 */
#include "platform/d3dx/d3dx8math.h"

#include <cmath>

// --- 3D vectors ---------------------------------------------------------------------------------

FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* pV) {
    return std::sqrt(D3DXVec3LengthSq(pV));
}

FLOAT WINAPI D3DXVec3LengthSq(const D3DXVECTOR3* pV) {
    return D3DXVec3Dot(pV, pV);
}

FLOAT WINAPI D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}

// The order of the operands sets the sign: x cross y gives +z, and y cross x gives -z.
D3DXVECTOR3* WINAPI D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1,
                                  const D3DXVECTOR3* pV2) {
    // Held in a local because each component needs inputs that a direct write to pOut could
    // already have replaced.
    const D3DXVECTOR3 r(pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z,
                        pV1->x * pV2->y - pV1->y * pV2->x);
    *pOut = r;
    return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1,
                                     const D3DXVECTOR3* pV2) {
    *pOut = *pV1 - *pV2;
    return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s) {
    *pOut = *pV * s;
    return pOut;
}

// s is not clamped: 0 gives pV1, 1 gives pV2, and values outside that range run on along the line.
D3DXVECTOR3* WINAPI D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                                 FLOAT s) {
    *pOut = *pV1 + (*pV2 - *pV1) * s;
    return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
    const FLOAT length = D3DXVec3Length(pV);
    // A zero vector stays zero instead of becoming NaN. Callers such as lookAt and
    // D3DXPlaneFromPoints get a zero result from degenerate input this way.
    if (length == 0.0f) {
        *pOut = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    } else {
        *pOut = *pV / length;
    }
    return pOut;
}

// Treats pV as a point with w = 1, so the translation row counts. The result is not divided by w.
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV,
                                      const D3DXMATRIX* pM) {
    const D3DXVECTOR4 v(pV->x, pV->y, pV->z, 1.0f);
    return D3DXVec4Transform(pOut, &v, pM);
}

// Transforms a point and projects it back to w = 1: a result of (4, 2, 6, 2) becomes (2, 1, 3).
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV,
                                           const D3DXMATRIX* pM) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, pV, pM);
    // A point on the plane w = 0 has no image; keeping it undivided avoids infinities.
    const FLOAT scale = r.w != 0.0f ? 1.0f / r.w : 1.0f;
    *pOut = D3DXVECTOR3(r.x * scale, r.y * scale, r.z * scale);
    return pOut;
}

// Works as if w were 0, so translation has no effect. The result is not normalised, and for real
// surface normals under uneven scaling the caller must pass the inverse transpose of the matrix.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV,
                                            const D3DXMATRIX* pM) {
    const D3DXVECTOR3 v = *pV;
    *pOut = D3DXVECTOR3(v.x * pM->_11 + v.y * pM->_21 + v.z * pM->_31,
                        v.x * pM->_12 + v.y * pM->_22 + v.z * pM->_32,
                        v.x * pM->_13 + v.y * pM->_23 + v.z * pM->_33);
    return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV,
                                      const D3DXMATRIX* pM) {
    const D3DXVECTOR4 v = *pV;
    D3DXVECTOR4 r;
    // Component c is the dot product of the vector with column c. The indexing from r.x relies on
    // x, y, z and w lying next to each other.
    for (int c = 0; c < 4; ++c) {
        (&r.x)[c] = v.x * pM->m[0][c] + v.y * pM->m[1][c] + v.z * pM->m[2][c] + v.w * pM->m[3][c];
    }
    *pOut = r;
    return pOut;
}

// --- Matrices -----------------------------------------------------------------------------------

namespace {

D3DXMATRIX* setRows(D3DXMATRIX* pOut, const float (&rows)[4][4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            pOut->m[r][c] = rows[r][c];
        }
    }
    return pOut;
}

// Fills the view matrix from the camera's axes: their dot products with a point give its view
// coordinates, and the eye goes to the origin.
D3DXMATRIX* viewFromAxes(D3DXMATRIX* pOut, const D3DXVECTOR3& xaxis, const D3DXVECTOR3& yaxis,
                         const D3DXVECTOR3& zaxis, const D3DXVECTOR3& eye) {
    // The axes go into the columns, since a row vector is dotted with columns. With unrotated axes
    // and the eye at (0, 0, 5) the last row is (0, 0, -5, 1), which takes the eye to the origin.
    const float rows[4][4] = {
        {xaxis.x, yaxis.x, zaxis.x, 0.0f},
        {xaxis.y, yaxis.y, zaxis.y, 0.0f},
        {xaxis.z, yaxis.z, zaxis.z, 0.0f},
        {-D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1.0f},
    };
    return setRows(pOut, rows);
}

// back is the direction that becomes +z in view space, and its sign is all that separates the
// right-handed from the left-handed camera. up need not be perpendicular to it, but must not be
// parallel: the x and y axes would then be zero and the matrix singular.
D3DXMATRIX* lookAt(D3DXMATRIX* pOut, const D3DXVECTOR3& eye, const D3DXVECTOR3& back,
                   const D3DXVECTOR3& up) {
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &back);
    D3DXVec3Cross(&xaxis, &up, &zaxis);
    // The cross product is shorter than 1 when up is not a unit vector at right angles to zaxis.
    // yaxis needs no such step, being the product of two perpendicular unit vectors.
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    return viewFromAxes(pOut, xaxis, yaxis, zaxis, eye);
}

} // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return setRows(pOut, rows);
}

// Compares exactly, so a matrix that is off by rounding alone is not an identity, nor is one with
// a NaN.
BOOL WINAPI D3DXMatrixIsIdentity(const D3DXMATRIX* pM) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (pM->m[r][c] != (r == c ? 1.0f : 0.0f)) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

namespace {

// The determinant of the 3 x 3 matrix left when row r and column c are struck out.
float minor3(const D3DXMATRIX& mat, int r, int c) {
    float s[3][3];
    for (int i = 0, si = 0; i < 4; ++i) {
        if (i == r) {
            continue;
        }
        for (int j = 0, sj = 0; j < 4; ++j) {
            if (j == c) {
                continue;
            }
            // sj restarts for each kept row and si moves on only after one, which packs the nine
            // remaining elements without gaps.
            s[si][sj++] = mat.m[i][j];
        }
        ++si;
    }
    return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
           s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

} // namespace

// Expands along the first row with alternating signs, one 3 x 3 minor for each column.
FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* pM) {
    float det = 0.0f;
    for (int c = 0; c < 4; ++c) {
        const float sign = (c % 2 == 0) ? 1.0f : -1.0f;
        det += sign * pM->m[0][c] * minor3(*pM, 0, c);
    }
    return det;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
    // Without the copy, transposing in place would read elements that were already overwritten.
    const D3DXMATRIX src = *pM;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            pOut->m[r][c] = src.m[c][r];
        }
    }
    return pOut;
}

// Returns null and leaves pOut untouched when the matrix has no usable inverse; the determinant is
// still reported if asked for.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
    const D3DXMATRIX src = *pM;
    const float det = D3DXMatrixDeterminant(&src);
    if (pDeterminant) {
        *pDeterminant = det;
    }
    // Only an exact zero, an infinity or a NaN is refused. A nearly singular matrix passes and
    // gives very large elements.
    if (det == 0.0f || !std::isfinite(det)) {
        return nullptr;
    }
    // For a uniform scale of 0.5 the determinant is 0.125, so inv is 8; the first minor is 0.25
    // and the first element becomes 2.
    const float inv = 1.0f / det;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float sign = ((r + c) % 2 == 0) ? 1.0f : -1.0f;
            // The inverse is the transposed cofactor matrix over the determinant.
            pOut->m[c][r] = sign * minor3(src, r, c) * inv;
        }
    }
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
    const float rows[4][4] = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, sz, 0}, {0, 0, 0, 1}};
    return setRows(pOut, rows);
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
    return setRows(pOut, rows);
}

// Angles are in radians, and a quarter turn takes +y to +z.
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float rows[4][4] = {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}};
    return setRows(pOut, rows);
}

// A quarter turn takes +z to +x, which is why the minus sign sits in the first row here and not in
// the third.
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float rows[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    return setRows(pOut, rows);
}

// A quarter turn takes +x to +y.
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float rows[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return setRows(pOut, rows);
}

// Rotates about any axis through the origin; with the z axis it gives the same matrix as
// D3DXMatrixRotationZ. The axis may have any length except zero, which would leave only the cosine
// on the diagonal.
D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, pV);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float rows[4][4] = {
        {t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0},
        {t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0},
        {t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0},
        {0, 0, 0, 1},
    };
    return setRows(pOut, rows);
}

// Expects a unit quaternion, as pQ is not normalised here. A quarter turn about z has z = w =
// 0.7071, so the first row becomes (0, 1, 0, 0) and +x goes to +y.
D3DXMATRIX* WINAPI D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
    const float x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
    const float rows[4][4] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
        {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
        {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
        {0, 0, 0, 1},
    };
    return setRows(pOut, rows);
}

// The product applies pM1 first and pM2 second to a row vector.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2) {
    float rows[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = pM1->m[r][0] * pM2->m[0][c] + pM1->m[r][1] * pM2->m[1][c] +
                         pM1->m[r][2] * pM2->m[2][c] + pM1->m[r][3] * pM2->m[3][c];
        }
    }
    return setRows(pOut, rows);
}

// Moves a point by twice its signed distance to the plane, against the normal. For the plane y =
// 1, which is (0, 1, 0, -1), y becomes 2 - y, so 3 lands on -1.
D3DXMATRIX* WINAPI D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane) {
    D3DXPLANE p;
    // The formula holds only for a unit normal; normalising scales d along with it, so the plane
    // stays where it is.
    D3DXPlaneNormalize(&p, pPlane);
    const float a = p.a, b = p.b, c = p.c, d = p.d;
    const float rows[4][4] = {
        {1 - 2 * a * a, -2 * b * a, -2 * c * a, 0},
        {-2 * a * b, 1 - 2 * b * b, -2 * c * b, 0},
        {-2 * a * c, -2 * b * c, 1 - 2 * c * c, 0},
        {-2 * a * d, -2 * b * d, -2 * c * d, 1},
    };
    return setRows(pOut, rows);
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
    // Eye minus target points behind the camera, so it looks along -z.
    return lookAt(pOut, *pEye, *pEye - *pAt, *pUp);
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
    return lookAt(pOut, *pEye, *pAt - *pEye, *pUp);
}

// fovy is the full vertical angle in radians and aspect is width over height. The -1 puts -z into
// w, and after the division z = -zn maps to depth 0 and z = -zf to 1. aspect must not be 0, and zn
// and zf must differ.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn,
                                              FLOAT zf) {
    // Half the angle spans half the screen: 90 degrees gives a scale of 1, and narrower angles a
    // larger one.
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / aspect;
    const float rows[4][4] = {
        {xScale, 0, 0, 0},
        {0, yScale, 0, 0},
        {0, 0, zf / (zn - zf), -1},
        {0, 0, zn * zf / (zn - zf), 0},
    };
    return setRows(pOut, rows);
}

// The same projection for a camera looking along +z: w receives z itself, and z = zn maps to 0 and
// z = zf to 1.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn,
                                              FLOAT zf) {
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / aspect;
    const float rows[4][4] = {
        {xScale, 0, 0, 0},
        {0, yScale, 0, 0},
        {0, 0, zf / (zf - zn), 1},
        {0, 0, -zn * zf / (zf - zn), 0},
    };
    return setRows(pOut, rows);
}

// Maps a box of w by h centred on the view axis to -1..1, so x = w / 2 lands on 1. Depth runs
// linearly from 0 at z = -zn to 1 at z = -zf, and w stays 1, so there is no perspective.
D3DXMATRIX* WINAPI D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    const float rows[4][4] = {
        {2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, 1 / (zn - zf), 0}, {0, 0, zn / (zn - zf), 1}};
    return setRows(pOut, rows);
}

// Differs only in the sign of the z scale; the offset zn / (zn - zf) is the same, and z = zn maps
// to 0.
D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    const float rows[4][4] = {
        {2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, 1 / (zf - zn), 0}, {0, 0, zn / (zn - zf), 1}};
    return setRows(pOut, rows);
}

// --- Quaternions --------------------------------------------------------------------------------

D3DXQUATERNION* WINAPI D3DXQuaternionIdentity(D3DXQUATERNION* pOut) {
    *pOut = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    return pOut;
}

FLOAT WINAPI D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
    return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}

FLOAT WINAPI D3DXQuaternionLength(const D3DXQUATERNION* pQ) {
    return std::sqrt(D3DXQuaternionDot(pQ, pQ));
}

// A zero quaternion stays zero; it does not turn into the identity.
D3DXQUATERNION* WINAPI D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
    const float length = D3DXQuaternionLength(pQ);
    *pOut = length == 0.0f ? D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f) : *pQ * (1.0f / length);
    return pOut;
}

// Takes its operands in the same order as D3DXMatrixMultiply: for unit quaternions, the matrix of
// the product equals the matrix of pQ1 times that of pQ2.
D3DXQUATERNION* WINAPI D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                              const D3DXQUATERNION* pQ2) {
    // The Hamilton product q2 q1: with row vectors the rotation of q1 comes first.
    const D3DXQUATERNION a = *pQ2, b = *pQ1;
    *pOut = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                           a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return pOut;
}

D3DXQUATERNION* WINAPI D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV,
                                                  FLOAT angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, pV);
    // Quaternions carry half the angle: a quarter turn about z gives (0, 0, 0.7071, 0.7071).
    const float s = std::sin(angle * 0.5f);
    *pOut = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
    return pOut;
}

// Reads only the upper left 3 x 3 part, which must be a pure rotation; scaling or mirroring in it
// would distort the result.
D3DXQUATERNION* WINAPI D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM) {
    const D3DXMATRIX& m = *pM;
    const float trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    // Divide by the largest of the four candidates so the square root stays well away from zero.
    if (trace > 0.0f) {
        // For a rotation, trace + 1 is 4w², so s is 4w. Differences such as _12 - _21 equal 4zw,
        // and dividing by s leaves z.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = D3DXQUATERNION((m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s,
                           0.25f * s);
    } else if (m._11 > m._22 && m._11 > m._33) {
        // Here the root yields 4x instead, and sums such as _12 + _21 equal 4xy. A half turn about
        // x has the diagonal 1, -1, -1, so s is 4 and the result is (1, 0, 0, 0).
        const float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f;
        q = D3DXQUATERNION(0.25f * s, (m._12 + m._21) / s, (m._13 + m._31) / s,
                           (m._23 - m._32) / s);
    } else if (m._22 > m._33) {
        const float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f;
        q = D3DXQUATERNION((m._12 + m._21) / s, 0.25f * s, (m._23 + m._32) / s,
                           (m._31 - m._13) / s);
    } else {
        // Ties end up here as well, so z is the base when _22 and _33 are equal and _11 is not
        // larger.
        const float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f;
        q = D3DXQUATERNION((m._13 + m._31) / s, (m._23 + m._32) / s, 0.25f * s,
                           (m._12 - m._21) / s);
    }
    *pOut = q;
    return pOut;
}

// Moves at constant angular speed from pQ1 at t = 0 to pQ2, or its negation, at t = 1. Both should
// be unit quaternions; t is not clamped.
D3DXQUATERNION* WINAPI D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                           const D3DXQUATERNION* pQ2, FLOAT t) {
    const D3DXQUATERNION a = *pQ1;
    D3DXQUATERNION b = *pQ2;
    float cosine = D3DXQuaternionDot(&a, &b);
    // q and -q are the same rotation; taking the one nearer to a follows the shorter arc.
    if (cosine < 0.0f) {
        b = -b;
        cosine = -cosine;
    }
    // These plain linear weights remain in use when the two are nearly equal, which also covers a
    // cosine that rounding has pushed above 1, where acos would give NaN.
    float wa = 1.0f - t;
    float wb = t;
    // Nearly equal quaternions: sin(theta) vanishes, and the straight line is the arc.
    if (cosine < 1.0f - 1e-6f) {
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        // For quaternions at right angles and t = 0.5, both weights are sin(45°) / 1 = 0.7071,
        // which keeps the result at unit length.
        wa = std::sin((1.0f - t) * theta) / sine;
        wb = std::sin(t * theta) / sine;
    }
    *pOut = a * wa + b * wb;
    return pOut;
}

// --- Planes -------------------------------------------------------------------------------------

FLOAT WINAPI D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
    // The sign tells the side of the plane and 0 means on it; the value is a true distance only
    // when the plane's normal has unit length.
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}

// Leaves out d, as a direction has no position: 0 means that it runs parallel to the plane.
FLOAT WINAPI D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

D3DXPLANE* WINAPI D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
    const float length = std::sqrt(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
    if (length == 0.0f) {
        *pOut = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        // d is scaled with the normal, so the same points stay on the plane: (0, 2, 0, -4) becomes
        // (0, 1, 0, -2), still y = 2.
        const float inv = 1.0f / length;
        *pOut = D3DXPLANE(pP->a * inv, pP->b * inv, pP->c * inv, pP->d * inv);
    }
    return pOut;
}

// Chooses d so that D3DXPlaneDotCoord gives 0 at the point: (0, 3, 0) with normal (0, 1, 0) gives
// d = -3. The normal is taken as it is, without normalising.
D3DXPLANE* WINAPI D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint,
                                           const D3DXVECTOR3* pNormal) {
    *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal));
    return pOut;
}

// The order of the points decides which way the normal faces; swapping two of them flips it.
// Points on one line have a zero cross product and give an all-zero plane.
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1,
                                      const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3) {
    const D3DXVECTOR3 e1 = *pV2 - *pV1, e2 = *pV3 - *pV1;
    D3DXVECTOR3 normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    const D3DXVECTOR3 point = *pV1;
    return D3DXPlaneFromPointNormal(pOut, &point, &normal);
}

// Multiplies the plane like a 4D row vector, so pM must be the inverse transpose of the matrix
// that moves the points. For a move by 5 along y, that matrix turns the plane y = 0, (0, 1, 0, 0),
// into (0, 1, 0, -5), which is y = 5. The result is not renormalised.
D3DXPLANE* WINAPI D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM) {
    const D3DXVECTOR4 v(pP->a, pP->b, pP->c, pP->d);
    D3DXVECTOR4 r;
    D3DXVec4Transform(&r, &v, pM);
    *pOut = D3DXPLANE(r.x, r.y, r.z, r.w);
    return pOut;
}
