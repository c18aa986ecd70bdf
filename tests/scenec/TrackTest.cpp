// Track conversion against hand-computed keys and tangents. The Hermite evaluation below is the
// engine's (tangents used as stored for the whole segment, s from 0 to 1 between two keys), so
// the tests show that the written keys reproduce glTF's curves under it.
#include "tests/scenec/GltfFixture.h"
#include "tools/scene/Error.h"
#include "tools/scene/GltfImport.h"
#include "tools/scene/Tracks.h"

#include <gtest/gtest.h>

namespace kelvarn::scenec::test {
namespace {

void ExpectVec(const Vec3& a, const Vec3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

Vec3 EngineHermite(const VectorKey& k, const VectorKey& n, double tick) {
    double s = (tick - k.time) / double(n.time - k.time);
    double s2 = s * s, s3 = s2 * s;
    return k.value * (2 * s3 - 3 * s2 + 1) + n.value * (3 * s2 - 2 * s3) +
           k.outTangent * (s3 - 2 * s2 + s) + n.inTangent * (s3 - s2);
}

TEST(Tracks, SecondsRoundToTicks) {
    struct Case {
        double seconds;
        uint32_t ticks;
    } cases[] = {{0, 0}, {1, 40}, {0.0124, 0}, {0.0126, 1}, {112.5, 4500}, {2.5, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToTicks(c.seconds, "t"), c.ticks) << c.seconds;
    EXPECT_THROW(SecondsToTicks(-1, "t"), SceneError);
    EXPECT_THROW(SecondsToTicks(2e8, "t"), SceneError);
}

TEST(Tracks, LinearTranslationTangentsAreTheChords) {
    auto keys = ConvertTranslationTrack({0, 1, 2.5}, {{0, 0, 0}, {4, 0, 0}, {4, 6, 0}},
                                        Interpolation::Linear, "n");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].time, 0u);
    EXPECT_EQ(keys[1].time, 40u);
    EXPECT_EQ(keys[2].time, 100u);
    ExpectVec(keys[0].inTangent, {0, 0, 0});
    ExpectVec(keys[0].outTangent, {4, 0, 0});
    ExpectVec(keys[1].inTangent, {4, 0, 0});
    ExpectVec(keys[1].outTangent, {0, 6, 0});
    ExpectVec(keys[2].inTangent, {0, 6, 0});
    ExpectVec(keys[2].outTangent, {0, 0, 0});
    // The engine's curve is the straight segment at constant speed.
    ExpectVec(EngineHermite(keys[0], keys[1], 10), {1, 0, 0});
    ExpectVec(EngineHermite(keys[1], keys[2], 55), {4, 1.5, 0});
}

TEST(Tracks, CubicSplineTangentsAreScaledBySegmentLength) {
    // glTF stores in-tangent, value, out-tangent per key, in units per second.
    auto keys = ConvertTranslationTrack(
        {0, 2}, {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {10, 0, 0}, {7, 7, 7}},
        Interpolation::CubicSpline, "n");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].time, 80u);
    ExpectVec(keys[0].value, {0, 0, 0});
    ExpectVec(keys[1].value, {10, 0, 0});
    ExpectVec(keys[0].outTangent, {2, 0, 0}); // 1 unit/s over a 2 s segment
    ExpectVec(keys[1].inTangent, {0, 4, 0});
    ExpectVec(keys[0].inTangent, {0, 0, 0}); // used by no segment
    ExpectVec(keys[1].outTangent, {0, 0, 0});
    // glTF's own curve at t = 0.5 s (s = 0.25): h00 v0 + h10 td b0 + h01 v1 + h11 td a1.
    double s = 0.25, s2 = s * s, s3 = s2 * s, td = 2;
    Vec3 gltf = Vec3{0, 0, 0} * (2 * s3 - 3 * s2 + 1) + Vec3{1, 0, 0} * (td * (s3 - 2 * s2 + s)) +
                Vec3{10, 0, 0} * (3 * s2 - 2 * s3) + Vec3{0, 2, 0} * (td * (s3 - s2));
    ExpectVec(EngineHermite(keys[0], keys[1], 20), gltf);
}

TEST(Tracks, StepHoldsUntilTheTickBeforeTheNextKey) {
    auto keys = ConvertTranslationTrack({0, 1}, {{1, 2, 3}, {4, 5, 6}}, Interpolation::Step, "n");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].time, 39u);
    ExpectVec(keys[1].value, {1, 2, 3});
    ExpectVec(EngineHermite(keys[0], keys[1], 20), {1, 2, 3});
    EXPECT_EQ(keys[2].time, 40u);
}

TEST(Tracks, RotationsAreLinearUnitQuaternions) {
    auto keys =
        ConvertRotationTrack({0, 1}, {{0, 0, 0, 2}, {0, 0, 1, 1}}, Interpolation::Linear, "n");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_DOUBLE_EQ(keys[0].value.w, 1);
    EXPECT_NEAR(keys[1].value.z, std::sqrt(0.5), 1e-12);
    auto cubic = ConvertRotationTrack(
        {0, 1},
        {{9, 9, 9, 9}, {0, 0, 0, 1}, {9, 9, 9, 9}, {9, 9, 9, 9}, {1, 0, 0, 0}, {9, 9, 9, 9}},
        Interpolation::CubicSpline, "n");
    ASSERT_EQ(cubic.size(), 2u);
    EXPECT_DOUBLE_EQ(cubic[1].value.x, 1); // the values, not the tangents
    EXPECT_THROW(ConvertRotationTrack({0}, {{0, 0, 0, 0}}, Interpolation::Linear, "n"), SceneError);
}

TEST(Tracks, TimesThatMeetOnOneTickAreAnErrorNamingTheNode) {
    try {
        ConvertTranslationTrack({0, 0.01}, {{0, 0, 0}, {1, 1, 1}}, Interpolation::Linear,
                                "node 'Spinner' translation");
        FAIL() << "no error";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("Spinner"), std::string::npos) << e.what();
    }
    EXPECT_THROW(
        ConvertTranslationTrack({1, 0.5}, {{0, 0, 0}, {1, 1, 1}}, Interpolation::Linear, "n"),
        SceneError);
    EXPECT_THROW(ConvertTranslationTrack({0, 1}, {{0, 0, 0}}, Interpolation::Linear, "n"),
                 SceneError);
}

// The glTF path: a top-level node of a Y-up scene has its track turned to Z-up, tangents too;
// an animated child keeps its own frame.
TEST(Tracks, ImportedTracksFollowTheUpAxis) {
    TempDir dir;
    GltfFixture g;
    int mat = g.AddMaterial("m");
    int mesh = g.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, mat);
    int parent = g.AddNode({{"name", "Mover"}, {"mesh", mesh}});
    int child = g.AddNode({{"name", "Child"}, {"mesh", mesh}}, parent);
    g.AddChannel(parent, "translation", {0, 1}, {0, 0, 0, 0, 2, 0}, "LINEAR");
    g.AddChannel(child, "translation", {0, 1}, {0, 0, 0, 0, 2, 0}, "LINEAR");
    g.AddChannel(parent, "rotation", {0, 1}, {0, 0, 0, 1, 0, 1, 0, 0}, "LINEAR");
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.nodes.size(), 1u);
    const SourceNode& mover = scene.nodes[0];
    EXPECT_EQ(mover.type, NodeType::Group); // a mesh and a child: a Group holding both
    ASSERT_EQ(mover.positionKeys.size(), 2u);
    ExpectVec(mover.positionKeys[1].value, {0, 0, 2});
    ExpectVec(mover.positionKeys[0].outTangent, {0, 0, 2});
    // The key turns the node's own axes 180 degrees about its up axis (glTF +Y), then the scene
    // from Y-up to the engine's Z-up: its up stays up, its x axis ends on -x.
    ASSERT_EQ(mover.rotationKeys.size(), 2u);
    ExpectVec(Rotate(mover.rotationKeys[1].value, {1, 0, 0}), {-1, 0, 0}, 1e-9);
    ExpectVec(Rotate(mover.rotationKeys[1].value, {0, 1, 0}), {0, 0, 1}, 1e-9);
    ASSERT_EQ(mover.children.size(), 2u);
    const SourceNode& childNode = mover.children[1];
    ASSERT_EQ(childNode.positionKeys.size(), 2u);
    ExpectVec(childNode.positionKeys[1].value, {0, 2, 0});
}

TEST(Tracks, ImportedEqualTicksNameTheNode) {
    TempDir dir;
    GltfFixture g;
    int mesh = g.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, g.AddMaterial("m"));
    int node = g.AddNode({{"name", "Spinner"}, {"mesh", mesh}});
    g.AddChannel(node, "rotation", {0, 0.01f}, {0, 0, 0, 1, 0, 0, 0, 1}, "LINEAR");
    g.Write(dir.Path() / "s.gltf");
    try {
        ImportGltf(dir.Path() / "s.gltf");
        FAIL() << "no error";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("Spinner"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace kelvarn::scenec::test
