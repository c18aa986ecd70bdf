// Lightmap layout and bake in the engine's light model: texel size and padding, the shadow of a
// block lit by a point light, occlusion of the sky light, the byte order of the texels and the
// determinism of the bake.
#include "tests/scenec/BakeFixture.h"
#include "tests/scenec/WorldFixtures.h"

#include <gtest/gtest.h>

namespace kelvarn::scenec::test {
namespace {

BakeSettings EngineModel() {
    BakeSettings s;
    s.lights = LightModel::Engine;
    return s;
}

std::vector<WorldTriangle> FloorWithBlock() {
    std::vector<WorldTriangle> w;
    AddQuad(w, {0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0});
    AddBlock(w, {8, 8, 0}, {12, 12, 4}, 1);
    return w;
}

// Texels outside the charts carry the lightmap's mean, not black: the mip levels and the meshes
// that are drawn with a left-over lightmap see light, not holes.
TEST(Bake, TexelsOutsideChartsTakeTheMeanOfTheCharts) {
    BakeLight light;
    light.position = {2, 10, 10};
    light.colour = {1, 0.5, 0.25};
    Baked b = Bake(FloorWithBlock(), {light}, EngineModel(), 0.5);
    size_t outside = 0;
    for (const ListLightmap& m : b.maps) {
        uint64_t sum[3] = {0, 0, 0}, used = 0;
        for (size_t i = 0; i < m.samples.size(); ++i)
            if (m.samples[i].used) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += m.texels[i * 4 + size_t(k)];
                ++used;
            }
        ASSERT_GT(used, 0u);
        for (size_t i = 0; i < m.samples.size(); ++i) {
            if (m.samples[i].used)
                continue;
            ++outside;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m.texels[i * 4 + size_t(k)], sum[k] / used);
            EXPECT_EQ(m.texels[i * 4 + 3], 255);
        }
    }
    EXPECT_GT(outside, 0u); // the layout pads every chart
}

TEST(Bake, BlockCastsAShadowOfThePointLight) {
    BakeLight light;
    light.position = {2, 10, 10};
    light.colour = {1, 1, 1};
    BakeSettings settings = EngineModel();
    settings.ambient = {0, 0, 0};
    settings.bounce = 0;
    Baked b = Bake(FloorWithBlock(), {light}, settings, 0.5);
    const uint8_t* shadow = TexelAt(b, {15, 10, 0}, {0, 0, 1});
    const uint8_t* beside = TexelAt(b, {15, 3, 0}, {0, 0, 1});
    ASSERT_TRUE(shadow && beside);
    EXPECT_EQ(shadow[1], 0) << "the shadow receives no direct light";
    EXPECT_GT(beside[1], 100) << "beside the shadow the floor is lit";
    // The lit side of the block faces the light; its far side is dark.
    const uint8_t* litSide = TexelAt(b, {8, 10, 2}, {-1, 0, 0});
    const uint8_t* farSide = TexelAt(b, {12, 10, 2}, {1, 0, 0});
    ASSERT_TRUE(litSide && farSide);
    EXPECT_GT(litSide[1], 100);
    EXPECT_EQ(farSide[1], 0);
}

TEST(Bake, TexelsAreBlueGreenRedAlpha) {
    BakeLight light;
    light.position = {10, 10, 10};
    light.colour = {1, 0, 0};
    BakeSettings settings = EngineModel();
    settings.ambient = {0, 0, 0};
    settings.bounce = 0;
    std::vector<WorldTriangle> w;
    AddQuad(w, {0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0});
    Baked b = Bake(w, {light}, settings, 1);
    const uint8_t* t = TexelAt(b, {10, 10, 0}, {0, 0, 1});
    ASSERT_TRUE(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 255);
    EXPECT_EQ(t[3], 255);
}

TEST(Bake, SkyLightIsOccludedNearTheBlockAndBouncesOffIt) {
    BakeSettings settings = EngineModel();
    settings.ambient = {0.8, 0.8, 0.8};
    settings.bounce = 0;
    settings.occlusionDistance = 100;
    Baked b = Bake(FloorWithBlock(), {}, settings, 0.5);
    const uint8_t* near = TexelAt(b, {12.3, 10, 0}, {0, 0, 1});
    const uint8_t* open = TexelAt(b, {2, 2, 0}, {0, 0, 1});
    ASSERT_TRUE(near && open);
    EXPECT_LT(near[1] + 20, open[1]);

    BakeLight sun;
    sun.type = 3;
    sun.direction = Normalize({1, 0, -1}); // lights the block's -x face and the floor
    sun.colour = {1, 1, 1};
    settings.ambient = {0, 0, 0};
    settings.bounce = 1;
    Baked lit = Bake(FloorWithBlock(), {sun}, settings, 0.5);
    // In the block's shadow no direct light arrives; light bounced off the floor still does.
    const uint8_t* shade = TexelAt(lit, {12, 10, 2}, {1, 0, 0});
    ASSERT_TRUE(shade);
    EXPECT_GT(shade[1], 0);
}

TEST(Bake, SameTexelsWithAnyNumberOfThreads) {
    BakeLight light;
    light.position = {2, 10, 10};
    light.colour = {1, 1, 1};
    BakeSettings settings = EngineModel();
    Baked one = Bake(FloorWithBlock(), {light}, settings, 1, 1);
    Baked four = Bake(FloorWithBlock(), {light}, settings, 1, 4);
    ASSERT_EQ(one.maps.size(), four.maps.size());
    for (size_t i = 0; i < one.maps.size(); ++i)
        EXPECT_EQ(one.maps[i].texels, four.maps[i].texels);
}

TEST(Lightmap, TexelSizeSetsTheScaleAndFarApartPiecesGetChartsOfTheirOwn) {
    std::vector<WorldTriangle> w;
    AddQuad(w, {0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0});
    AddQuad(w, {1000, 0, 0}, {1008, 0, 0}, {1008, 8, 0}, {1000, 8, 0});
    BspTree tree = BuildBsp(w);
    LightmapOptions options;
    options.texelSize = 2;
    LightmapStats stats;
    std::vector<ListLightmap> maps = LayOutLightmaps(tree, options, &stats);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(stats.charts, 2u);
    // Each chart: 8 / 2 + 1 texels plus a padding texel on each side, 7 x 7; both fit in 16.
    EXPECT_EQ(maps[0].size, 16u);
    const Polygon& p = tree.root->front.polygons.empty() ? tree.root->back.polygons[0]
                                                         : tree.root->front.polygons[0];
    // Along an 8-unit edge the lightmap coordinates advance by 4 texels.
    double longest = 0;
    for (size_t i = 0; i < p.v.size(); ++i)
        for (size_t j = 0; j < p.v.size(); ++j)
            longest = std::max(longest, std::abs(p.v[i].uv1.x - p.v[j].uv1.x) * maps[0].size);
    EXPECT_NEAR(longest, 4, 1e-9);
    for (const Polygon& q : tree.root->front.polygons)
        for (const Vertex& v : q.v) {
            // No vertex comes nearer the square's edge than the padding.
            EXPECT_GE(v.uv1.x * maps[0].size, kPadding + 0.5 - 1e-9);
            EXPECT_LE(v.uv1.x * maps[0].size, maps[0].size - kPadding - 0.5 + 1e-9);
        }
    EXPECT_EQ(stats.texelsAllocated, 256u);
    EXPECT_EQ(stats.texelsUsed, 2u * 49u);
}

TEST(Lightmap, ListTooLargeForTheLimitIsCoarsened) {
    std::vector<WorldTriangle> w;
    AddQuad(w, {0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0});
    BspTree tree = BuildBsp(w);
    LightmapOptions options;
    options.texelSize = 1;
    options.maxSize = 64;
    LightmapStats stats;
    std::vector<ListLightmap> maps = LayOutLightmaps(tree, options, &stats);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_LE(maps[0].size, 64u);
    EXPECT_EQ(maps[0].texelSize, 2);
    EXPECT_EQ(stats.coarsened, 1u);
}

} // namespace
} // namespace kelvarn::scenec::test
