// Every shape is wound counter-clockwise seen from outside, which the demo's culling keeps,
// and its vertex normals agree with that winding.
#include "tools/gen-scene/Geometry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelvarn::scene;

namespace {

// Each shape is built into an empty mesh and its triangles are walked one by one, comparing the
// normal implied by the index order with a direction known to lead out of the solid. Rows of this
// struct drive the parameterised test, where one inner point gives that direction. The torus and
// the flat pieces have their own tests, since a ring has no single point that lies inside for all
// its faces and a flat piece has no inside.
struct ShapeCase {
    const char* name;
    std::function<void(Mesh&)> build;
    Vec3 centre;      // a point inside the shape
    bool inward;      // faces turned towards the centre
    bool flatNormals; // vertex normals equal the face normal
};

// The cross product is left unnormalised: its direction follows the winding and its length is
// twice the triangle's area, which lets the caller spot slivers.
Vec3 FaceNormal(const Mesh& m, size_t t, Vec3& centroid) {
    const Vec3& a = m.vertices[m.indices[t * 3]].position;
    const Vec3& b = m.vertices[m.indices[t * 3 + 1]].position;
    const Vec3& c = m.vertices[m.indices[t * 3 + 2]].position;
    centroid = (a + b + c) * (1.f / 3);
    return Cross(b - a, c - a);
}

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, FaceOutwardWithMatchingNormals) {
    Mesh m;
    GetParam().build(m);
    // An empty mesh would otherwise pass, as the loop would never run.
    ASSERT_GT(m.triangles(), 0u);
    for (size_t t = 0; t < m.triangles(); ++t) {
        Vec3 centroid;
        Vec3 n = FaceNormal(m, t, centroid);
        ASSERT_GT(Length(n), 1e-3f) << "degenerate triangle " << t;
        float away = Dot(n, centroid - GetParam().centre);
        if (GetParam().inward)
            EXPECT_LT(away, 0) << "triangle " << t;
        else
            EXPECT_GT(away, 0) << "triangle " << t;
        for (int k = 0; k < 3; ++k) {
            Vec3 vn = m.vertices[m.indices[t * 3 + size_t(k)]].normal;
            EXPECT_NEAR(Length(vn), 1.f, 1e-4f);
            // 0.999 allows about 2.6 degrees of tilt, 0.5 up to 60, leaving room for normals
            // smoothed across neighbouring faces.
            EXPECT_GT(Dot(vn, Normalize(n)), GetParam().flatNormals ? 0.999f : 0.5f)
                << "triangle " << t;
        }
    }
}

// The last argument names each case by its row, as in
// All/Shapes.FaceOutwardWithMatchingNormals/Box, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    All, Shapes,
    ::testing::Values(
        ShapeCase{"Box",
                  [](Mesh& m) {
                      m.box({-1, -2, -3}, {4, 5, 6}, 1, 0x3F);
                  },
                  {1.5f, 1.5f, 1.5f},
                  false,
                  true},
        ShapeCase{"Prism",
                  [](Mesh& m) {
                      m.prism({5, 5, 0}, 3, 2, 0, 10, 8, 1, false, 3);
                  },
                  {5, 5, 5},
                  false,
                  false},
        ShapeCase{"Bowl",
                  [](Mesh& m) {
                      m.prism({0, 0, 0}, 2, 6, 0, 4, 12, 1, true);
                  },
                  {0, 0, 2},
                  true,
                  false},
        ShapeCase{"Bipyramid", [](Mesh& m) { m.bipyramid(2, 5, 3, 8, 1); }, {0, 0, 0}, false, true},
        ShapeCase{"Rock", [](Mesh& m) { m.rock(10, 3, 1); }, {0, 0, 0}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shapes, TorusFacesAwayFromItsTubeCentre) {
    Mesh m;
    m.torus(10, 2, 16, 6, 1);
    for (size_t t = 0; t < m.triangles(); ++t) {
        Vec3 centroid;
        Vec3 n = FaceNormal(m, t, centroid);
        // The nearest point on the tube's centre circle: a centroid at (12, 0, 1) gives (10, 0,
        // 0), so outward is (2, 0, 1).
        Vec3 axisPoint = Normalize(Vec3{centroid.x, centroid.y, 0}) * 10.f;
        EXPECT_GT(Dot(n, centroid - axisPoint), 0) << t;
    }
}

TEST(Shapes, FacingTurnsAPolygonAndAnnulusFacesItsSide) {
    // The corner order stays the same for both directions, so one pass must reverse the winding.
    for (Vec3 towards : {Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
        Mesh m;
        m.quadFacing({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, towards, 1);
        Vec3 c;
        EXPECT_GT(Dot(FaceNormal(m, 0, c), towards), 0);
        EXPECT_GT(Dot(m.vertices[0].normal, towards), 0.99f);
        for (float inner : {0.f, 2.f}) {
            Mesh a;
            a.annulus({0, 0, 0}, inner, 3, 1, 8, towards.z > 0, 1);
            for (size_t t = 0; t < a.triangles(); ++t)
                EXPECT_GT(Dot(FaceNormal(a, t, c), towards), 0);
        }
    }
}

} // namespace
