// The node hierarchy section and the key tracks.
#include "SceneFixtures.h"

#include <cmath>

namespace {

// Builds node trees and key tracks as descriptions, writes them to bytes, loads them and checks
// what the engine makes of them: matrices, device lights, mesh buffers, emitters and inverse key
// spans. Small builders give nodes values derived from their arguments, so a check can tell which
// node it is looking at. Descriptions are copied when placed in a parent, so children are finished
// before they are added. Later tests cover the summary reports for bad references, loading by name
// from an archive, and the state that teardown must leave behind.
sf::NodeDesc Node(uint32_t type) {
    sf::NodeDesc n;
    n.type = type;
    return n;
}

sf::NodeDesc Light(uint32_t type, float x, float range) {
    sf::NodeDesc n = Node(kNodeLight);
    n.light.type = type;
    n.light.position = {x, 2, 3};
    n.light.direction = {0, 0, -1};
    n.light.diffuse = {0.5f, 0.25f, 1};
    n.light.range = range;
    n.light.attenuation = {0.1f, 0.2f, 0.3f};
    n.light.phi = 1.0f;
    n.light.theta = 0.5f;
    n.light.falloff = 2.0f;
    return n;
}

sf::NodeDesc MeshNode(uint32_t vertices, uint32_t normals, uint32_t material) {
    sf::NodeDesc n = Node(kNodeMesh);
    for (uint32_t i = 0; i < vertices; ++i) {
        const float f = static_cast<float>(i + 1);
        n.mesh.vertices.push_back({{f, -f, 2 * f}, {0, 1, 0}, f / 10, f / 20});
    }
    for (uint32_t i = 0; i < normals; ++i) {
        n.mesh.normals.push_back({0, 0, static_cast<float>(i + 1)});
    }
    n.mesh.materialIndex = material;
    return n;
}

TEST(SceneNodes, NodeRecordSizesFollowTheirTypes) {
    struct Case {
        const char* name;
        sf::NodeDesc node;
        size_t bytes;
    };
    const Case cases[] = {
        {"empty group", Node(kNodeGroup), 60},
        {"emitter: no payload", Node(kNodeEmitter), 56},
        {"light: 17 values", Light(1, 0, 1), 56 + 68},
        {"mesh with one vertex and one normal", MeshNode(1, 1, 0), 56 + 4 + 32 + 4 + 12 + 4},
    };
    for (const Case& c : cases) {
        sf::SceneDesc scene;
        scene.nodes.push_back(c.node);
        EXPECT_EQ(Write(scene).size(), 84 + c.bytes) << c.name;
    }
}

TEST(SceneNodes, AHierarchyLoadsWithGroupsMeshesLightsAndEmitters) {
    // nodes: [Light A, Group{ Mesh, Light B, Group{ Light C }, Emitter }, Emitter, Light D]
    sf::SceneDesc scene;
    scene.materials.resize(1);
    sf::NodeDesc inner = Node(kNodeGroup);
    inner.children.push_back(Light(2, 30, 300));
    sf::NodeDesc group = Node(kNodeGroup);
    group.children.push_back(MeshNode(4, 2, 0));
    group.children.push_back(Light(1, 20, 200));
    group.children.push_back(inner);
    group.children.push_back(Node(kNodeEmitter));
    group.position = {7, 8, 9}; // read after the children
    group.rotation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
    group.scale = {2, 2, 2};
    scene.nodes = {Light(3, 10, 100), group, Node(kNodeEmitter), Light(1, 40, 400)};

    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(Write(scene));
    EXPECT_TRUE(traces.records().empty());
    ASSERT_EQ(s->sceneRoot->childCount, 4u);
    const SceneNode& g = s->sceneRoot->children[1];
    ASSERT_EQ(g.type, kNodeGroup);
    ASSERT_EQ(g.childCount, 4u);
    EXPECT_EQ(g.position, D3DXVECTOR3(7, 8, 9));
    EXPECT_EQ(g.scale, D3DXVECTOR3(2, 2, 2));

    // The local matrix scales, rotates (90 degrees about z), then moves; world = local.
    D3DXVECTOR3 p;
    const D3DXVECTOR3 x1(1, 0, 0);
    D3DXVec3TransformCoord(&p, &x1, &g.localMatrix);
    EXPECT_NEAR(p.x, 7.0f, 1e-5f);
    EXPECT_NEAR(p.y, 10.0f, 1e-5f);
    EXPECT_NEAR(p.z, 9.0f, 1e-5f);
    EXPECT_EQ(g.worldMatrix, g.localMatrix);

    // Lights: indices in file order, depth first; attenuation replaced; enabled on the device.
    const SceneNode* lights[] = {&s->sceneRoot->children[0], &g.children[1],
                                 &g.children[2].children[0], &s->sceneRoot->children[3]};
    const float xs[] = {10, 20, 30, 40};
    const D3DLIGHTTYPE types[] = {D3DLIGHT_DIRECTIONAL, D3DLIGHT_POINT, D3DLIGHT_SPOT,
                                  D3DLIGHT_POINT};
    EXPECT_EQ(s->lightCount, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(lights[i]->type, kNodeLight);
        const LightRecord& l = *lights[i]->light;
        EXPECT_EQ(l.index, i);
        EXPECT_EQ(l.flareFade, 1.0f);
        EXPECT_EQ(l.light.Type, types[i]);
        EXPECT_EQ(l.light.Position.x, xs[i]);
        EXPECT_EQ(l.light.Range, xs[i] * 10);
        EXPECT_EQ(l.light.Diffuse.g, 0.25f);
        EXPECT_EQ(l.light.Phi, 1.0f);
        EXPECT_EQ(l.light.Theta, 0.5f);
        EXPECT_EQ(l.light.Falloff, 2.0f);
        EXPECT_EQ(l.light.Attenuation0, 1.0f);
        EXPECT_EQ(l.light.Attenuation1, 0.0f);
        EXPECT_EQ(l.light.Attenuation2, 0.0f);
        D3DLIGHT8 onDevice{};
        BOOL enabled = FALSE;
        s->device->GetLight(i, &onDevice);
        s->device->GetLightEnable(i, &enabled);
        EXPECT_EQ(onDevice.Position.x, xs[i]);
        EXPECT_EQ(onDevice.Attenuation0, 1.0f);
        EXPECT_TRUE(enabled);
    }

    // The mesh: vertices as written, vertex 0's position as the plane point, its normals.
    const Mesh& m = *g.children[0].mesh;
    EXPECT_EQ(m.vertexCount, 4u);
    EXPECT_EQ(m.planePoint, D3DXVECTOR3(1, -1, 2));
    ASSERT_EQ(m.normalCount, 2u);
    EXPECT_EQ(m.normals[1], D3DXVECTOR3(0, 0, 2));
    const std::vector<MeshVertex> v = ReadVertices<MeshVertex>(m.vertexBuffer);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].x, 4.0f);
    EXPECT_EQ(v[3].v, 0.2f);

    // Emitters: the first met (inside the group) emits, the second keeps an empty record.
    const Emitter& first = *g.children[3].emitter;
    const Emitter& second = *s->sceneRoot->children[2].emitter;
    EXPECT_EQ(first.capacity, 100u);
    EXPECT_EQ(second.capacity, 0u);
    EXPECT_EQ(s->emitterCount, 2u);
}

TEST(SceneNodes, TracksGetTheirInverseSpans) {
    sf::SceneDesc scene;
    sf::NodeDesc n = Node(kNodeEmitter);
    n.positionKeys = {{0, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {40, {}, {}, {}}, {120, {}, {}, {}}};
    sf::RotationKeyDesc r;
    r.time = 5;
    r.value = {0, 0, 0, 1};
    r.further = {9, 9, 9, 9, 9, 9, 9, 9};
    n.rotationKeys = {r, r, r}; // equal times: no segment length
    n.rotationKeys[2].time = 1; // a wrapped time
    scene.nodes = {n, Node(kNodeEmitter)};
    scene.nodes[1].position = {11, 12, 13};    // read right after the rotation keys' last bytes
    scene.camera.eyeKeys = {{30, {}, {}, {}}}; // one key: no invSpan
    scene.camera.targetKeys = {{10, {}, {}, {}}, {11, {}, {}, {}}};

    SceneEngine s;
    s.load(Write(scene));
    const SceneNode& node = s->sceneRoot->children[0];
    ASSERT_EQ(node.positionKeyCount, 3u);
    EXPECT_EQ(node.positionKeys[0].invSpan, 1.0f / 40);
    EXPECT_EQ(node.positionKeys[1].invSpan, 1.0f / 80);
    EXPECT_EQ(node.positionKeys[2].invSpan, 0.0f);
    EXPECT_EQ(node.positionKeys[0].inTangent, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(node.positionKeys[0].outTangent, D3DXVECTOR3(7, 8, 9));
    ASSERT_EQ(node.rotationKeyCount, 3u);
    EXPECT_EQ(node.rotationKeys[0].invSpan, 0.0f);
    EXPECT_EQ(node.rotationKeys[1].invSpan, 0.0f);
    EXPECT_EQ(node.rotationKeys[2].further[1].w, 9.0f);
    EXPECT_EQ(node.scaleKeyCount, 0u);
    EXPECT_EQ(s->sceneRoot->children[1].position, D3DXVECTOR3(11, 12, 13));
    EXPECT_EQ(s->eyeKeyCount, 1u);
    EXPECT_EQ(s->eyeKeys[0].invSpan, 0.0f);
    EXPECT_EQ(s->targetKeys[0].invSpan, 1.0f);

    // Evaluating the track through the zero-length and wrapped segments stays finite.
    for (uint32_t t = 0; t < 20; ++t) {
        s->tickCount = t;
        s->animateChildren(s->sceneRoot);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite((&node.worldMatrix._11)[i])) << "tick " << t;
        }
    }
}

TEST(SceneNodes, BadMaterialIndicesAndMirrorsWithoutNormalsAreReportedOnce) {
    sf::SceneDesc scene;
    sf::MaterialDesc mirror;
    mirror.mirror = true;
    scene.materials = {sf::MaterialDesc{}, mirror};
    // Only materials 0 and 1 exist, so the batch with index 5 is bad and the one with 0 is good.
    scene.bsp.frontBatches = {{{{}, {}, {}}, 5}, {{{}, {}, {}}, 0}};
    scene.bsp.frontLightmap.size = 0;
    // In order: a bad material index, a mirror without a normal, a proper mirror, and a mesh with
    // no vertices.
    scene.nodes = {MeshNode(3, 0, 7), MeshNode(3, 0, 1), MeshNode(3, 1, 1), MeshNode(0, 0, 0)};
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(Write(scene));
    // Problems are summed up per kind instead of traced one by one: batch 5 and mesh 7 share the
    // first record, and the mesh without a normal makes the second.
    ASSERT_EQ(traces.records().size(), 2u);
    EXPECT_NE(traces.records()[0].message.find("2 batches or meshes"), std::string::npos)
        << traces.records()[0].message;
    EXPECT_NE(traces.records()[1].message.find("1 mirror"), std::string::npos);
    EXPECT_FALSE(IsDrawable(s->bspRoot->frontBatches[0], s->materialCount));
    EXPECT_TRUE(IsDrawable(s->bspRoot->frontBatches[1], s->materialCount));
    const SceneNode* n = s->sceneRoot->children;
    EXPECT_FALSE(IsDrawable(*n[0].mesh, s->materialCount));
    // The material is a mirror, but without a normal the mesh must not be treated as one.
    EXPECT_FALSE(IsMirrorMesh(*n[1].mesh, s->materials, s->materialCount));
    EXPECT_TRUE(IsMirrorMesh(*n[2].mesh, s->materials, s->materialCount));
    EXPECT_EQ(n[3].mesh->vertexBuffer, nullptr); // an empty mesh has no buffer
    EXPECT_FALSE(IsDrawable(*n[3].mesh, s->materialCount));
}

TEST(SceneNodes, TheSceneLoadsFromTheArchiveAndTeardownEmptiesIt) {
    // Declared before the engine, so the working directory is in place for the load and is removed
    // only after the engine has gone.
    ScratchDir dir;
    sf::SceneDesc scene;
    scene.materials.resize(1);
    scene.nodes = {MeshNode(3, 1, 0), Light(1, 0, 10)};
    scene.camera.eyeKeys = {{0, {}, {}, {}}, {10, {}, {}, {}}};
    // Stored in upper case and requested in lower case below, so the archive lookup must ignore
    // case.
    dir.archive("Scene.dat", {{"TEST2.BSP", Write(scene)}}, 2);
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    EXPECT_EQ(s->loadScene("test2.bsp"), 1);
    EXPECT_TRUE(traces.records().empty());
    EXPECT_EQ(s->sceneRoot->childCount, 2u);
    EXPECT_EQ(s->eyeKeyCount, 2u);
    // Loading leaves the clock and the key index at their start, so they are moved first.
    // Otherwise the zero checks after teardown would prove nothing.
    s->tickCount = 77;
    s->eyeKeyIndex = 1;
    // The engine fixture's destructor calls destroyScene again, so a second call on an emptied
    // scene has to work. The root node itself survives teardown, and the checks below read it.
    EXPECT_EQ(s->destroyScene(), 1);
    EXPECT_EQ(s->tickCount, 0u);
    EXPECT_EQ(s->sceneRoot->childCount, 0u);
    EXPECT_EQ(s->sceneRoot->children, nullptr);
    EXPECT_EQ(s->eyeKeys, nullptr);
    EXPECT_EQ(s->eyeKeyCount + s->eyeKeyIndex, 0u);
    EXPECT_EQ(s->materials, nullptr);
}

} // namespace
