// The glTF mapping: world geometry, meshes, mirrors, lights, the emitter, the camera path and the
// materials; and the bad inputs that must stop the import with a message naming the culprit.
#include "tests/scenec/GltfFixture.h"
#include "tools/scene/Error.h"
#include "tools/scene/GltfImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace kelvarn::scenec::test {
namespace {

using nlohmann::json;

// The checks are EXPECT, not ASSERT, so all three axes are reported even when the first one
// differs.
void ExpectVec(const Vec3& a, const Vec3& b, double tolerance = 1e-6) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A floor quad in glTF's Y-up frame: y = 0, facing +Y (counter-clockwise seen from above).
int FloorMesh(GltfFixture& g, int material, float size = 10) {
    // The edges from the first corner are (0, 0, size) and (size, 0, size); their cross product is
    // (0, size², 0), so the quad faces +Y.
    return g.AddQuad({0, 0, 0}, {0, 0, size}, {size, 0, size}, {size, 0, 0}, material);
}

TEST(Import, WorldGeometryIsTurnedToZUpAndPlacedInTheWorld) {
    TempDir dir;
    GltfFixture g;
    int mat = g.AddMaterial("stone");
    // Only this parent carries the "world" mark. The floor below it has none of its own, so the
    // test also shows that the mark reaches children.
    int world = g.AddNode({{"name", "World"}, {"extras", {{"kelvarn", "world"}}}});
    g.AddNode({{"name", "Floor"}, {"mesh", FloorMesh(g, mat)}, {"translation", {0, 5, 0}}}, world);
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    EXPECT_TRUE(scene.nodes.empty()) << "world meshes make no nodes";
    ASSERT_EQ(scene.world.size(), 2u);
    for (const WorldTriangle& t : scene.world) {
        // The normal is worked out from the vertex order, so a turn that mirrored the scene would
        // flip it and fail here.
        Vec3 n =
            Normalize(Cross(t.v[1].position - t.v[0].position, t.v[2].position - t.v[0].position));
        ExpectVec(n, {0, 0, 1}); // glTF's up is the engine's +Z, winding kept
        for (const Vertex& v : t.v) {
            EXPECT_NEAR(v.position.z, 5, 1e-9);
            // FloorMesh writes no NORMAL attribute, so this normal has to come from the importer.
            ExpectVec(v.normal, {0, 0, 1});
        }
    }
}

TEST(Import, ZUpScenesAreTakenAsTheyAre) {
    TempDir dir;
    GltfFixture g;
    // The switch sits in the extras of the scene, not of a node. Without it the translation (1, 2,
    // 3) would be turned to (1, -3, 2), as (x, y, z) becomes (x, -z, y).
    g.Json()["scenes"][0]["extras"] = {{"kelvarn", {{"up", "z"}}}};
    int mat = g.AddMaterial("m");
    g.AddNode({{"mesh", FloorMesh(g, mat)}, {"translation", {1, 2, 3}}});
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.nodes.size(), 1u);
    ExpectVec(scene.nodes[0].position, {1, 2, 3});
}

TEST(Import, MeshNodesPrimitivesAndGroups) {
    TempDir dir;
    GltfFixture g;
    int a = g.AddMaterial("a"), b = g.AddMaterial("b");
    int mesh = FloorMesh(g, a);
    // The copied primitive refers to the same accessors as the first and differs only in its
    // material, so the mesh has two primitives without new vertex data.
    json second = g.Json()["meshes"][mesh]["primitives"][0];
    second["material"] = b;
    g.Json()["meshes"][mesh]["primitives"].push_back(second);
    int single = FloorMesh(g, b);
    int group = g.AddNode({{"name", "Group"}, {"translation", {0, 0, 7}}});
    g.AddNode({{"name", "Two"}, {"mesh", mesh}}, group);
    g.AddNode({{"name", "One"}, {"mesh", single}, {"scale", {2, 2, 2}}}, group);
    g.AddNode({{"name", "Empty"}}, group); // leads to nothing: left out
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.nodes.size(), 1u);
    const SourceNode& top = scene.nodes[0];
    EXPECT_EQ(top.type, NodeType::Group);
    ExpectVec(top.position, {0, -7, 0}); // glTF +Z is the engine's -Y
    // Three nodes were added below the group; "Empty" is the one that is gone.
    ASSERT_EQ(top.children.size(), 2u);
    // A mesh of two primitives becomes a group with one mesh child for each, in the order of the
    // file, because a mesh node has a single material. The mesh of one primitive below needs no
    // such group.
    EXPECT_EQ(top.children[0].type, NodeType::Group);
    ASSERT_EQ(top.children[0].children.size(), 2u);
    EXPECT_EQ(top.children[0].children[0].material, uint32_t(a));
    EXPECT_EQ(top.children[0].children[1].material, uint32_t(b));
    const SourceNode& one = top.children[1];
    EXPECT_EQ(one.type, NodeType::Mesh);
    ExpectVec(one.scale, {2, 2, 2});
    EXPECT_EQ(one.vertices.size(), 6u); // two triangles, unindexed
    // There is one normal for each triangle, not for each vertex.
    EXPECT_EQ(one.normals.size(), 2u);
}

TEST(Import, MirrorBecomesAMeshWhoseFirstNormalPointsAwayFromItsViewers) {
    TempDir dir;
    GltfFixture g;
    int stone = g.AddMaterial("stone");
    int glass = g.AddMaterial("glass", {{"kelvarn", {{"mirror", true}}}});
    int world = g.AddNode({{"extras", {{"kelvarn", "world"}}}});
    g.AddNode({{"mesh", FloorMesh(g, stone)}}, world);
    g.AddNode({{"name", "Pool"}, {"mesh", FloorMesh(g, glass, 4)}, {"translation", {3, 0, 3}}},
              world);
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    EXPECT_EQ(scene.world.size(), 2u) << "the mirror is not world geometry";
    ASSERT_EQ(scene.nodes.size(), 1u);
    const SourceNode& mirror = scene.nodes[0];
    EXPECT_EQ(mirror.type, NodeType::Mesh);
    EXPECT_TRUE(scene.materials[mirror.material].flags & kMaterialMirror);
    ASSERT_GE(mirror.normals.size(), 1u);
    // Seen from above (it faces up): the plane normal points down, into the floor.
    ExpectVec(mirror.normals[0], {0, 0, -1});
    // The first vertex is on the plane, in world space (the node's transform is baked in).
    EXPECT_NEAR(mirror.vertices[0].position.z, 0, 1e-9);
    EXPECT_NEAR(mirror.vertices[0].position.x, 3, 1e-9);
    ExpectVec(mirror.position, {0, 0, 0});
}

TEST(Import, LightsEmitterAndCamera) {
    TempDir dir;
    GltfFixture g;
    // The point light gives no range and the sun gives neither colour nor intensity, so the
    // importer has to fill in defaults. AddLight returns the index that the nodes below refer to.
    int point = g.AddLight({{"type", "point"}, {"color", {1, 0.5, 0}}, {"intensity", 2}});
    int spot = g.AddLight({{"type", "spot"},
                           {"range", 300},
                           {"spot", {{"innerConeAngle", 0.2}, {"outerConeAngle", 0.5}}}});
    int sun = g.AddLight({{"type", "directional"}});
    g.AddNode({{"name", "Lamp"},
               {"translation", {0, 10, 0}},
               {"extensions", {{"KHR_lights_punctual", {{"light", point}}}}}});
    g.AddNode({{"extensions", {{"KHR_lights_punctual", {{"light", spot}}}}}});
    g.AddNode({{"extensions", {{"KHR_lights_punctual", {{"light", sun}}}}}});
    g.AddNode({{"name", "Fountain"}, {"extras", {{"kelvarn", "emitter"}}}});
    g.Json()["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1}, {"znear", 1}}}}};
    int eye = g.AddNode({{"name", "Eye"}, {"camera", 0}, {"translation", {0, 1, 10}}});
    // Two keys at times 0 and 1 move the eye from (0, 1, 10) to (0, 1, 20). The first equals the
    // node's own translation, so the resting camera and the start of the path agree.
    g.AddChannel(eye, "translation", {0, 1}, {0, 1, 10, 0, 1, 20}, "LINEAR");
    g.AddNode({{"name", "Look"}, {"extras", {{"kelvarn", "target"}}}, {"translation", {0, 1, 0}}});
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.nodes.size(), 4u); // three lights and the emitter; eye and target are empty
    // The nodes come out in the order they were added: lamp, spot, sun, fountain. ASSERT_EQ above
    // ends the test before a missing node could be indexed.
    const LightBlock& p = scene.nodes[0].light;
    EXPECT_EQ(scene.nodes[0].type, NodeType::Light);
    EXPECT_EQ(p.type, 1u);
    // Colour times intensity: (1, 0.5, 0) * 2 = (2, 1, 0).
    ExpectVec(p.diffuse, {2, 1, 0});
    ExpectVec(p.position, {0, 0, 10});
    // This is the range expected when the file names none; the spot below keeps its 300.
    EXPECT_EQ(p.range, 8000);
    const LightBlock& s = scene.nodes[1].light;
    EXPECT_EQ(s.type, 2u);
    EXPECT_EQ(s.range, 300);
    // glTF measures a cone from its axis to its edge, while phi and theta span the whole cone: 2 *
    // 0.5 = 1.0 and 2 * 0.2 = 0.4.
    EXPECT_NEAR(s.phi, 1.0, 1e-9);
    EXPECT_NEAR(s.theta, 0.4, 1e-9);
    const LightBlock& d = scene.nodes[2].light;
    EXPECT_EQ(d.type, 3u);
    ExpectVec(d.direction, {0, 1, 0}); // glTF -Z turned to Z-up
    EXPECT_EQ(scene.nodes[3].type, NodeType::Emitter);
    EXPECT_EQ(scene.lights.size(), 3u);
    ExpectVec(scene.camera.eye, {0, -10, 1});
    ExpectVec(scene.camera.target, {0, 0, 1});
    ASSERT_EQ(scene.camera.eyeKeys.size(), 2u);
    ExpectVec(scene.camera.eyeKeys[1].value, {0, -20, 1});
    // The tangent of a linear path is the step to the next key: (0, -20, 1) - (0, -10, 1) = (0,
    // -10, 0). The keys are 1 apart in time, so this step is also the slope.
    ExpectVec(scene.camera.eyeKeys[0].outTangent, {0, -10, 0});
    // No channel moves the target node, so it has a position but no keys.
    EXPECT_TRUE(scene.camera.targetKeys.empty());
}

TEST(Import, MaterialsNameTheirPicturesAndCarryTheirColours) {
    TempDir dir;
    WriteFile(dir.Path() / "Wood.png", TinyPng(200, 100, 0));
    WriteFile(dir.Path() / "Frame.png", TinyPng(0, 0, 255));
    GltfFixture g;
    g.Json()["images"] = {{{"uri", "Wood.png"}}};
    g.Json()["textures"] = {{{"source", 0}}};
    int wood = g.AddMaterial(
        "wood", nullptr,
        {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
         {"emissiveFactor", {0.1, 0.2, 0.3}},
         {"extensions", {{"KHR_materials_specular", {{"specularColorFactor", {1, 1, 0}}}}}}});
    int sky = g.AddMaterial("sky", {{"kelvarn", {{"texture0", "CloudGen.bmp"}, {"power", 12}}}});
    int glass = g.AddMaterial(
        "glass", {{"kelvarn",
                   {{"mirror", true}, {"texture1", "Frame.png"}, {"specular", {0.5, 0.5, 0.5}}}}});
    (void)sky;
    (void)glass;
    g.AddNode({{"mesh", FloorMesh(g, wood)}});
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.materials.size(), 3u);
    const SourceMaterial& w = scene.materials[0];
    EXPECT_EQ(w.texture[0], "Wood.png");
    EXPECT_EQ(w.flags, kMaterialTexture0);
    ExpectVec(w.emissive, {0.1, 0.2, 0.3});
    ExpectVec(w.specular, {1, 1, 0});
    ExpectVec(w.albedo, {200 / 255.0, 100 / 255.0, 0}, 1e-9);
    const SourceMaterial& s = scene.materials[1];
    EXPECT_EQ(s.texture[0], "CloudGen.bmp");
    EXPECT_EQ(s.flags, kMaterialTexture0);
    EXPECT_EQ(s.power, 12);
    const SourceMaterial& m = scene.materials[2];
    EXPECT_EQ(m.flags, kMaterialMirror | kMaterialTexture1);
    EXPECT_EQ(m.texture[1], "Frame.png");
    ExpectVec(m.specular, {0.5, 0.5, 0.5});
    // The cloud texture is made by the engine: only the two files are pictures to copy.
    ASSERT_EQ(scene.pictures.size(), 2u);
    EXPECT_EQ(scene.pictures[0].name, "Wood.png");
    EXPECT_EQ(scene.pictures[1].name, "Frame.png");
}

TEST(Import, EmbeddedPicturesAndBinaryGltf) {
    TempDir dir;
    GltfFixture g;
    std::vector<uint8_t> png = TinyPng(10, 20, 30);
    std::string b64;
    {
        // The fixture's own encoder has internal linkage in GltfFixture.cpp and cannot be called
        // from here, so the encoding is done in place.
        static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        size_t i = 0;
        for (; i + 2 < png.size(); i += 3) {
            uint32_t v = (png[i] << 16) | (png[i + 1] << 8) | png[i + 2];
            for (int k = 3; k >= 0; --k)
                b64 += t[(v >> (6 * k)) & 63];
        }
        uint32_t v = 0;
        // The picture is 82 bytes long: 27 groups of three leave one byte, which gives two
        // characters and then "==".
        size_t rest = png.size() - i;
        for (size_t k = 0; k < rest; ++k)
            v |= png[i + k] << (16 - 8 * k);
        for (size_t k = 0; k < rest + 1; ++k)
            b64 += t[(v >> (18 - 6 * k)) & 63];
        b64 += std::string(rest ? 3 - rest : 0, '=');
    }
    // The image has a name but no extension. The expected "Tiles.png" joins that name with the
    // type given in the data URI.
    g.Json()["images"] = {{{"uri", "data:image/png;base64," + b64}, {"name", "Tiles"}}};
    g.Json()["textures"] = {{{"source", 0}}};
    int m = g.AddMaterial("tiles", nullptr,
                          {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    g.AddNode({{"mesh", FloorMesh(g, m)}});
    // The picture travels in the JSON chunk and the geometry in the binary chunk, so one import
    // reads both kinds of embedded data.
    g.WriteGlb(dir.Path() / "s.glb");
    SourceScene scene = ImportGltf(dir.Path() / "s.glb");
    ASSERT_EQ(scene.pictures.size(), 1u);
    EXPECT_EQ(scene.pictures[0].name, "Tiles.png");
    // The bytes must equal the original, so the picture is passed on as it came and not encoded
    // anew.
    EXPECT_EQ(scene.pictures[0].bytes, png);
    EXPECT_EQ(scene.materials[0].texture[0], "Tiles.png");
    ASSERT_EQ(scene.nodes.size(), 1u);
}

// Every length of the scene is multiplied by the scale; rotations, node scales and the
// texture coordinates stay as they are.
TEST(Import, ScaleMultipliesEveryLengthAndNothingElse) {
    TempDir dir;
    GltfFixture g;
    g.Json()["scenes"][0]["extras"] = {{"kelvarn", {{"occlusionDistance", 3}}}};
    int mat = g.AddMaterial("m");
    int world = g.AddNode({{"extras", {{"kelvarn", "world"}}}});
    g.AddNode({{"mesh", FloorMesh(g, mat)}, {"translation", {0, 5, 0}}}, world);
    int box = g.AddNode({{"name", "Box"},
                         {"mesh", FloorMesh(g, mat, 2)},
                         {"translation", {1, 2, 3}},
                         {"rotation", {0, 0.6, 0, 0.8}},
                         {"scale", {2, 3, 4}}});
    g.AddChannel(box, "translation", {0, 1}, {1, 2, 3, 4, 6, 8}, "LINEAR");
    g.AddChannel(box, "rotation", {0, 1}, {0, 0, 0, 1, 0, 0.6, 0, 0.8}, "LINEAR");
    int lamp = g.AddLight({{"type", "point"}, {"intensity", 50}, {"range", 10}});
    g.AddNode(
        {{"translation", {0, 8, 0}}, {"extensions", {{"KHR_lights_punctual", {{"light", lamp}}}}}});
    g.Json()["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1}, {"znear", 1}}}}};
    int eye = g.AddNode({{"camera", 0}, {"translation", {1, 1, 1}}});
    g.AddChannel(eye, "translation", {0, 2}, {1, 1, 1, 3, 1, 1}, "LINEAR");
    g.AddNode({{"extras", {{"kelvarn", "target"}}}, {"translation", {2, 2, 2}}});
    g.Write(dir.Path() / "s.gltf");

    ImportOptions metres;
    metres.scale = 100;
    SourceScene a = ImportGltf(dir.Path() / "s.gltf");
    SourceScene b = ImportGltf(dir.Path() / "s.gltf", metres);
    auto scaled = [](const Vec3& v) { return v * 100.0; };
    ASSERT_EQ(a.world.size(), b.world.size());
    for (size_t t = 0; t < a.world.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            ExpectVec(b.world[t].v[k].position, scaled(a.world[t].v[k].position), 1e-9);
            ExpectVec(b.world[t].v[k].normal, a.world[t].v[k].normal);
            EXPECT_EQ(b.world[t].v[k].uv0.x, a.world[t].v[k].uv0.x);
        }
    ASSERT_EQ(a.nodes.size(), 2u);
    const SourceNode &boxA = a.nodes[0], &boxB = b.nodes[0];
    ExpectVec(boxB.position, scaled(boxA.position), 1e-9);
    ExpectVec(boxB.scale, boxA.scale);
    EXPECT_EQ(boxB.rotation.y, boxA.rotation.y);
    for (size_t v = 0; v < boxA.vertices.size(); ++v)
        ExpectVec(boxB.vertices[v].position, scaled(boxA.vertices[v].position), 1e-9);
    ASSERT_EQ(boxB.positionKeys.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        ExpectVec(boxB.positionKeys[k].value, scaled(boxA.positionKeys[k].value), 1e-9);
        ExpectVec(boxB.positionKeys[k].inTangent, scaled(boxA.positionKeys[k].inTangent), 1e-9);
        ExpectVec(boxB.positionKeys[k].outTangent, scaled(boxA.positionKeys[k].outTangent), 1e-9);
        EXPECT_EQ(boxB.rotationKeys[k].value.y, boxA.rotationKeys[k].value.y);
    }
    const LightBlock &la = a.nodes[1].light, &lb = b.nodes[1].light;
    ExpectVec(lb.position, scaled(la.position), 1e-9);
    EXPECT_EQ(lb.range, 1000);
    EXPECT_EQ(b.lights[0].range, 1000);
    ExpectVec(b.lights[0].colour, a.lights[0].colour);
    ExpectVec(b.camera.eye, scaled(a.camera.eye), 1e-9);
    ExpectVec(b.camera.target, scaled(a.camera.target), 1e-9);
    ExpectVec(b.camera.eyeKeys[1].value, scaled(a.camera.eyeKeys[1].value), 1e-9);
    ExpectVec(b.camera.eyeKeys[0].outTangent, scaled(a.camera.eyeKeys[0].outTangent), 1e-9);
    EXPECT_EQ(b.bake.occlusionDistance, 300);
    EXPECT_EQ(b.bake.scale, 100);

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        ImportOptions o;
        o.scale = bad;
        EXPECT_THROW(ImportGltf(dir.Path() / "s.gltf", o), SceneError) << bad;
    }
}

TEST(Import, TheLightModelComesFromTheSceneAndPhotometricLightsReachEverywhere) {
    for (const char* model : {"engine", "photometric", ""}) {
        TempDir dir;
        GltfFixture g;
        if (*model)
            g.Json()["scenes"][0]["extras"] = {{"kelvarn", {{"lights", model}}}};
        int lamp = g.AddLight({{"type", "point"}, {"intensity", 3}});
        g.AddNode({{"extensions", {{"KHR_lights_punctual", {{"light", lamp}}}}}});
        g.Write(dir.Path() / "s.gltf");
        SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
        bool engine = std::string(model) == "engine";
        EXPECT_EQ(scene.bake.lights, engine ? LightModel::Engine : LightModel::Photometric);
        ASSERT_EQ(scene.lights.size(), 1u);
        // Without a range: the engine's far plane, or no cut-off at all.
        EXPECT_EQ(scene.lights[0].range, engine ? 8000 : std::numeric_limits<double>::infinity());
        ExpectVec(scene.lights[0].colour, {3, 3, 3});
    }
}

// KHR_texture_transform as glTF defines it: translation x rotation x scale, applied to the
// coordinates the base colour texture reads.
TEST(Import, TheBaseColourTextureTransformIsApplied) {
    TempDir dir;
    WriteFile(dir.Path() / "Tiles.png", TinyPng(90, 90, 90));
    GltfFixture g;
    g.Json()["images"] = {{{"uri", "Tiles.png"}}};
    g.Json()["textures"] = {{{"source", 0}}};
    json transform = {{"offset", {0.5, 0}}, {"rotation", M_PI / 2}, {"scale", {2, 3}}};
    int turned = g.AddMaterial(
        "turned", nullptr,
        {{"pbrMetallicRoughness",
          {{"baseColorTexture",
            {{"index", 0}, {"extensions", {{"KHR_texture_transform", transform}}}}}}}});
    int other = g.AddMaterial(
        "second set", nullptr,
        {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}, {"texCoord", 1}}}}}});
    g.Json()["extensionsRequired"] = {"KHR_texture_transform"};
    std::vector<V3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<V2> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    g.AddNode({{"mesh", g.AddMesh(quad, {0, 1, 2}, turned, {}, uv)}});
    g.AddNode({{"mesh", g.AddMesh(quad, {0, 1, 2}, other, {}, uv)}});
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.nodes.size(), 2u);
    // u' = -3 v + 0.5, v' = 2 u.
    const std::vector<MeshVertex>& v = scene.nodes[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    const Vec2 expected[] = {{0.5, 0}, {0.5, 2}, {-2.5, 2}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(v[k].uv.x, expected[k].x, 1e-12);
        EXPECT_NEAR(v[k].uv.y, expected[k].y, 1e-12);
    }
    EXPECT_EQ(scene.nodes[1].vertices[1].uv.x, 1) << "no transform, no change";
    ASSERT_EQ(scene.warnings.size(), 2u); // the second set, and no camera
    EXPECT_NE(scene.warnings[0].find("material 'second set'"), std::string::npos);
    EXPECT_NE(scene.warnings[0].find("TEXCOORD_1"), std::string::npos);
}

TEST(Import, AnExtensionOnlyUsedIsOneWarning) {
    TempDir dir;
    GltfFixture g;
    g.Json()["extensionsUsed"] = {"KHR_lights_punctual", "KHR_materials_transmission",
                                  "KHR_materials_transmission", "KHR_materials_emissive_strength"};
    g.AddMaterial("glass", nullptr,
                  {{"extensions", {{"KHR_materials_transmission", {{"transmissionFactor", 1}}}}}});
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    ASSERT_EQ(scene.warnings.size(), 2u); // the transmission, and no camera
    EXPECT_NE(scene.warnings[0].find("KHR_materials_transmission"), std::string::npos);
}

// Blender writes a custom property's booleans as integers.
TEST(Import, AMirrorSwitchMayBeANumber) {
    TempDir dir;
    GltfFixture g;
    g.AddMaterial("on", {{"kelvarn", {{"mirror", 1}}}});
    g.AddMaterial("off", {{"kelvarn", {{"mirror", 0}}}});
    g.AddMaterial("true", {{"kelvarn", {{"mirror", true}}}});
    g.Write(dir.Path() / "s.gltf");
    SourceScene scene = ImportGltf(dir.Path() / "s.gltf");
    EXPECT_EQ(scene.materials[0].flags, kMaterialMirror);
    EXPECT_EQ(scene.materials[1].flags, 0);
    EXPECT_EQ(scene.materials[2].flags, kMaterialMirror);
}

struct BadCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there.
    const char* name;
    // Spoils the scene through the fixture, or writes files into the folder; a case may even write
    // s.gltf itself.
    std::function<void(GltfFixture&, const std::filesystem::path&)> make;
    const char* message; // a part of the error
};

const BadCase kBadCases[] = {
    {"NotGltf",
     [](GltfFixture&, const std::filesystem::path& dir) {
         std::ofstream(dir / "s.gltf") << "this is no scene";
     },
     "not a glTF 2.0 file"},
    {"LinePrimitive",
     [](GltfFixture& g, const std::filesystem::path&) {
         // Two points without indices and with mode 1; the mode alone is what the message must
         // complain about.
         int mesh = g.AddMesh({{0, 0, 0}, {1, 0, 0}}, {}, g.AddMaterial("m"), {}, {}, 1);
         g.AddNode({{"name", "Wire"}, {"mesh", mesh}});
     },
     "node 'Wire' primitive 0: mode 1 is not a triangle primitive"},
    {"MissingPicture",
     [](GltfFixture& g, const std::filesystem::path&) {
         // The picture is named but never written. No node uses the material, so the import must
         // check materials even when no mesh needs them.
         g.Json()["images"] = {{{"uri", "Gone.png"}}};
         g.Json()["textures"] = {{{"source", 0}}};
         g.AddMaterial("marble", nullptr,
                       {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
     },
     "material 'marble': picture"},
    {"UndecodablePicture",
     [](GltfFixture& g, const std::filesystem::path& dir) {
         // Unlike the case before, the file exists, so the import gets as far as decoding it.
         std::ofstream(dir / "Junk.png") << "not a picture at all";
         g.AddMaterial("junk", {{"kelvarn", {{"texture2", "Junk.png"}}}});
     },
     "cannot be decoded"},
    {"PictureTheEngineRefuses",
     [](GltfFixture& g, const std::filesystem::path& dir) {
         // A BMP header of 9000 x 9000 texels with no texels after it: wider than the engine
         // takes, and shorter than its pixels.
         std::string bmp = "BM";
         auto le = [&](uint32_t v, int n) {
             for (int i = 0; i < n; ++i)
                 bmp += char(v >> (8 * i));
         };
         le(54, 4), le(0, 4), le(54, 4), le(40, 4), le(9000, 4), le(9000, 4), le(1, 2), le(24, 2);
         le(0, 4), le(0, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
         std::ofstream(dir / "Huge.bmp", std::ios::binary) << bmp;
         g.AddMaterial("huge", {{"kelvarn", {{"texture0", "Huge.bmp"}}}});
     },
     "material 'huge', picture 'Huge.bmp': the picture cannot be decoded"},
    {"NameTooLong",
     [](GltfFixture& g, const std::filesystem::path&) {
         // The name is 304 characters long. No such file exists either, but the expected text
         // speaks of the name and not of a missing picture.
         g.AddMaterial("long", {{"kelvarn", {{"texture1", std::string(300, 'a') + ".png"}}}});
     },
     "material 'long': texture name"},
    {"TwoEmitters",
     [](GltfFixture& g, const std::filesystem::path&) {
         // The first marked node is accepted; the message must name the second.
         g.AddNode({{"name", "A"}, {"extras", {{"kelvarn", "emitter"}}}});
         g.AddNode({{"name", "B"}, {"extras", {{"kelvarn", "emitter"}}}});
     },
     "node 'B': a second node is marked as emitter"},
    {"IndexBeyondVertices",
     [](GltfFixture& g, const std::filesystem::path&) {
         // Three vertices allow the indices 0 to 2, so 7 points past the end.
         int mesh = g.AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7}, g.AddMaterial("m"));
         g.AddNode({{"name", "Broken"}, {"mesh", mesh}});
     },
     "node 'Broken' primitive 0: index 7"},
    {"HugeCoordinate",
     [](GltfFixture& g, const std::filesystem::path&) {
         // 1e30 is still a finite float, so this is about the allowed extent of a scene and not
         // about infinity.
         int mesh = g.AddMesh({{0, 0, 0}, {1e30f, 0, 0}, {0, 1, 0}}, {}, g.AddMaterial("m"));
         g.AddNode({{"name", "Far"}, {"mesh", mesh}});
     },
     "node 'Far' primitive 0: a position lies beyond"},
    {"NonPlanarMirror",
     [](GltfFixture& g, const std::filesystem::path&) {
         int m = g.AddMaterial("glass", {{"kelvarn", {{"mirror", true}}}});
         // The first three corners lie in z = 0 and the fourth at z = 1, so the second triangle
         // leaves the plane of the first.
         int mesh = g.AddMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, {0, 1, 2, 0, 2, 3}, m);
         g.AddNode({{"name", "Bent"}, {"mesh", mesh}});
     },
     "node 'Bent' primitive 0: the mirror is not planar"},
    {"NodeTreeTooDeep",
     [](GltfFixture& g, const std::filesystem::path&) {
         int node = g.AddNode({{"name", "Top"}});
         for (int i = 0; i < 300; ++i)
             node = g.AddNode({{"name", "Level" + std::to_string(i)}}, node);
         g.AddNode(
             {{"name", "Leaf"}, {"mesh", g.AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, -1)}},
             node);
     },
     "node 'Level255': the node tree is deeper than 256 levels"},
    {"ExtrasNestTooDeep",
     [](GltfFixture& g, const std::filesystem::path&) {
         nlohmann::json deep = nlohmann::json::array();
         for (int i = 0; i < 200; ++i)
             deep = nlohmann::json::array({deep});
         g.AddNode({{"name", "Deep"}, {"extras", deep}});
     },
     "the JSON nests deeper than 128 levels"},
    {"ExtrasNestTooDeepInAGlb",
     [](GltfFixture& g, const std::filesystem::path& dir) {
         nlohmann::json deep = nlohmann::json::object();
         for (int i = 0; i < 200; ++i)
             deep = {{"k", deep}};
         g.AddNode({{"name", "Deep"}, {"extras", deep}});
         g.WriteGlb(dir / "s.gltf");
     },
     "the JSON nests deeper than 128 levels"},
    {"AnimationOfAMissingNode",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.AddNode({{"name", "Only"}});
         g.AddChannel(7, "translation", {0, 1}, {0, 0, 0, 1, 0, 0}, "LINEAR");
     },
     "animation 0: target node 7 does not exist"},
    {"MissingCamera",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.AddNode({{"name", "Eye"}, {"camera", 3}});
     },
     "node 'Eye': camera 3 does not exist"},
    {"NegativeMesh",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.AddNode({{"name", "Minus"}, {"mesh", -4}});
     },
     "node 'Minus': mesh -4 does not exist"},
    {"MissingMaterial",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.AddNode(
             {{"name", "Bare"}, {"mesh", g.AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, 9)}});
     },
     "node 'Bare' primitive 0: material 9 does not exist"},
    {"RequiredExtension",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.Json()["extensionsUsed"] = {"KHR_draco_mesh_compression", "KHR_lights_punctual"};
         g.Json()["extensionsRequired"] = {"KHR_lights_punctual", "KHR_draco_mesh_compression"};
     },
     "the scene requires the extension KHR_draco_mesh_compression"},
    {"UnknownLightModel",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.Json()["scenes"][0]["extras"] = {{"kelvarn", {{"lights", "candles"}}}};
     },
     "extras.kelvarn.lights must be"},
    {"MirrorSwitchNotABoolean",
     [](GltfFixture& g, const std::filesystem::path&) {
         g.AddMaterial("glass", {{"kelvarn", {{"mirror", "yes"}}}});
     },
     "material 'glass': extras.kelvarn.mirror must be true or false"},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, StopsWithAMessageNamingTheCulprit) {
    TempDir dir;
    GltfFixture g;
    GetParam().make(g, dir.Path());
    // A case that wrote its own s.gltf keeps it; writing the fixture here would replace the broken
    // file with a valid one.
    if (!std::filesystem::exists(dir.Path() / "s.gltf"))
        g.Write(dir.Path() / "s.gltf");
    try {
        ImportGltf(dir.Path() / "s.gltf");
        // Reached only when the import returns normally. An exception of another type is not
        // caught below, and GoogleTest reports it as a failure.
        FAIL() << "no error";
    } catch (const SceneError& e) {
        // Only a part of the text is compared, so the wording around it may change as long as the
        // culprit is still named.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
    }
}

// Each entry of the table runs as a test of its own, so one failing case does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvarn::scenec::test
