// Triangle meshes for the scene generator, built from boxes, prisms, rings and planar faces.
//
// Coordinates are the engine's: +Z up, lengths in units. Faces are wound counter-clockwise
// seen from the side they face (the glTF convention). Texture coordinates are laid in world
// units divided by the material's repeat length, so a pattern keeps its size on every surface.
#pragma once

#include "tools/common/Vector.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvarn::scene {

using tools::Cross;
using tools::Dot;
using tools::Length;
using tools::Normalize;
using tools::Vec3;

struct Vertex {
    Vec3 position, normal;
    float u = 0, v = 0;
};

class Mesh {
public:
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    size_t triangles() const { return indices.size() / 3; }

    // A convex planar polygon, counter-clockwise seen from its front. Its normal comes from
    // the winding; texture coordinates are projected on the plane's dominant axis.
    void polygon(const std::vector<Vec3>& points, float repeat);
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float repeat) { polygon({a, b, c, d}, repeat); }
    // The same polygon turned, if need be, so that its front faces `towards`.
    void polygonFacing(std::vector<Vec3> points, Vec3 towards, float repeat);
    void quadFacing(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 towards, float repeat) {
        polygonFacing({a, b, c, d}, towards, repeat);
    }
    // A flat ring (a disc when rInner is 0) in the plane z, facing up or down.
    void annulus(Vec3 centre, float rInner, float rOuter, float z, int sides, bool up,
                 float repeat);
    // An axis-aligned box; `faces` picks the sides by bit: 1 -x, 2 +x, 4 -y, 8 +y, 16 -z,
    // 32 +z. By default every side but the bottom.
    void box(Vec3 lo, Vec3 hi, float repeat, unsigned faces = 0x2F);
    // A prism of `sides` around the vertical axis at centre (x, y), from z0 to z1, radius r0
    // at the bottom and r1 at the top; smooth normals, texture wrapped around. `inward` turns
    // the faces to the inside (the bowl of a brazier). `caps`: 1 bottom, 2 top.
    void prism(Vec3 centre, float r0, float r1, float z0, float z1, int sides, float repeat,
               bool inward = false, unsigned caps = 0);
    // A torus around the local Z axis: ring radius R, tube radius r.
    void torus(float R, float r, int segments, int tubeSides, float repeat);
    // A double pyramid along Z: `sides` around, radius r, half-heights up and down.
    void bipyramid(float r, float up, float down, int sides, float repeat);
    // A rough stone: an octahedron subdivided once, its corners pushed by a fixed pattern.
    void rock(float radius, uint32_t seed, float repeat);

    void append(const Mesh& other);
};

} // namespace kelvarn::scene
