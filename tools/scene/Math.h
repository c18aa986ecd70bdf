// Small double-precision vector and quaternion maths for the scene compiler. The compiler works
// in doubles and rounds to the file's floats only when it writes a record.
#pragma once

#include <cmath>

namespace kelvarn::scenec {

struct Vec2 {
    double x = 0, y = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a) {
    return std::sqrt(Dot(a, a));
}
// The zero vector stays zero.
inline Vec3 Normalize(const Vec3& a) {
    double l = Length(a);
    return l > 0 ? a * (1.0 / l) : Vec3{};
}
inline Vec3 Lerp(const Vec3& a, const Vec3& b, double t) {
    return a + (b - a) * t;
}
inline Vec2 Lerp(const Vec2& a, const Vec2& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// (x, y, z, w), w the scalar part; rotates as glTF and the engine do.
struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};

inline Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Vec3 Rotate(const Quat& q, const Vec3& v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Cross(u, v) * 2.0;
    return v + t * q.w + Cross(u, t);
}

// Column-vector affine transform: p' = m * p + t, as glTF composes node matrices.
struct Affine {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t;

    Vec3 Point(const Vec3& p) const { return Vector(p) + t; }
    Vec3 Vector(const Vec3& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    double Determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // Normals go through the inverse transpose; the result is normalised.
    Vec3 Normal(const Vec3& n) const {
        Vec3 c0{m[0][0], m[1][0], m[2][0]}, c1{m[0][1], m[1][1], m[2][1]},
            c2{m[0][2], m[1][2], m[2][2]};
        // Rows of the inverse transpose are the cross products of the columns (up to 1/det).
        Vec3 r0 = Cross(c1, c2), r1 = Cross(c2, c0), r2 = Cross(c0, c1);
        Vec3 out = r0 * n.x + r1 * n.y + r2 * n.z;
        if (Determinant() < 0)
            out = -out;
        return Normalize(out);
    }
};

inline Affine operator*(const Affine& a, const Affine& b) {
    Affine r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    r.t = a.Point(b.t);
    return r;
}

inline Affine FromTrs(const Vec3& t, const Quat& q, const Vec3& s) {
    Affine r;
    Vec3 ex = Rotate(q, {1, 0, 0}) * s.x, ey = Rotate(q, {0, 1, 0}) * s.y,
         ez = Rotate(q, {0, 0, 1}) * s.z;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = ex[i];
        r.m[i][1] = ey[i];
        r.m[i][2] = ez[i];
    }
    r.t = t;
    return r;
}

} // namespace kelvarn::scenec
