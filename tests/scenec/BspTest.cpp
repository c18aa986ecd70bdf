// BSP invariants on small worlds: the self-check, no area lost or gained by the cuts, every
// polygon in the list of the side it faces and wound counter-clockwise seen from that side, one
// batch per material and list in the written tree.
#include "tools/scene/Bsp.h"
#include "tests/scenec/WorldFixtures.h"
#include "tools/scene/Compile.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kelvarn::scenec::test {
namespace {

// Builds BSP trees from small hand-made worlds and checks them from outside. The parameterised
// tests take a WorldCase, build its triangles, pass them through BuildBsp (one also through
// FixTJunctions) and walk the nodes with ForEachNode, comparing facing, area and corners with the
// input. The single tests pin down node counts, attribute interpolation at cuts, empty and
// degenerate input, and that CheckBsp does report a damaged tree. The last one goes through
// CompileScene and inspects the batches and lightmaps of the result.
double PolygonArea(const Polygon& p) {
    Vec3 sum;
    // Fans out from corner 0 and adds the cross products before taking the length, so the corners
    // must lie in one plane. A 10 x 10 square adds two products of length 100, and half of 200 is
    // its area, 100. Fewer than three corners give 0.
    for (size_t i = 2; i < p.v.size(); ++i)
        sum += Cross(p.v[i - 1].position - p.v[0].position, p.v[i].position - p.v[0].position);
    return 0.5 * Length(sum);
}

// One world of the parameterised suite. The triangles are made afresh by each test that calls
// make, and name becomes the last part of the test's name. With expectSplits false the number of
// cuts is left open, not required to be zero.
struct WorldCase {
    const char* name;
    std::function<std::vector<WorldTriangle>()> make;
    bool expectSplits;
};

std::vector<WorldTriangle> BoxRoom() {
    std::vector<WorldTriangle> w;
    AddRoom(w, {0, 0, 0}, {10, 10, 10});
    return w;
}

// The pillar reaches from z = 0 to z = 10, the full height of the room, so its ends lie in the
// planes of the floor and the ceiling.
std::vector<WorldTriangle> RoomWithPillar() {
    std::vector<WorldTriangle> w;
    AddRoom(w, {0, 0, 0}, {30, 30, 10});
    AddBlock(w, {12, 12, 0}, {18, 18, 10}, 1);
    return w;
}

// Two walls that pass through each other: one of them must be cut.
std::vector<WorldTriangle> CrossedWalls() {
    // The walls lie in the planes y = 0 and x = 0 and meet along the z axis. Whichever plane
    // divides first, the other wall has parts on both sides of it.
    std::vector<WorldTriangle> w;
    AddQuad(w, {-10, 0, 0}, {10, 0, 0}, {10, 0, 5}, {-10, 0, 5});
    AddQuad(w, {0, -10, 0}, {0, -10, 5}, {0, 10, 5}, {0, 10, 0});
    return w;
}

// Two overlapping quads in z = 0 facing up (two materials) and one facing down.
std::vector<WorldTriangle> OverlappingCoplanar() {
    std::vector<WorldTriangle> w;
    AddQuad(w, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, 0);
    // Overlaps the first quad in the square from 5 to 10. Overlapping faces are both kept, so the
    // areas simply add up: 100 + 100 + 36 + 100 = 336 for this world.
    AddQuad(w, {5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}, 1);
    // The corners run the other way round, which turns the face down: the edges (0, 6) and (6, 6)
    // have a cross product of z = -36.
    AddQuad(w, {2, 2, 0}, {2, 8, 0}, {8, 8, 0}, {8, 2, 0}, 0);
    // Lies in z = 5, so the world also has a second plane that must not be mixed up with the
    // first.
    AddQuad(w, {0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}, 0);
    return w;
}

class BspInvariants : public ::testing::TestWithParam<WorldCase> {};

TEST_P(BspInvariants, TreeIsSoundAndKeepsEveryFace) {
    std::vector<WorldTriangle> world = GetParam().make();
    BspTree tree = BuildBsp(world);
    // The message is evaluated only when the expectation fails, so index 0 is not touched while
    // the list is empty.
    EXPECT_TRUE(CheckBsp(tree).empty()) << CheckBsp(tree)[0];

    double area = 0;
    size_t polygons = 0;
    ForEachNode(*tree.root, [&](const BspBuildNode& node, size_t) {
        for (int side = 0; side < 2; ++side) {
            const BspList& list = side == 0 ? node.front : node.back;
            // The front list holds faces that look along the node's plane normal, the back list
            // those that look against it.
            Vec3 facing = side == 0 ? node.plane.n : -node.plane.n;
            for (const Polygon& p : list.polygons) {
                ++polygons;
                area += PolygonArea(p);
                EXPECT_GT(Dot(p.normal, facing), 0.99);
                // Tests each triangle of the fan around corner 0, not just the first, so a corner
                // that bends inwards or a piece without area is caught too. This holds for the
                // tree as BuildBsp leaves it; after FixTJunctions the triangles have to come from
                // FanTriangles.
                for (size_t i = 2; i < p.v.size(); ++i) {
                    Vec3 n = Cross(p.v[i - 1].position - p.v[0].position,
                                   p.v[i].position - p.v[0].position);
                    EXPECT_GT(Dot(n, facing), 0) << "wound against its facing";
                }
                // A cut blends the normals of two corners, which shortens them unless they are
                // normalised again.
                for (const Vertex& v : p.v)
                    EXPECT_NEAR(Length(v.normal), 1.0, 1e-9);
            }
        }
    });
    // The tolerance is relative: the 10 x 10 x 10 room has 600 units of wall, so the sums may
    // differ by 0.0006.
    EXPECT_NEAR(area, Area(world), 1e-6 * Area(world));
    EXPECT_EQ(tree.stats.polygons, polygons);
    if (GetParam().expectSplits) {
        EXPECT_GT(tree.stats.splits, 0u);
    }
}

// The worlds run through both TEST_P bodies of BspInvariants, including the one below. The names
// must be unique and made of letters, digits or underscores, since they become part of the test
// names.
INSTANTIATE_TEST_SUITE_P(
    Worlds, BspInvariants,
    ::testing::Values(WorldCase{"BoxRoom", BoxRoom, false}, WorldCase{"LRoom", LRoom, false},
                      WorldCase{"RoomWithPillar", RoomWithPillar, false},
                      WorldCase{"CrossedWalls", CrossedWalls, true},
                      WorldCase{"OverlappingCoplanar", OverlappingCoplanar, false}),
    [](const auto& info) { return std::string(info.param.name); });

// After FixTJunctions no polygon corner lies inside another polygon's side, and the repaired
// polygons still cover the same area in triangles that all have area.
TEST_P(BspInvariants, NoTJunctionsRemain) {
    std::vector<WorldTriangle> world = GetParam().make();
    BspTree tree = BuildBsp(world);
    // Changes the tree in place, so the self-check has to be run again on the result.
    FixTJunctions(tree);
    EXPECT_TRUE(CheckBsp(tree).empty());
    // The pointers refer to polygons inside the tree's lists and stay valid because the tree is
    // not changed after this point.
    std::vector<const Polygon*> polys;
    ForEachNode(*tree.root, [&](const BspBuildNode& node, size_t) {
        for (const BspList* l : {&node.front, &node.back})
            for (const Polygon& p : l->polygons)
                polys.push_back(&p);
    });
    double area = 0;
    for (const Polygon* p : polys) {
        // FanTriangles gives vertex indices in groups of three. Corners added along a straight
        // side can make a plain fan produce triangles without area, hence the check of each
        // triangle against the polygon's normal.
        std::vector<size_t> tris = FanTriangles(*p);
        for (size_t t = 0; t < tris.size(); t += 3) {
            Vec3 n = Cross(p->v[tris[t + 1]].position - p->v[tris[t]].position,
                           p->v[tris[t + 2]].position - p->v[tris[t]].position);
            EXPECT_GT(Dot(n, p->normal), 1e-9);
            area += 0.5 * Length(n);
        }
        for (const Polygon* q : polys)
            for (size_t k = 0; k < RingSize(*q); ++k) {
                const Vec3& c = q->v[k].position;
                size_t ring = RingSize(*p);
                // Takes each side of p in turn, the modulo joining the last corner to the first. t
                // is where c projects onto the side: for a side from (0, 0, 0) to (10, 0, 0) and c
                // = (4, 0, 0), t = 40 / 100 = 0.4. That is 4 from one end, 6 from the other and 0
                // off the line, so it fails. A corner shared with an end of the side has t = 0 or
                // 1 and passes, which also lets p be compared with itself.
                for (size_t e = 0; e < ring; ++e) {
                    const Vec3& a = p->v[e].position;
                    const Vec3& b = p->v[(e + 1) % ring].position;
                    double len = Length(b - a);
                    double t = Dot(c - a, b - a) / (len * len);
                    if (t * len > 1e-6 && (1 - t) * len > 1e-6 &&
                        Length(a + (b - a) * t - c) < 1e-6)
                        ADD_FAILURE() << "a corner lies inside a polygon side";
                }
            }
    }
    EXPECT_NEAR(area, Area(world), 1e-6 * Area(world));
}

// The plane of any wall of a box has the other walls wholly on one side, so the order in which
// planes are picked cannot cause a cut.
TEST(Bsp, ConvexRoomNeedsNoCutAndPutsOneFacePerNode) {
    BspTree tree = BuildBsp(BoxRoom());
    EXPECT_EQ(tree.stats.splits, 0u);
    EXPECT_EQ(tree.stats.nodes, 6u); // one plane per wall, both triangles of a wall together
}

TEST(Bsp, CoplanarFacesShareANodeAndSplitByFacing) {
    BspTree tree = BuildBsp(OverlappingCoplanar());
    const BspBuildNode* floor = nullptr;
    ForEachNode(*tree.root, [&](const BspBuildNode& node, size_t) {
        // The node's normal may point up or down, so its sign is ignored here. The test on d tells
        // z = 0 from the quad at z = 5.
        if (std::abs(std::abs(node.plane.n.z) - 1) < 1e-9 && std::abs(node.plane.d) < 1e-9)
            floor = &node;
    });
    ASSERT_NE(floor, nullptr);
    // Which list faces up depends on the direction the plane's normal happened to take.
    const BspList& up = floor->plane.n.z > 0 ? floor->front : floor->back;
    const BspList& down = floor->plane.n.z > 0 ? floor->back : floor->front;
    EXPECT_EQ(up.polygons.size(), 4u); // the two upward quads, two triangles each
    EXPECT_EQ(down.polygons.size(), 2u);
}

TEST(Bsp, CutsInterpolateNormalsAndBothTextureSets) {
    std::vector<WorldTriangle> w;
    // A long floor triangle that the wall's plane x = 5 must cut, with varying attributes.
    WorldTriangle t;
    // Normal x and both u coordinates change only along the edge from v[0] to v[1]. The cut at x =
    // 5 meets that edge halfway, so each expected value is the mean of its two ends.
    t.v[0] = {{0, 0, 0}, Normalize({-1, 0, 1}), {0, 0}, {0, 0}};
    t.v[1] = {{10, 0, 0}, Normalize({1, 0, 1}), {1, 0}, {1, 0}};
    t.v[2] = {{0, 10, 0}, Normalize({-1, 0, 1}), {0, 1}, {0, 1}};
    w.push_back(t);
    // A two-sided wall through the floor: cutting the floor is cheaper than cutting the wall.
    AddQuad(w, {5, -1, -5}, {5, -1, 5}, {5, 11, 5}, {5, 11, -5});
    // The same four corners in reverse order give the wall its second side.
    AddQuad(w, {5, 11, -5}, {5, 11, 5}, {5, -1, 5}, {5, -1, -5});
    BspTree tree = BuildBsp(w);
    ASSERT_TRUE(CheckBsp(tree).empty());
    bool found = false;
    ForEachNode(*tree.root, [&](const BspBuildNode& node, size_t) {
        for (const BspList* l : {&node.front, &node.back})
            for (const Polygon& p : l->polygons)
                for (const Vertex& v : p.v)
                    if (std::abs(v.position.x - 5) < 1e-9 && std::abs(v.position.y) < 1e-9) {
                        found = true;
                        EXPECT_NEAR(v.uv0.x, 0.5, 1e-9);
                        EXPECT_NEAR(v.uv1.x, 0.5, 1e-9);
                        EXPECT_NEAR(v.normal.x, 0, 1e-9); // halfway between -1 and 1, renormalised
                        EXPECT_NEAR(v.normal.z, 1, 1e-9);
                    }
    });
    EXPECT_TRUE(found) << "the floor was not cut at x = 5";
}

// Without triangles there is still a root, so code that walks the tree may dereference it.
TEST(Bsp, EmptyWorldIsOneEmptyNode) {
    BspTree tree = BuildBsp({});
    EXPECT_EQ(tree.stats.nodes, 1u);
    EXPECT_TRUE(tree.root->front.polygons.empty() && tree.root->back.polygons.empty());
    EXPECT_FALSE(tree.root->frontChild || tree.root->backChild);
}

TEST(Bsp, DegenerateTrianglesAreLeftOut) {
    std::vector<WorldTriangle> w = BoxRoom();
    WorldTriangle sliver;
    // The three points lie on one line, so the triangle has no area and no plane could be derived
    // from it. It is counted in the statistics and must leave the rest of the tree intact.
    sliver.v[0].position = {1, 1, 1};
    sliver.v[1].position = {2, 2, 2};
    sliver.v[2].position = {3, 3, 3};
    w.push_back(sliver);
    BspTree tree = BuildBsp(w);
    EXPECT_EQ(tree.stats.degenerate, 1u);
    EXPECT_TRUE(CheckBsp(tree).empty());
}

TEST(Bsp, SelfCheckFindsAPolygonAcrossAnAncestor) {
    BspTree tree = BuildBsp(LRoom());
    // Move one vertex of some descendant far across the root's plane.
    BspBuildNode* child =
        tree.root->frontChild ? tree.root->frontChild.get() : tree.root->backChild.get();
    ASSERT_NE(child, nullptr);
    // Either list of a node may be empty, so the one that has polygons is used.
    BspList& list = child->front.polygons.empty() ? child->back : child->front;
    ASSERT_FALSE(list.polygons.empty());
    // What hangs under the front child belongs on the positive side of the root's plane, so its
    // corner is pushed 100 units against the normal; under the back child it is pushed along it.
    double sign = tree.root->frontChild.get() == child ? -1 : 1;
    list.polygons[0].v[0].position += tree.root->plane.n * (sign * 100);
    EXPECT_FALSE(CheckBsp(tree).empty());
}

TEST(Bsp, WrittenTreeHasOneBatchPerMaterialAndList) {
    SourceScene scene;
    scene.materials.resize(2);
    scene.world = RoomWithPillar();
    // Lies in the floor's plane and faces up like the floor, so one list receives two materials
    // and needs two batches.
    AddQuad(scene.world, {1, 1, 0}, {5, 1, 0}, {5, 5, 0}, {1, 5, 0}, 1); // a second floor material
    CompileOptions options;
    // Coarse texels and few samples are enough, since the checks below look at structure and sizes
    // and not at brightness.
    options.lightmap.texelSize = 2;
    options.samples = 4;
    scenefile::SceneDesc desc = CompileScene(scene, options);
    size_t triangles = 0;
    std::function<void(const scenefile::BspNodeDesc&)> walk = [&](const scenefile::BspNodeDesc& n) {
        for (int side = 0; side < 2; ++side) {
            const auto& batches = side == 0 ? n.frontBatches : n.backBatches;
            const auto& map = side == 0 ? n.frontLightmap : n.backLightmap;
            std::set<uint32_t> materials;
            for (const auto& b : batches) {
                // insert reports false in second when the index is already in the set, that is,
                // when a list has two batches of one material. The set is new for each side of
                // each node.
                EXPECT_TRUE(materials.insert(b.materialIndex).second);
                EXPECT_EQ(b.vertices.size() % 3, 0u);
                EXPECT_FALSE(b.vertices.empty());
                triangles += b.vertices.size() / 3;
                for (const auto& v : b.vertices) {
                    EXPECT_GE(v.u1, 0.f);
                    EXPECT_LE(v.u1, 1.f);
                    EXPECT_GE(v.v1, 0.f);
                    EXPECT_LE(v.v1, 1.f);
                }
            }
            // A list that draws something needs a square lightmap with four bytes per texel; a
            // size of 16 means 1024 bytes. Lists without batches are not checked.
            if (!batches.empty()) {
                EXPECT_GT(map.size, 0u);
                EXPECT_EQ(map.texels.size(), size_t(map.size) * map.size * 4);
            }
        }
        if (n.front)
            walk(*n.front);
        if (n.back)
            walk(*n.back);
    };
    walk(desc.bsp);
    // A lower bound, because cutting a triangle yields more triangles and none may get lost.
    EXPECT_GE(triangles, scene.world.size());
}

} // namespace
} // namespace kelvarn::scenec::test
