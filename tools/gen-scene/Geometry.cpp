/*
 * Builds triangle meshes by appending vertices and indices to a Mesh. Flat shapes go through
 * polygon(), which derives the normal from the winding, projects texture coordinates and gives
 * each face its own vertices, so edges stay sharp. prism() and torus() write their curved sides
 * directly and share vertices between neighbouring faces, so those shade smoothly. Each shape
 * first notes the current vertex count where it writes indices itself, which lets shapes be added
 * to one mesh in sequence.
 */
#include "tools/gen-scene/Geometry.h"

#include <algorithm>

namespace kelvarn::scene {

namespace {

constexpr float kPi = 3.14159265f;

// Drops the axis along which the normal is longest, so the texture is stretched least; on a tie z
// wins, then x over y. For upright faces the sign of u follows the side the face looks to, so a
// pattern is not mirrored on opposite walls, and v grows downwards: with repeat 100, a point at z
// = 200 gets v = -2.
void PlanarUv(Vertex& v, Vec3 n, float repeat) {
    float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    const Vec3& p = v.position;
    if (az >= ax && az >= ay) {
        v.u = p.x / repeat;
        v.v = p.y / repeat;
    } else if (ax >= ay) {
        v.u = (n.x > 0 ? p.y : -p.y) / repeat;
        v.v = -p.z / repeat;
    } else {
        v.u = (n.y > 0 ? -p.x : p.x) / repeat;
        v.v = -p.z / repeat;
    }
}

} // namespace

void Mesh::polygon(const std::vector<Vec3>& points, float repeat) {
    // Fewer than three points span no face, so nothing is added.
    if (points.size() < 3)
        return;
    Vec3 n{};
    for (size_t i = 0; i < points.size(); ++i) // Newell's normal: robust for any convex polygon
        n = n + Cross(points[i], points[(i + 1) % points.size()]);
    // The sum is twice the area along the normal: (0, 0, 2) for a counter-clockwise unit square in
    // the xy plane. If the points enclose no area it is zero, and Normalize returns it unchanged.
    n = Normalize(n);
    uint32_t base = uint32_t(vertices.size());
    for (const Vec3& p : points) {
        Vertex v{p, n};
        PlanarUv(v, n, repeat);
        vertices.push_back(v);
    }
    // A fan from the first point, valid because the polygon is convex. With base 10 and four
    // points it gives 10, 11, 12 and 10, 12, 13.
    for (uint32_t i = 1; i + 1 < points.size(); ++i)
        indices.insert(indices.end(), {base, base + i, base + i + 1});
}

void Mesh::polygonFacing(std::vector<Vec3> points, Vec3 towards, float repeat) {
    Vec3 n{};
    for (size_t i = 0; i < points.size(); ++i)
        n = n + Cross(points[i], points[(i + 1) % points.size()]);
    // Only the sign matters, so the sum needs no normalizing. A face at right angles to `towards`
    // keeps its order. `points` is a copy, so reversing it does not touch the caller's list.
    if (Dot(n, towards) < 0)
        std::reverse(points.begin(), points.end());
    polygon(points, repeat);
}

void Mesh::annulus(Vec3 centre, float rInner, float rOuter, float z, int sides, bool up,
                   float repeat) {
    Vec3 towards{0, 0, up ? 1.f : -1.f};
    std::vector<Vec3> disc;
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
        Vec3 o0{centre.x + std::cos(a0) * rOuter, centre.y + std::sin(a0) * rOuter, z};
        Vec3 o1{centre.x + std::cos(a1) * rOuter, centre.y + std::sin(a1) * rOuter, z};
        // Without a hole the rim points are gathered into one polygon after the loop; quads would
        // collapse to triangles at the centre.
        if (rInner <= 0) {
            disc.push_back(o0);
            continue;
        }
        Vec3 i0{centre.x + std::cos(a0) * rInner, centre.y + std::sin(a0) * rInner, z};
        Vec3 i1{centre.x + std::cos(a1) * rInner, centre.y + std::sin(a1) * rInner, z};
        quadFacing(i0, o0, o1, i1, towards, repeat);
    }
    if (!disc.empty())
        polygonFacing(disc, towards, repeat);
}

void Mesh::box(Vec3 lo, Vec3 hi, float repeat, unsigned faces) {
    Vec3 c[8];
    // The bits of the corner number choose lo or hi for x, y and z: corner 5 (binary 101) is hi.x,
    // lo.y, hi.z. The windings below face outwards as long as lo is below hi on each axis.
    for (int i = 0; i < 8; ++i)
        c[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
    if (faces & 1)
        quad(c[0], c[4], c[6], c[2], repeat); // -x
    if (faces & 2)
        quad(c[1], c[3], c[7], c[5], repeat); // +x
    if (faces & 4)
        quad(c[0], c[1], c[5], c[4], repeat); // -y
    if (faces & 8)
        quad(c[2], c[6], c[7], c[3], repeat); // +y
    if (faces & 16)
        quad(c[0], c[2], c[3], c[1], repeat); // -z
    if (faces & 32)
        quad(c[4], c[5], c[7], c[6], repeat); // +z
}

void Mesh::prism(Vec3 centre, float r0, float r1, float z0, float z1, int sides, float repeat,
                 bool inward, unsigned caps) {
    uint32_t base = uint32_t(vertices.size());
    // z0 and z1 must differ. With r0 = 100, r1 = 50 and a height of 100 the slope is 0.5.
    float slope = (r0 - r1) / (z1 - z0); // outward normal tilts up when the top is narrower
    float circumference = 2 * kPi * std::max(r0, r1);
    // One column more than there are sides: the last repeats the first position but carries the
    // full u, otherwise the last side would run the texture backwards to 0.
    for (int i = 0; i <= sides; ++i) {
        float a = 2 * kPi * float(i) / float(sides);
        float ca = std::cos(a), sa = std::sin(a);
        Vec3 n = Normalize({ca, sa, slope});
        if (inward)
            n = n * -1.f;
        float u = circumference * float(i) / float(sides) / repeat;
        vertices.push_back({{centre.x + ca * r0, centre.y + sa * r0, z0}, n, u, -z0 / repeat});
        vertices.push_back({{centre.x + ca * r1, centre.y + sa * r1, z1}, n, u, -z1 / repeat});
    }
    for (int i = 0; i < sides; ++i) {
        // Each column holds a bottom and then a top vertex, so a and b are bottom corners of
        // neighbouring columns, a + 1 and b + 1 the top ones.
        uint32_t a = base + uint32_t(i) * 2, b = a + 2;
        if (!inward)
            indices.insert(indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        else
            indices.insert(indices.end(), {a, b + 1, b, a, a + 1, b + 1});
    }
    auto cap = [&](float z, float r, bool up) {
        std::vector<Vec3> ring;
        for (int i = 0; i < sides; ++i) {
            // The bottom ring is walked backwards so that the normal polygon() finds points down.
            // `inward` has no effect on the caps.
            int k = up ? i : sides - 1 - i;
            float a = 2 * kPi * float(k) / float(sides);
            ring.push_back({centre.x + std::cos(a) * r, centre.y + std::sin(a) * r, z});
        }
        polygon(ring, repeat);
    };
    if (caps & 1)
        cap(z0, r0, false);
    if (caps & 2)
        cap(z1, r1, true);
}

void Mesh::torus(float R, float r, int segments, int tubeSides, float repeat) {
    uint32_t base = uint32_t(vertices.size());
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * kPi * float(i) / float(segments);
        Vec3 dir{std::cos(a), std::sin(a), 0};
        for (int j = 0; j <= tubeSides; ++j) {
            float b = 2 * kPi * float(j) / float(tubeSides);
            // n runs around the tube's cross-section: outwards at b = 0, up at a quarter turn. It
            // serves both as the normal and as the offset from the ring's centre line.
            Vec3 n = dir * std::cos(b) + Vec3{0, 0, std::sin(b)};
            Vec3 p = dir * R + n * r;
            vertices.push_back({p, n, 2 * kPi * R * float(i) / float(segments) / repeat,
                                2 * kPi * r * float(j) / float(tubeSides) / repeat});
        }
    }
    // Both directions repeat their first vertex at the seam, so a row has tubeSides + 1 entries:
    // with 8 tube sides, vertex j = 3 of segment 2 is base + 21.
    uint32_t row = uint32_t(tubeSides) + 1;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < tubeSides; ++j) {
            uint32_t a = base + uint32_t(i) * row + uint32_t(j);
            uint32_t b = a + row;
            indices.insert(indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
}

void Mesh::bipyramid(float r, float up, float down, int sides, float repeat) {
    Vec3 top{0, 0, up}, bottom{0, 0, -down};
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * float(i) / float(sides), a1 = 2 * kPi * float(i + 1) / float(sides);
        Vec3 p0{std::cos(a0) * r, std::sin(a0) * r, 0}, p1{std::cos(a1) * r, std::sin(a1) * r, 0};
        polygon({p0, p1, top}, repeat);
        // p0 and p1 trade places so that the lower faces look outwards too.
        polygon({p1, p0, bottom}, repeat);
    }
}

void Mesh::rock(float radius, uint32_t seed, float repeat) {
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The eight faces of an octahedron, each split into four.
    const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                             {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    // The push depends only on direction and seed, so a corner shared by several faces lands on
    // the same spot in each and no gaps open. Components lie within -1 to 1, so adding 300 keeps
    // the hashed values positive. The factor runs from 0.75 to just under 1.25; a remainder of 400
    // gives 0.95.
    auto bump = [&](Vec3 p) {
        Vec3 d = Normalize(p);
        uint32_t h = uint32_t(int(d.x * 97 + 300)) * 73856093u ^
                     uint32_t(int(d.y * 97 + 300)) * 19349663u ^
                     uint32_t(int(d.z * 97 + 300)) * 83492791u ^ seed;
        float k = 0.75f + 0.5f * float(h % 1000) / 1000.f;
        return d * (radius * k);
    };
    for (const auto& f : faces) {
        Vec3 a = axes[f[0]], b = axes[f[1]], c = axes[f[2]];
        Vec3 ab = bump(a + b), bc = bump(b + c), ca = bump(c + a);
        Vec3 pa = bump(a), pb = bump(b), pc = bump(c);
        polygon({pa, ab, ca}, repeat);
        polygon({ab, pb, bc}, repeat);
        polygon({ca, bc, pc}, repeat);
        polygon({ab, bc, ca}, repeat);
    }
}

// Indices of `other` count from its own first vertex, so they are shifted by the number of
// vertices already here. `other` must be a different mesh, since a vector can't insert its own
// range.
void Mesh::append(const Mesh& other) {
    uint32_t base = uint32_t(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint32_t i : other.indices)
        indices.push_back(base + i);
}

} // namespace kelvarn::scene
