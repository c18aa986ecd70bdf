/*
 * Builds box-shaped and L-shaped test geometry as lists of triangles, and sums the surface of such
 * a list. Every face goes through AddQuad, so the order of its corners alone decides which way it
 * points. The Add functions append to the caller's list, which lets a room and several blocks
 * share one world.
 */
#include "tests/scenec/WorldFixtures.h"

namespace kelvarn::scenec::test {

void AddQuad(std::vector<WorldTriangle>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, uint32_t material) {
    // The normal comes from a, b and c alone, so d has to lie in their plane and a, b, c must not
    // be collinear.
    Vec3 n = Normalize(Cross(b - a, c - a));
    auto vertex = [&](Vec3 p, double u, double v) { return Vertex{p, n, {u, v}, {}}; };
    out.push_back({{vertex(a, 0, 0), vertex(b, 1, 0), vertex(c, 1, 1)}, material, "quad"});
    out.push_back({{vertex(a, 0, 0), vertex(c, 1, 1), vertex(d, 0, 1)}, material, "quad"});
}

namespace {

// The six faces of a box, each given counter-clockwise seen from outside.
void AddBox(std::vector<WorldTriangle>& out, Vec3 l, Vec3 h, uint32_t material, bool inwards) {
    // Corners 0 to 3 run counter-clockwise seen from above at l.z; corner i + 4 has the same x and
    // y at h.z.
    Vec3 c[8] = {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z},
                 {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}};
    int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                       {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
    for (auto& f : faces) {
        // Reversing the corners negates the cross product in AddQuad, and so the normal.
        if (inwards)
            AddQuad(out, c[f[3]], c[f[2]], c[f[1]], c[f[0]], material);
        else
            AddQuad(out, c[f[0]], c[f[1]], c[f[2]], c[f[3]], material);
    }
}

} // namespace

void AddRoom(std::vector<WorldTriangle>& out, Vec3 lo, Vec3 hi, uint32_t material) {
    AddBox(out, lo, hi, material, true);
}

void AddBlock(std::vector<WorldTriangle>& out, Vec3 lo, Vec3 hi, uint32_t material) {
    AddBox(out, lo, hi, material, false);
}

std::vector<WorldTriangle> LRoom() {
    std::vector<WorldTriangle> w;
    const double H = 8;
    // Floor (facing up) and ceiling (facing down), each two rectangles of the L.
    AddQuad(w, {0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0});
    AddQuad(w, {0, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0});
    AddQuad(w, {0, 0, H}, {0, 10, H}, {20, 10, H}, {20, 0, H});
    AddQuad(w, {0, 10, H}, {0, 20, H}, {10, 20, H}, {10, 10, H});
    // Walls along the outline, counter-clockwise seen from above, facing inwards.
    Vec3 outline[6] = {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}};
    for (int i = 0; i < 6; ++i) {
        // The modulo closes the outline from corner 5 back to corner 0. Going up from a before
        // crossing to b points the normal to the left of the edge: the first wall runs along +x
        // and faces +y.
        Vec3 a = outline[i], b = outline[(i + 1) % 6];
        AddQuad(w, a, a + Vec3{0, 0, H}, b + Vec3{0, 0, H}, b);
    }
    return w;
}

// Half the cross product's length per triangle, whatever its winding; an empty list gives 0. LRoom
// yields 2 * 300 for floor and ceiling plus 80 * 8 for the walls, 1240 in all.
double Area(const std::vector<WorldTriangle>& triangles) {
    double sum = 0;
    for (const WorldTriangle& t : triangles)
        sum += 0.5 *
               Length(Cross(t.v[1].position - t.v[0].position, t.v[2].position - t.v[0].position));
    return sum;
}

} // namespace kelvarn::scenec::test
