// The photometric light model against its formulas: a point light's inverse-square illuminance,
// a directional light's lux and a spot's cone edge, each times the exposure; the exposure the
// bake chooses, and the same texels when it is given back; the light nodes for the engine, and
// the world's materials, which show the lightmaps as baked.
#include "tools/scene/Photometry.h"
#include "tests/scenec/BakeFixture.h"
#include "tests/scenec/WorldFixtures.h"
#include "tools/scene/Compile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace kelvarn::scenec::test {
namespace {

constexpr double kScale = 100; // units per metre

// A 10 m x 10 m floor at z = 0, facing up.
std::vector<WorldTriangle> Floor() {
    std::vector<WorldTriangle> w;
    AddQuad(w, {0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0}, {0, 1000, 0});
    return w;
}

// Direct light only: no sky light, no bounce.
BakeSettings Photometric() {
    BakeSettings s;
    s.lights = LightModel::Photometric;
    s.scale = kScale;
    s.ambient = {0, 0, 0};
    s.bounce = 0;
    return s;
}

BakeLight Light(uint32_t type, Vec3 position, Vec3 direction, double intensity) {
    BakeLight l;
    l.type = type;
    l.position = position;
    l.direction = Normalize(direction);
    l.colour = Vec3{1, 1, 1} * intensity;
    l.range = std::numeric_limits<double>::infinity();
    return l;
}

const Vec3 kAbove{500, 500, 200}; // 2 m above the floor's middle

// Illuminance (lux) on the floor at p from a point light of `candela` at kAbove: I cos / d^2.
double PointLux(double candela, Vec3 p) {
    double d = Length(kAbove - p) / kScale, h = kAbove.z / kScale;
    return candela * (h / d) / (d * d);
}

struct LuxCase {
    const char* name;
    BakeLight light;
    double ev;
    std::function<double(Vec3)> lux; // what the formula gives at a floor point
    std::vector<Vec3> points;        // where to look
};

// A spot pointing down from kAbove with cones of 0.3 and 0.5 radians: inside the inner cone
// the full point light, outside the outer none, between them the square of the linear fade.
BakeLight Spot() {
    BakeLight l = Light(2, kAbove, {0, 0, -1}, 2000);
    l.cosInner = std::cos(0.3);
    l.cosOuter = std::cos(0.5);
    return l;
}
double SpotLux(Vec3 p) {
    double c = Dot(Normalize(p - kAbove), {0, 0, -1});
    double t = std::clamp((c - std::cos(0.5)) / (std::cos(0.3) - std::cos(0.5)), 0.0, 1.0);
    return PointLux(2000, p) * t * t;
}
// The floor point under kAbove at an angle of a radians from the vertical.
Vec3 AtAngle(double a) {
    return {500 + kAbove.z * std::tan(a), 500, 0};
}

const LuxCase kLuxCases[] = {
    {"PointInverseSquare",
     Light(1, kAbove, {}, 1000),
     8, // 256 lx shows at full brightness
     [](Vec3 p) { return PointLux(1000, p); },
     {{500, 500, 0}, {600, 500, 0}, {700, 500, 0}, {700, 700, 0}, {800, 450, 0}}},
    {"DirectionalLux",
     Light(3, {}, {1, 0, -std::sqrt(3.0)}, 40000), // 30 degrees from the vertical
     15.2,
     [](Vec3) { return 40000 * std::cos(M_PI / 6); },
     {{100, 100, 0}, {500, 900, 0}, {950, 300, 0}}},
    {"SpotConeEdge",
     Spot(),
     9,
     SpotLux,
     {AtAngle(0.1), AtAngle(0.29), AtAngle(0.35), AtAngle(0.42), AtAngle(0.48), AtAngle(0.6)}},
};

class PhotometricLight : public ::testing::TestWithParam<LuxCase> {};

TEST_P(PhotometricLight, GivesItsIlluminanceTimesTheExposure) {
    const LuxCase& c = GetParam();
    Baked b = Bake(Floor(), {c.light}, Photometric(), 20, 0, c.ev);
    ASSERT_TRUE(b.stats.exposure);
    EXPECT_EQ(*b.stats.exposure, c.ev);
    EXPECT_FALSE(b.stats.chosen) << "given, not chosen";
    for (const Vec3& p : c.points) {
        Vec3 at;
        const uint8_t* t = TexelAt(b, p, {0, 0, 1}, &at);
        ASSERT_TRUE(t) << p.x << " " << p.y;
        double expected = c.lux(at) * std::exp2(-c.ev) * 255;
        ASSERT_LT(expected, 255) << "the case must not saturate";
        // 2 %, or the rounding of a dim texel to its byte.
        EXPECT_NEAR(t[1], expected, std::max(0.02 * expected, 0.6)) << "at " << at.x << " " << at.y;
        EXPECT_EQ(t[0], t[1]);
        EXPECT_EQ(t[2], t[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotometricLight, ::testing::ValuesIn(kLuxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Exposure, ChosenSoThatATenthOfTheLitTexelsIsBrighterThanItsLevel) {
    BakeLight lamp = Light(1, kAbove, {}, 1000);
    Baked chosen = Bake(Floor(), {lamp}, Photometric(), 20);
    ASSERT_TRUE(chosen.stats.chosen && chosen.stats.exposure);
    EXPECT_EQ(chosen.stats.chosen->ev, *chosen.stats.exposure);
    size_t lit = 0, brighter = 0;
    for (const ListLightmap& m : chosen.maps)
        for (size_t i = 0; i < m.samples.size(); ++i)
            if (m.samples[i].used) {
                ++lit;
                brighter += m.texels[i * 4 + 1] > kExposureLevel * 255 + 1;
            }
    ASSERT_GT(lit, 1000u);
    EXPECT_NEAR(double(brighter) / lit, 1 - kExposurePercentile, 0.02);
    // The printed exposure, given back, bakes the same texels.
    Baked given = Bake(Floor(), {lamp}, Photometric(), 20, 0, *chosen.stats.exposure);
    for (size_t m = 0; m < chosen.maps.size(); ++m)
        EXPECT_EQ(chosen.maps[m].texels, given.maps[m].texels);
    // A world no light reaches has nothing to choose from.
    Baked dark = Bake(Floor(), {Light(1, {500, 500, -100}, {}, 1000)}, Photometric(), 50);
    EXPECT_FALSE(dark.stats.chosen);
}

TEST(RuntimeLight, LightsFullyOutToWhereTheBakeShowsOneStep) {
    const double exposure = std::exp2(-10);
    BakeLight point = Light(1, kAbove, {}, 1000);
    point.colour = Vec3{1, 0.5, 0.25} * 1000;
    RuntimeLight r = DeriveRuntimeLight(point, Photometric(), exposure);
    EXPECT_NEAR(r.diffuse.x, 2, 1e-12);
    EXPECT_NEAR(r.diffuse.y, 1, 1e-12);
    EXPECT_NEAR(r.diffuse.z, 0.5, 1e-12);
    EXPECT_EQ(r.falloff, 1);
    // 1000 cd x 2^-10 / d^2 = 1/255 at d = sqrt(1000 x 255 / 1024) m.
    EXPECT_NEAR(r.range, kScale * std::sqrt(1000 * 255 / 1024.0), 1e-6);

    // A range cuts the reach short where the window has dimmed it to one step.
    point.range = 1000;
    r = DeriveRuntimeLight(point, Photometric(), exposure);
    double m = r.range / kScale, q = r.range / point.range;
    double window = (1 - q * q * q * q) * (1 - q * q * q * q);
    EXPECT_LT(r.range, point.range);
    EXPECT_NEAR(1000 * exposure * window / (m * m) * 255, 1, 1e-6);

    EXPECT_EQ(DeriveRuntimeLight(Spot(), Photometric(), exposure).falloff, 2);
    RuntimeLight sun = DeriveRuntimeLight(Light(3, {}, {0, 0, -1}, 50000), Photometric(), 1);
    EXPECT_NEAR(sun.diffuse.x, 2, 1e-12);
    EXPECT_EQ(sun.range, 8000);
}

void CollectBatchMaterials(const scenefile::BspNodeDesc& node, std::set<uint32_t>& out) {
    for (const auto* list : {&node.frontBatches, &node.backBatches})
        for (const scenefile::BatchDesc& b : *list)
            out.insert(b.materialIndex);
    for (const auto* child : {node.front.get(), node.back.get()})
        if (child)
            CollectBatchMaterials(*child, out);
}

// The engine multiplies the world's lightmaps by its lighting of the vertices, which an emissive
// colour of 1 makes full; a material that a mesh uses too keeps its colour for the mesh.
TEST(WorldMaterials, ShowTheLightmapsAsBakedInThePhotometricModelOnly) {
    for (LightModel model : {LightModel::Photometric, LightModel::Engine}) {
        SourceScene scene;
        scene.bake.lights = model;
        scene.materials.resize(2);
        scene.materials[1].emissive = {0.25, 0, 0};
        AddQuad(scene.world, {0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, 0);
        AddQuad(scene.world, {0, 0, 50}, {0, 100, 50}, {100, 100, 50}, {100, 0, 50}, 1);
        SourceNode mesh;
        mesh.type = NodeType::Mesh;
        mesh.material = 1;
        mesh.vertices.resize(3);
        mesh.normals.resize(1);
        scene.nodes.push_back(mesh);
        CompileOptions options;
        options.samples = 1;
        scenefile::SceneDesc desc = CompileScene(scene, options);
        std::set<uint32_t> world;
        CollectBatchMaterials(desc.bsp, world);
        const std::vector<scenefile::MaterialDesc>& m = desc.materials;
        EXPECT_EQ(desc.nodes[0].mesh.materialIndex, 1u);
        EXPECT_EQ(m[1].emissive.r, 0.25f) << "the mesh's own colour";
        if (model == LightModel::Engine) {
            EXPECT_EQ(m.size(), 2u);
            EXPECT_EQ(world, (std::set<uint32_t>{0, 1}));
            EXPECT_EQ(m[0].emissive.r, 0);
            continue;
        }
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(world, (std::set<uint32_t>{0, 2}));
        for (uint32_t i : world) {
            EXPECT_EQ(m[i].emissive.r, 1);
            EXPECT_EQ(m[i].emissive.g, 1);
            EXPECT_EQ(m[i].emissive.b, 1);
        }
    }
}

} // namespace
} // namespace kelvarn::scenec::test
