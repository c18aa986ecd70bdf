// The BSP tree of the world geometry.
//
// Every node's plane is the plane of some world polygons; the polygons in that plane are the
// node's own and sit in its front list when they face the plane's positive side, in its back
// list when they face the negative side. The rest goes to the child on its side; a polygon
// that crosses the plane is cut in two, its normals and both texture-coordinate sets
// interpolated along the cut. The splitter is chosen among the planes of the polygons at hand
// by the score 8 x (polygons cut) + |front - back|, which keeps cuts few and the tree balanced.
//
// Distances within epsilon (a fraction of the world's size) of a plane count as on it, so
// slightly uneven coplanar faces stay together and no sliver is cut off.
#pragma once

#include "tools/scene/SourceScene.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvarn::scenec {

// A convex polygon, counter-clockwise seen from the side it faces. When centreFan is set, the
// last vertex is the polygon's centre (the ring is the others) and the triangles fan out from
// it: the ring then has vertices in the middle of its sides, where a neighbour's corner meets
// it, and every fan from a corner would give triangles without area.
struct Polygon {
    std::vector<Vertex> v;
    uint32_t material = 0;
    Vec3 normal; // the side it faces
    bool centreFan = false;
};

inline size_t RingSize(const Polygon& p) {
    return p.centreFan ? p.v.size() - 1 : p.v.size();
}

struct Plane {
    Vec3 n; // unit normal
    double d = 0;
    double Distance(const Vec3& p) const { return Dot(n, p) + d; }
};

struct BspList {
    std::vector<Polygon> polygons;
    int lightmap = -1; // index into the lightmaps of the scene, -1 while the list has none
};

struct BspBuildNode {
    Plane plane;
    BspList front, back; // polygons in the plane facing its positive, negative side
    std::unique_ptr<BspBuildNode> frontChild, backChild;
};

struct BspStats {
    size_t inputTriangles = 0;
    size_t degenerate = 0; // triangles without area, left out
    size_t splits = 0;     // polygons cut in two
    size_t nodes = 0;
    size_t depth = 0;
    size_t polygons = 0;  // in the finished tree
    size_t triangles = 0; // after fan triangulation
};

struct BspTree {
    std::unique_ptr<BspBuildNode> root; // never null: an empty world is one empty node
    double epsilon = 0;
    BspStats stats;
};

BspTree BuildBsp(const std::vector<WorldTriangle>& world);

// Every polygon lies in its node's plane and faces its list's side, and on its own side of
// every ancestor's plane. Returns one message per fault found (empty: the tree is sound).
std::vector<std::string> CheckBsp(const BspTree& tree);

// Calls f(node, depth) for every node, depth first, front before back.
template <typename F> void ForEachNode(const BspBuildNode& node, F&& f, size_t depth = 1) {
    f(node, depth);
    if (node.frontChild)
        ForEachNode(*node.frontChild, f, depth + 1);
    if (node.backChild)
        ForEachNode(*node.backChild, f, depth + 1);
}
template <typename F> void ForEachNode(BspBuildNode& node, F&& f, size_t depth = 1) {
    f(node, depth);
    if (node.frontChild)
        ForEachNode(*node.frontChild, f, depth + 1);
    if (node.backChild)
        ForEachNode(*node.backChild, f, depth + 1);
}

// Removes the T-junctions of the finished tree: where a polygon's corner lies on the side of
// another polygon (a cut made a new vertex there), that side gets the vertex too, so that the
// rasterizer sees the same edges on both sides and leaves no crack. Returns the vertices added.
size_t FixTJunctions(BspTree& tree);

// Triangulation of a convex polygon: indices into p.v, three per triangle.
std::vector<size_t> FanTriangles(const Polygon& p);

} // namespace kelvarn::scenec
