// The room that Blender's own glTF exporter wrote: glTF Separate and .glb give one scene, what
// the exporter writes (Y up, custom properties as extras, the lamp in candela, a texture
// transform, emission strength, a double-sided material, sampled rotation keys) arrives where
// it belongs, and compiled at 100 units per metre the lamp lights the floor with a gradient that
// the pillar's shadow interrupts.
#include "tests/scenec/BlenderRoom.h"
#include "tools/scene/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelvarn::scenec::test {
namespace {

void ExpectVec(const Vec3& a, const Vec3& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

const SourceNode* Find(const std::vector<SourceNode>& nodes, const std::string& name) {
    for (const SourceNode& n : nodes) {
        if (n.name == name)
            return &n;
        if (const SourceNode* c = Find(n.children, name))
            return c;
    }
    return nullptr;
}

TEST(BlenderRoom, GltfSeparateAndGlbGiveTheSameScene) {
    SourceScene separate = ImportBlenderRoom("room.gltf");
    SourceScene binary = ImportBlenderRoom("room.glb");
    ASSERT_EQ(separate.world.size(), binary.world.size());
    for (size_t t = 0; t < separate.world.size(); ++t)
        for (int k = 0; k < 3; ++k)
            ExpectVec(separate.world[t].v[k].position, binary.world[t].v[k].position, 1e-9);
    ASSERT_EQ(separate.nodes.size(), binary.nodes.size());
    for (size_t i = 0; i < separate.nodes.size(); ++i)
        EXPECT_EQ(separate.nodes[i].name, binary.nodes[i].name);
    // The picture beside the .gltf and the one inside the .glb: one name, the same bytes.
    ASSERT_EQ(separate.pictures.size(), 1u);
    ASSERT_EQ(binary.pictures.size(), 1u);
    EXPECT_EQ(separate.pictures[0].name, "Tiles.png");
    EXPECT_EQ(binary.pictures[0].name, "Tiles.png");
    EXPECT_EQ(separate.pictures[0].sourcePath, BlenderRoomDir() / "Tiles.png");
    EXPECT_TRUE(binary.pictures[0].sourcePath.empty());
    EXPECT_EQ(binary.pictures[0].bytes, LoadPictureBytes(separate.pictures[0]));
}

TEST(BlenderRoom, WhatTheExporterWroteArrivesWhereItBelongs) {
    SourceScene scene = ImportBlenderRoom();
    EXPECT_TRUE(scene.warnings.empty()) << scene.warnings[0];
    // Floor, walls and pillar, one-sided: 2 + 10 + 10 triangles (the pillar has no bottom).
    EXPECT_EQ(scene.world.size(), 22u);
    double top = 0;
    for (const WorldTriangle& t : scene.world)
        for (const Vertex& v : t.v)
            top = std::max(top, v.position.z);
    EXPECT_NEAR(top, 300, 1e-3) << "Blender's Z up is the engine's, 3 m high";

    // The camera and the empty marked as its target; the scene's custom property.
    ExpectVec(scene.camera.eye, kRoomEye, 1e-3);
    ExpectVec(scene.camera.target, kRoomTarget, 1e-3);
    ExpectVec(scene.bake.ambient, {0.04, 0.04, 0.05}, 1e-9);
    EXPECT_EQ(scene.bake.lights, LightModel::Photometric);

    // Blender's 1000 W point lamp: 1000 / (4 pi) x 683 candela, reaching everywhere.
    ASSERT_EQ(scene.lights.size(), 1u);
    ExpectVec(scene.lights[0].position, kRoomLamp, 1e-3);
    EXPECT_NEAR(scene.lights[0].colour.x, 1000 / (4 * M_PI) * 683, 1);
    EXPECT_TRUE(std::isinf(scene.lights[0].range));

    // The floor's picture repeats four times: the Mapping node, written as KHR_texture_transform.
    double lo = 1e9, hi = -1e9;
    for (const WorldTriangle& t : scene.world)
        if (t.where.find("'Floor'") != std::string::npos)
            for (const Vertex& v : t.v) {
                lo = std::min(lo, v.uv0.x);
                hi = std::max(hi, v.uv0.x);
            }
    EXPECT_NEAR(hi - lo, 4, 1e-5);

    // The bulb glows four times its emission colour (KHR_materials_emissive_strength).
    const SourceNode* bulb = Find(scene.nodes, "node 'Bulb'");
    ASSERT_TRUE(bulb);
    ExpectVec(scene.materials[bulb->material].emissive, {4, 3.6, 2.8}, 1e-5);

    // The cube: double-sided (each of its 12 triangles also reversed), turning about the up
    // axis once in four seconds, sampled by the exporter at every frame of 24.
    const SourceNode* cube = Find(scene.nodes, "node 'Cube'");
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->vertices.size(), 72u);
    ExpectVec(cube->position, kRoomCube, 1e-3);
    ASSERT_EQ(cube->rotationKeys.size(), 97u);
    EXPECT_EQ(cube->rotationKeys.back().time, 160u);
    // The node turns its mesh out of glTF's Y-up frame too: see where it takes the mesh's +X.
    auto turned = [&](uint32_t tick) {
        for (const RotationKey& k : cube->rotationKeys)
            if (k.time == tick)
                return Rotate(k.value, {1, 0, 0});
        ADD_FAILURE() << "no key at tick " << tick;
        return Vec3{};
    };
    ExpectVec(turned(0), {1, 0, 0}, 1e-5);
    ExpectVec(turned(40), {0, 1, 0}, 1e-5); // a quarter turn, counter-clockwise seen from above
    ExpectVec(turned(80), {-1, 0, 0}, 1e-5);
}

// The green byte of the compiled lightmap texel at the floor point (x, y).
class FloorLightmap {
public:
    explicit FloorLightmap(const scenefile::SceneDesc& desc) : root_(desc.bsp) {}

    int At(double x, double y) const {
        int found = -1;
        Visit(root_, x, y, found);
        return found;
    }

private:
    static void Visit(const scenefile::BspNodeDesc& node, double x, double y, int& found) {
        Look(node.frontBatches, node.frontLightmap, x, y, found);
        Look(node.backBatches, node.backLightmap, x, y, found);
        if (node.front)
            Visit(*node.front, x, y, found);
        if (node.back)
            Visit(*node.back, x, y, found);
    }
    static void Look(const std::vector<scenefile::BatchDesc>& batches,
                     const scenefile::LightmapDesc& map, double x, double y, int& found) {
        for (const scenefile::BatchDesc& b : batches)
            for (size_t t = 0; t + 2 < b.vertices.size(); t += 3) {
                const scenefile::BspVertexDesc *a = &b.vertices[t], *c = &b.vertices[t + 1],
                                               *d = &b.vertices[t + 2];
                if (std::abs(a->position.z) > 0.01 || a->normal.z < 0.99)
                    continue; // not the floor
                double area = (c->position.x - a->position.x) * (d->position.y - a->position.y) -
                              (d->position.x - a->position.x) * (c->position.y - a->position.y);
                double w1 = ((x - a->position.x) * (d->position.y - a->position.y) -
                             (d->position.x - a->position.x) * (y - a->position.y)) /
                            area;
                double w2 = ((c->position.x - a->position.x) * (y - a->position.y) -
                             (x - a->position.x) * (c->position.y - a->position.y)) /
                            area;
                if (w1 < 0 || w2 < 0 || w1 + w2 > 1)
                    continue;
                double u = (1 - w1 - w2) * a->u1 + w1 * c->u1 + w2 * d->u1;
                double v = (1 - w1 - w2) * a->v1 + w1 * c->v1 + w2 * d->v1;
                size_t tx = size_t(u * map.size), ty = size_t(v * map.size);
                found = map.texels[(ty * map.size + tx) * 4 + 1];
            }
    }

    const scenefile::BspNodeDesc& root_;
};

TEST(BlenderRoom, TheLampLightsTheFloorWithAGradientAndThePillarShadowsIt) {
    SourceScene scene = ImportBlenderRoom();
    scenefile::SceneDesc desc = CompileBlenderRoom(scene);
    FloorLightmap floor(desc);

    // Away from the lamp's foot the floor darkens step by step, and beneath it it is not white.
    Vec3 away = Normalize({1, -0.3, 0});
    int last = 256;
    for (double r : {0, 100, 200, 300, 400}) {
        Vec3 p = Vec3{kRoomLamp.x, kRoomLamp.y, 0} + away * r;
        int texel = floor.At(p.x, p.y);
        ASSERT_GE(texel, 0) << "no floor at " << p.x << " " << p.y;
        EXPECT_LT(texel, last - 10) << "at " << r << " units from the lamp's foot";
        last = texel;
        if (r == 0) {
            EXPECT_LT(texel, 250) << "saturated beneath the lamp";
            EXPECT_GT(texel, 150);
        }
    }
    // Behind the pillar as the lamp sees it, and as far from the lamp but 30 degrees aside.
    Vec3 lampFoot{kRoomLamp.x, kRoomLamp.y, 0};
    Vec3 toPillar = Normalize(kRoomPillar - lampFoot);
    double along = Length(kRoomPillar - lampFoot) + 110;
    Vec3 shadow = lampFoot + toPillar * along;
    double c = std::cos(-M_PI / 6), s = std::sin(-M_PI / 6);
    Vec3 aside = lampFoot +
                 Vec3{toPillar.x * c - toPillar.y * s, toPillar.x * s + toPillar.y * c, 0} * along;
    int dark = floor.At(shadow.x, shadow.y), lit = floor.At(aside.x, aside.y);
    EXPECT_LT(dark * 2, lit) << "in the shadow " << dark << ", beside it " << lit;

    // The lamp's node for the engine lights fully out to where the bake shows it no more.
    const scenefile::NodeDesc* lamp = nullptr;
    for (const scenefile::NodeDesc& n : desc.nodes)
        if (n.type == kNodeLight)
            lamp = &n;
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->light.diffuse.r, 2);
    EXPECT_GT(lamp->light.range, 1000) << "the room's far corner is within reach";
}

} // namespace
} // namespace kelvarn::scenec::test
