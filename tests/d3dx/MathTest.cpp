// The D3DX maths against the textbook formulas of the row-vector convention, and against
// geometric facts worked out independently (a reflected point, a rotated point, a projected depth).
#include "platform/d3dx/d3dx8math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTol = 1e-5f;

// Taking the expected values as a reference to a 4 by 4 array lets callers pass a braced literal
// laid out like the matrix. Mismatches are not fatal, so one call reports all wrong entries with
// their positions.
void expectMatrixNear(const D3DXMATRIX& actual, const float (&expected)[4][4], float tol = kTol) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tol) << "at row " << r << " column " << c;
        }
    }
}

void expectVecNear(const D3DXVECTOR3& v, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Includes the division by w, so it serves projections as well as affine matrices.
D3DXVECTOR3 transform(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &p, &m);
    return r;
}

// Rodrigues' formula, written out independently of the matrix code.
D3DXVECTOR3 rotateAboutAxis(const D3DXVECTOR3& p, D3DXVECTOR3 axis, float angle) {
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = axis / len;
    const float c = std::cos(angle), s = std::sin(angle);
    const float d = p.x * axis.x + p.y * axis.y + p.z * axis.z;
    // Axis cross point, in that order: for +z and the point (1,0,0) it is (0,1,0), which makes
    // positive angles turn +x towards +y. Swapping the operands would reverse the rotation.
    const D3DXVECTOR3 cross(axis.y * p.z - axis.z * p.y, axis.z * p.x - axis.x * p.z,
                            axis.x * p.y - axis.y * p.x);
    return p * c + cross * s + axis * (d * (1 - c));
}

// Builds the quaternion from half the angle; dividing by the length lets callers pass axes of any
// length but zero. A quarter turn about z gives (0, 0, 0.7071, 0.7071).
D3DXQUATERNION axisAngle(float x, float y, float z, float angle) {
    const float len = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle / 2) / len;
    return D3DXQUATERNION(x * s, y * s, z * s, std::cos(angle / 2));
}

TEST(D3DXMatrix, BasicMatricesHaveTheDocumentedLayout) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    expectMatrixNear(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));

    D3DXMatrixScaling(&m, 2, -3, 0.5f);
    expectMatrixNear(m, {{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}});

    // With row vectors the offset sits in the bottom row, not the last column: 1+7, 2-8 and 3+9
    // give (8,-6,12).
    D3DXMatrixTranslation(&m, 7, -8, 9);
    expectMatrixNear(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, -8, 9, 1}});
    expectVecNear(transform(D3DXVECTOR3(1, 2, 3), m), 8, -6, 12);
}

TEST(D3DXMatrix, MultiplyAppliesTheLeftMatrixFirstAndSurvivesAliasing) {
    D3DXMATRIX s, t, st, ts;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixMultiply(&st, &s, &t);
    D3DXMatrixMultiply(&ts, &t, &s);
    // Scale then translate: (1,1,1) -> (2,2,2) -> (3,2,2); translate then scale -> (4,2,2).
    expectVecNear(transform(D3DXVECTOR3(1, 1, 1), st), 3, 2, 2);
    expectVecNear(transform(D3DXVECTOR3(1, 1, 1), ts), 4, 2, 2);

    const D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX b(2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 2, 0, 1);
    float expected[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            expected[r][c] = 0;
            for (int k = 0; k < 4; ++k) {
                expected[r][c] += a.m[r][k] * b.m[k][c];
            }
        }
    }
    // Work on copies, because the call overwrites them. A multiply that stored entries while still
    // reading its inputs would use already changed values and miss the expected product.
    D3DXMATRIX left = a, right = b;
    D3DXMatrixMultiply(&left, &left, &b); // output is the first input
    expectMatrixNear(left, expected);
    D3DXMatrixMultiply(&right, &a, &right); // output is the second input
    expectMatrixNear(right, expected);
    D3DXMATRIX both = a;
    D3DXMatrixMultiply(&both, &both, &both);
    D3DXMATRIX squared;
    D3DXMatrixMultiply(&squared, &a, &a);
    // Exact comparison is fine here: the entries are small integers, which floats hold without
    // rounding.
    EXPECT_EQ(both, squared);
    EXPECT_EQ(a * b, left);
}

TEST(D3DXMatrix, RotationQuaternionMatchesTheAxisAngleRotation) {
    struct Case {
        float ax, ay, az, angle;
    };
    // The last two axes are not of unit length, so the axis function has to normalise its input;
    // the angles include a negative one and one close to a half turn.
    const Case cases[] = {
        {0, 0, 1, 1.5707964f}, {1, 0, 0, 0.3f},     {0, 1, 0, -2.0f},
        {1, 2, 3, 0.9f},       {-1, 1, 0.5f, 3.0f},
    };
    // The three unit vectors each pick out one row of the matrix; the last point mixes them.
    const D3DXVECTOR3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.ax << "," << c.ay << "," << c.az);
        D3DXMATRIX m, axisMatrix;
        const D3DXQUATERNION q = axisAngle(c.ax, c.ay, c.az, c.angle);
        D3DXMatrixRotationQuaternion(&m, &q);
        const D3DXVECTOR3 axis(c.ax, c.ay, c.az);
        D3DXMatrixRotationAxis(&axisMatrix, &axis, c.angle);
        for (const D3DXVECTOR3& p : points) {
            const D3DXVECTOR3 expected = rotateAboutAxis(p, axis, c.angle);
            expectVecNear(transform(p, m), expected.x, expected.y, expected.z);
            expectVecNear(transform(p, axisMatrix), expected.x, expected.y, expected.z);
        }
        // A pure rotation leaves the bottom row free of translation and its corner at 1.
        EXPECT_FLOAT_EQ(m._44, 1.0f);
        EXPECT_FLOAT_EQ(m._41, 0.0f);
    }
    // A quarter turn about +z takes +x to +y (counter-clockwise seen from +z).
    D3DXMATRIX m;
    const D3DXQUATERNION q = axisAngle(0, 0, 1, 1.5707964f);
    D3DXMatrixRotationQuaternion(&m, &q);
    expectMatrixNear(m, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
}

TEST(D3DXMatrix, ScaleRotateTranslateComposesInThatOrder) {
    D3DXMATRIX s, r, t, local;
    D3DXMatrixScaling(&s, 2, 1, 1);
    const D3DXQUATERNION q = axisAngle(0, 0, 1, 1.5707964f);
    D3DXMatrixRotationQuaternion(&r, &q);
    D3DXMatrixTranslation(&t, 10, 0, 0);
    // The result doubles as the first input in both products, so this relies on the aliasing
    // tested above. The uneven scale exposes a wrong order: rotating first would take (1,0,0) to
    // (0,1,0), which the x scale leaves alone, ending at (10,1,0).
    local = s;
    D3DXMatrixMultiply(&local, &local, &r);
    D3DXMatrixMultiply(&local, &local, &t);
    // (1,0,0) -> scaled (2,0,0) -> rotated (0,2,0) -> translated (10,2,0).
    expectVecNear(transform(D3DXVECTOR3(1, 0, 0), local), 10, 2, 0);
}

TEST(D3DXMatrix, ReflectNormalisesThePlaneAndMirrorsPoints) {
    struct Case {
        D3DXPLANE plane;
        D3DXVECTOR3 point;
        D3DXVECTOR3 mirrored;
    };
    const Case cases[] = {
        {{0, 0, 1, 0}, {1, 2, 3}, {1, 2, -3}},
        {{0, 0, 5, -10}, {1, 2, 3}, {1, 2, 1}}, // z = 2, given with a normal of length 5
        {{2, 0, 0, 4}, {0, 7, 7}, {-4, 7, 7}},  // x = -2
        {{1, 1, 0, 0}, {1, 0, 0}, {0, -1, 0}},  // the diagonal plane x + y = 0
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        // The plane (0,0,5,-10) normalises to (0,0,1,-2). The point at z = 3 is then 1 in front of
        // it and moves back by twice that, to z = 1.
        D3DXMatrixReflect(&m, &c.plane);
        expectVecNear(transform(c.point, m), c.mirrored.x, c.mirrored.y, c.mirrored.z);
    }
    // The formula itself for a normalised plane (a, b, c, d).
    const float a = 0.6f, b = 0.0f, cc = 0.8f, d = -3.0f;
    // The normal (0.6, 0, 0.8) has length 1, so scaling all four values by 2.5 must cancel out.
    // The distance has to be divided along with the normal: -7.5 becomes -3 again.
    const D3DXPLANE unnormalised(a * 2.5f, b, cc * 2.5f, d * 2.5f);
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &unnormalised);
    expectMatrixNear(m, {{1 - 2 * a * a, -2 * a * b, -2 * a * cc, 0},
                         {-2 * b * a, 1 - 2 * b * b, -2 * b * cc, 0},
                         {-2 * cc * a, -2 * cc * b, 1 - 2 * cc * cc, 0},
                         {-2 * d * a, -2 * d * b, -2 * d * cc, 1}});
}

TEST(D3DXMatrix, LookAtRHPutsTheEyeAtTheOriginLookingDownMinusZ) {
    const D3DXVECTOR3 eye(100, -200, 50), at(400, 100, 20), up(0, 0, 1);
    D3DXMATRIX v;
    D3DXMatrixLookAtRH(&v, &eye, &at, &up);
    // The tolerance is wider because the coordinates run into the hundreds, where float rounding
    // exceeds the default.
    expectVecNear(transform(eye, v), 0, 0, 0, 1e-3f);
    const D3DXVECTOR3 d = at - eye;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    expectVecNear(transform(at, v), 0, 0, -dist, 1e-3f);
    // A point straight above the eye has positive view y; one to the right positive view x.
    EXPECT_GT(transform(eye + D3DXVECTOR3(0, 0, 10), v).y, 0.0f);
    const D3DXVECTOR3 right(d.y, -d.x, 0); // forward x up, for a right-handed frame
    EXPECT_GT(transform(eye + right, v).x, 0.0f);

    // The documented layout: axes in the columns, minus their dot products with the eye below.
    const D3DXVECTOR3 e(0, 0, 0), target(0, 10, 0);
    D3DXMatrixLookAtRH(&v, &e, &target, &up);
    // zaxis = normal(eye - at) = (0,-1,0); xaxis = normal(up x zaxis) = (1,0,0); yaxis = (0,0,1).
    expectMatrixNear(v, {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}});

    // The left-handed view looks down plus z, so the target 10 units ahead gets a positive depth.
    D3DXMatrixLookAtLH(&v, &e, &target, &up);
    expectVecNear(transform(target, v), 0, 0, 10);
}

TEST(D3DXMatrix, DegenerateInputsGiveFiniteMatrices) {
    // Looking straight down the up axis, or at the eye itself, leaves no basis; a mirror whose
    // normal has vanished has no plane. None of them may fill a matrix with NaNs.
    const D3DXVECTOR3 eye(0, 0, 10), below(0, 0, 0), up(0, 0, 1);
    // Rejects infinities as well as NaNs, since a division by a zero length can yield either.
    auto allFinite = [](const D3DXMATRIX& mat) {
        for (int i = 0; i < 16; ++i) {
            if (!std::isfinite(mat.m[i / 4][i % 4])) {
                return false;
            }
        }
        return true;
    };
    D3DXMATRIX m;
    // Eye minus target is (0,0,10), parallel to up, so their cross product is zero and gives no x
    // axis.
    D3DXMatrixLookAtRH(&m, &eye, &below, &up);
    EXPECT_TRUE(allFinite(m));
    // Here the viewing direction itself is the zero vector.
    D3DXMatrixLookAtRH(&m, &eye, &eye, &up);
    EXPECT_TRUE(allFinite(m));
    const D3DXPLANE noNormal(0, 0, 0, 5);
    D3DXMatrixReflect(&m, &noNormal);
    // Without a usable normal the mirror must fall back to the identity, which leaves points where
    // they are.
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
}

TEST(D3DXMatrix, PerspectiveFovRHMapsNearAndFarToZeroAndOne) {
    struct Case {
        float fov, aspect, zn, zf;
    };
    const Case cases[] = {{0.7853982f, 4.0f / 3.0f, 50, 8000}, {1.2f, 1.25f, 1, 100}};
    for (const Case& c : cases) {
        D3DXMATRIX p;
        D3DXMatrixPerspectiveFovRH(&p, c.fov, c.aspect, c.zn, c.zf);
        // For the first case, 45 degrees, the y scale is 1 / tan(22.5 degrees) = 2.414, and x is
        // that divided by 4/3, or 1.811.
        const float ys = 1.0f / std::tan(c.fov / 2), xs = ys / c.aspect;
        expectMatrixNear(p,
                         {{xs, 0, 0, 0},
                          {0, ys, 0, 0},
                          {0, 0, c.zf / (c.zn - c.zf), -1},
                          {0, 0, c.zn * c.zf / (c.zn - c.zf), 0}},
                         1e-3f);
        // The -1 in the third row makes w the distance in front of the eye. At the near plane the
        // two depth terms cancel to 0; at the far plane they leave zf, which divided by w = zf
        // gives 1.
        EXPECT_NEAR(transform(D3DXVECTOR3(0, 0, -c.zn), p).z, 0.0f, 1e-5f);
        EXPECT_NEAR(transform(D3DXVECTOR3(0, 0, -c.zf), p).z, 1.0f, 1e-5f);
        // A point on the top edge of the view cone lands on y = 1.
        const float z = -(c.zn + c.zf) / 2;
        // At this depth the cone's half height is depth times tan(fov / 2). The y scale turns that
        // back into the depth, and dividing by w gives 1; the half width carries the aspect ratio
        // in addition.
        EXPECT_NEAR(transform(D3DXVECTOR3(0, -z * std::tan(c.fov / 2), z), p).y, 1.0f, 1e-5f);
        EXPECT_NEAR(transform(D3DXVECTOR3(-z * std::tan(c.fov / 2) * c.aspect, 0, z), p).x, 1.0f,
                    1e-5f);
    }
}

TEST(D3DXMatrix, InverseUndoesAndRefusesSingularMatrices) {
    D3DXMATRIX r, t, m, inv, product;
    const D3DXVECTOR3 axis(1, 2, 3);
    D3DXMatrixRotationAxis(&r, &axis, 0.7f);
    D3DXMatrixTranslation(&t, 3, -4, 5);
    m = r * t;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    // Neither the rotation nor the translation changes volume, so the determinant is 1.
    EXPECT_NEAR(det, 1.0f, 1e-5f);
    D3DXMatrixMultiply(&product, &m, &inv);
    expectMatrixNear(product, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});

    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    // Starts as a known matrix to prove that a refused inversion returns null and leaves the
    // output as it was. The null determinant pointer shows that this argument is optional.
    D3DXMATRIX untouched = m;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    EXPECT_EQ(untouched, m);
}

TEST(D3DXVector, NormalizeGivesUnitLengthAndZeroForZero) {
    D3DXVECTOR3 out;
    const D3DXVECTOR3 v(3, 0, -4);
    D3DXVec3Normalize(&out, &v);
    expectVecNear(out, 0.6f, 0, -0.8f);
    const D3DXVECTOR3 zero(0, 0, 0);
    // Filled with nines first, so that a call which merely skipped the zero vector without writing
    // would fail.
    out = D3DXVECTOR3(9, 9, 9);
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, zero);
    EXPECT_FALSE(std::isnan(out.x));
    D3DXVECTOR3 inPlace(0, 5, 0);
    D3DXVec3Normalize(&inPlace, &inPlace);
    expectVecNear(inPlace, 0, 1, 0);
}

TEST(D3DXVector, TransformCoordDividesByW) {
    // A matrix whose fourth column produces w = 2 for every point.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._44 = 2;
    m._41 = 4;
    // x becomes 2 + 4 = 6 while y and z stay 4 and 6; halving all three gives (3,2,3).
    expectVecNear(transform(D3DXVECTOR3(2, 4, 6), m), 3, 2, 3);
    // w from the point itself: w = z.
    D3DXMatrixIdentity(&m);
    m._34 = 1;
    m._44 = 0;
    // With w = z = 8 the point becomes (2/8, 4/8, 8/8).
    expectVecNear(transform(D3DXVECTOR3(2, 4, 8), m), 0.25f, 0.5f, 1);
    D3DXVECTOR3 normal;
    D3DXMatrixTranslation(&m, 5, 5, 5);
    const D3DXVECTOR3 direction(1, 2, 3);
    // A direction is moved by the upper three rows only, so the translation must have no effect.
    D3DXVec3TransformNormal(&normal, &direction, &m);
    expectVecNear(normal, 1, 2, 3);
    const D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0);
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    expectVecNear(c, 0, 0, 1);
}

TEST(D3DXQuaternion, SlerpFollowsTheGreatCircle) {
    const D3DXQUATERNION identity(0, 0, 0, 1);
    const D3DXQUATERNION quarter = axisAngle(0, 0, 1, 1.5707964f);
    struct Case {
        float t, angle;
    };
    // Interpolating the angle linearly is what a slerp between two rotations about one axis does.
    const Case cases[] = {
        {0, 0}, {0.25f, 0.3926991f}, {0.5f, 0.7853982f}, {1, 1.5707964f}, {1.5f, 2.3561945f}};
    // The last case has t beyond 1: it must extrapolate to one and a half quarter turns, not stop
    // at the end.
    for (const Case& c : cases) {
        D3DXQUATERNION q;
        D3DXQuaternionSlerp(&q, &identity, &quarter, c.t);
        const D3DXQUATERNION expected = axisAngle(0, 0, 1, c.angle);
        EXPECT_NEAR(q.x, expected.x, kTol);
        EXPECT_NEAR(q.y, expected.y, kTol);
        EXPECT_NEAR(q.z, expected.z, kTol);
        EXPECT_NEAR(q.w, expected.w, kTol) << "t " << c.t;
    }
}

TEST(D3DXQuaternion, SlerpTakesTheShorterArc) {
    const D3DXQUATERNION a = axisAngle(0, 0, 1, 0.2f);
    const D3DXQUATERNION b = axisAngle(0, 0, 1, 0.6f);
    const D3DXQUATERNION negB = -b; // the same rotation written the long way round
    D3DXQUATERNION q;
    // The dot product with the negated quaternion is -cos(0.2), below zero, so slerp has to flip
    // one side. The expected signs match the first input, so it is the second that gets flipped.
    D3DXQuaternionSlerp(&q, &a, &negB, 0.5f);
    const D3DXQUATERNION expected = axisAngle(0, 0, 1, 0.4f);
    EXPECT_NEAR(q.x, expected.x, kTol);
    EXPECT_NEAR(q.y, expected.y, kTol);
    EXPECT_NEAR(q.z, expected.z, kTol);
    EXPECT_NEAR(q.w, expected.w, kTol);
}

TEST(D3DXQuaternion, SlerpResultIsNotRenormalised) {
    // Two equal quaternions of length 2: the weights sum to 1, so the length stays 2.
    const D3DXQUATERNION q2(0, 0, 0, 2);
    D3DXQUATERNION q;
    // The dot product is 4, outside the range of an arc cosine, yet the result must be 0.7 * 2 +
    // 0.3 * 2 = 2.
    D3DXQuaternionSlerp(&q, &q2, &q2, 0.3f);
    EXPECT_NEAR(D3DXQuaternionLength(&q), 2.0f, kTol);
    // Unequal lengths along one arc: the sine weights mix the lengths, no normalisation after.
    const D3DXQUATERNION a(0, 0, 0, 1), b(0, 0, 3, 0); // 180 degrees about z, length 3
    D3DXQuaternionSlerp(&q, &a, &b, 0.5f);
    // theta = 90 degrees: both weights are sin(45)/sin(90).
    EXPECT_NEAR(q.w, std::sqrt(0.5f), kTol);
    EXPECT_NEAR(q.z, 3 * std::sqrt(0.5f), kTol);
}

TEST(D3DXQuaternion, MultiplyComposesLikeTheMatrices) {
    const D3DXQUATERNION a = axisAngle(1, 0, 0, 0.5f), b = axisAngle(0, 1, 1, 1.1f);
    D3DXQUATERNION ab;
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &a);
    D3DXMatrixRotationQuaternion(&mb, &b);
    D3DXMatrixRotationQuaternion(&mab, &ab);
    // The quaternion product must apply its first operand first, in the same order as the matrix
    // product.
    const D3DXMATRIX product = ma * mb;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(mab.m[r][c], product.m[r][c], kTol);
        }
    }
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &mab);
    // A quaternion and its negative describe one rotation, and the conversion may return either,
    // so only the size of the dot product is compared.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&back, &ab)), 1.0f, kTol);
}

TEST(D3DXPlane, NormalizeAndPointDistance) {
    const D3DXPLANE p(0, 3, 4, 10);
    D3DXPLANE n;
    D3DXPlaneNormalize(&n, &p);
    EXPECT_NEAR(n.b, 0.6f, kTol);
    EXPECT_NEAR(n.c, 0.8f, kTol);
    // The normal (0,3,4) has length 5, and the distance is divided with it: 10 / 5 = 2.
    EXPECT_NEAR(n.d, 2.0f, kTol);
    const D3DXPLANE zero(0, 0, 0, 5);
    D3DXPlaneNormalize(&n, &zero);
    // A zero normal clears the distance too, rather than keeping the 5.
    EXPECT_EQ(n, D3DXPLANE(0, 0, 0, 0));

    const D3DXVECTOR3 a(0, 0, 2), b(1, 0, 2), c(0, 1, 2);
    // The order of the points sets the side the normal faces: (1,0,0) cross (0,1,0) is +z, so a
    // point at z = 7 lies +5 from the plane z = 2. Swapping the last two would give -5.
    D3DXPlaneFromPoints(&n, &a, &b, &c);
    const D3DXVECTOR3 above(5, 5, 7);
    EXPECT_NEAR(D3DXPlaneDotCoord(&n, &above), 5.0f, kTol);
}

} // namespace
