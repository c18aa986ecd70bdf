// Truncated and hostile scene files: never a read past the buffer, one trace naming the offset,
// and a scene that stays consistent, drawable and destroyable.
#include "SceneFixtures.h"

#include <cstring>

namespace {

// A file with every kind of record: BSP lists, lightmaps and children, materials with
// names, a group with a mesh, a light and an emitter, node and camera tracks.
sf::SceneDesc RichScene() {
    sf::SceneDesc scene;
    sf::BatchDesc batch;
    batch.vertices.resize(3);
    scene.bsp.frontBatches = {batch};
    scene.bsp.frontLightmap = {2, std::vector<uint8_t>(16, 0x80)};
    scene.bsp.back = std::make_unique<sf::BspNodeDesc>();
    scene.bsp.back->backBatches = {batch, batch};
    scene.bsp.back->backLightmap = {1, {1, 2, 3, 4}};
    sf::MaterialDesc m;
    m.texture0 = "CloudGen.bmp";
    m.mirror = true;
    scene.materials = {m, sf::MaterialDesc{}};
    sf::NodeDesc mesh;
    mesh.type = kNodeMesh;
    mesh.mesh.vertices.resize(6);
    mesh.mesh.normals = {{0, 0, 1}};
    mesh.positionKeys = {{0, {}, {}, {}}, {40, {}, {}, {}}};
    sf::NodeDesc light;
    light.type = kNodeLight;
    sf::NodeDesc emitter;
    emitter.type = kNodeEmitter;
    emitter.rotationKeys.resize(2);
    emitter.rotationKeys[1].time = 10;
    sf::NodeDesc group;
    group.children = {mesh, light, emitter};
    scene.nodes = {group, mesh};
    scene.camera.eyeKeys = {{0, {}, {}, {}}, {100, {1, 1, 1}, {}, {}}};
    scene.camera.targetKeys = {{0, {}, {}, {}}};
    return scene;
}

// Everything the renderer and the animation walk must be able to rely on.
void ExpectConsistent(const BspNode& node, uint32_t depth = 0) {
    ASSERT_LT(depth, kMaxBspDepth);
    EXPECT_EQ(node.frontBatchCount == 0, node.frontBatches == nullptr);
    EXPECT_EQ(node.backBatchCount == 0, node.backBatches == nullptr);
    EXPECT_EQ(node.hasFront != 0, node.front != nullptr);
    EXPECT_EQ(node.hasBack != 0, node.back != nullptr);
    for (uint32_t i = 0; i < node.frontBatchCount; ++i) {
        const BspBatch& b = node.frontBatches[i];
        EXPECT_EQ(b.vertexBuffer == nullptr, b.vertexCount == 0 || b.vertexBuffer == nullptr);
    }
    if (node.front) {
        ExpectConsistent(*node.front, depth + 1);
    }
    if (node.back) {
        ExpectConsistent(*node.back, depth + 1);
    }
}

void ExpectConsistent(const SceneNode& parent) {
    for (uint32_t i = 0; i < parent.childCount; ++i) {
        const SceneNode& c = parent.children[i];
        ASSERT_GE(c.type, 1u);
        ASSERT_LE(c.type, 4u);
        EXPECT_EQ(c.mesh != nullptr, c.type == kNodeMesh);
        EXPECT_EQ(c.light != nullptr, c.type == kNodeLight);
        EXPECT_EQ(c.emitter != nullptr, c.type == kNodeEmitter);
        if (c.mesh) {
            EXPECT_EQ(c.mesh->normalCount == 0, c.mesh->normals == nullptr);
        }
        if (c.type == kNodeGroup) {
            ExpectConsistent(c);
        }
    }
}

TEST(SceneHostile, EveryCutOfAFileStopsWithOneTrace) {
    const std::vector<uint8_t> bytes = Write(RichScene());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // The cut-off copy lives in a buffer of exactly its length, so the sanitizer sees any
        // read past it.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        kelvarn::ScopedTraceCapture traces;
        SceneEngine s;
        s->loadSceneFromMemory(part.empty() ? nullptr : part.data(), part.size());
        ASSERT_EQ(traces.records().size(), 1u) << "cut at " << cut;
        EXPECT_NE(traces.records()[0].message.find("offset"), std::string::npos);
        ExpectConsistent(*s->bspRoot);
        ExpectConsistent(*s->sceneRoot);
        for (uint32_t t = 0; t < 120; t += 7) { // the cut scene animates and tears down
            s->tickCount = t;
            s->updateCamera();
            s->animateChildren(s->sceneRoot);
        }
    }
    kelvarn::ScopedTraceCapture traces;
    SceneEngine whole;
    whole.load(bytes);
    EXPECT_TRUE(traces.records().empty());
}

// Offsets of the count fields in a file: patched to hostile values.
struct Patch {
    const char* name;
    size_t offset;
    uint32_t value;
};

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

TEST(SceneHostile, CountsBeyondTheFileAreRefusedBeforeAllocating) {
    // Root: one front batch of 3 vertices with a 1 x 1 lightmap, no children; no materials;
    // one mesh node; no camera keys.
    sf::SceneDesc scene;
    sf::BatchDesc batch;
    batch.vertices.resize(3);
    scene.bsp.frontBatches = {batch};
    scene.bsp.frontLightmap = {1, {0, 0, 0, 0}};
    sf::NodeDesc mesh;
    mesh.type = kNodeMesh;
    mesh.mesh.vertices.resize(3);
    mesh.mesh.normals.resize(1);
    scene.nodes = {mesh};
    scene.materials.resize(1);
    const std::vector<uint8_t> bytes = Write(scene);
    const size_t vertexCount = 4;
    const size_t lightmapSize = 4 + 4 + 3 * 40 + 4;
    const size_t materialCount = lightmapSize + 4 + 4 + 4 + 16 + 8;
    const size_t nodeCount = materialCount + 4 + 53;
    const size_t meshVertices = nodeCount + 8;
    const size_t normalCount = meshVertices + 4 + 3 * 32;
    const size_t positionKeys = normalCount + 4 + 12 + 4 + 40 + 4;
    const Patch patches[] = {
        {"batch count", 0, 0xFFFFFFFF},
        {"vertex count", vertexCount, 0x40000000},
        {"lightmap size", lightmapSize, 0x10000},
        {"lightmap size squared wraps 32 bits", lightmapSize, 0x8000},
        {"material count", materialCount, 0x7FFFFFFF},
        {"node count", nodeCount, 0xFFFFFFFF},
        {"mesh vertex count", meshVertices, 0xFFFFFFFF},
        {"normal count", normalCount, 0x20000000},
        {"position key count", positionKeys, 0x10000000},
        {"node type", nodeCount + 4, 9},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> hostile = bytes;
        Put32(hostile, p.offset, p.value);
        kelvarn::ScopedTraceCapture traces;
        SceneEngine s;
        s.load(hostile);
        ASSERT_EQ(traces.records().size(), 1u) << p.name;
        EXPECT_NE(traces.records()[0].message.find("offset " + std::to_string(p.offset + 4)),
                  std::string::npos)
            << p.name << ": " << traces.records()[0].message;
        ExpectConsistent(*s->bspRoot);
        ExpectConsistent(*s->sceneRoot);
    }
    // The untouched file names the offsets right.
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(bytes);
    EXPECT_TRUE(traces.records().empty());
    EXPECT_EQ(s->sceneRoot->children[0].mesh->normalCount, 1u);
}

TEST(SceneHostile, TreesDeeperThanTheLimitsStopTheLoad) {
    // A chain of BSP front children one level deeper than allowed.
    std::vector<uint8_t> bsp;
    auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    for (uint32_t level = 0; level <= kMaxBspDepth; ++level) {
        u32(bsp, 0);
        u32(bsp, 0);
        for (int i = 0; i < 4; ++i) {
            u32(bsp, 0);
        }
        u32(bsp, 1); // hasFront
    }
    {
        kelvarn::ScopedTraceCapture traces;
        SceneEngine s;
        s.load(bsp);
        ASSERT_EQ(traces.records().size(), 1u);
        EXPECT_NE(traces.records()[0].message.find("deeper"), std::string::npos);
        ExpectConsistent(*s->bspRoot);
    }
    // Groups nested one level deeper than allowed, after an empty BSP root and no materials.
    std::vector<uint8_t> nodes = Write(sf::SceneDesc{});
    nodes.resize(36);
    for (uint32_t level = 0; level <= kMaxNodeDepth; ++level) {
        u32(nodes, 1); // count
        u32(nodes, 1); // a Group
    }
    nodes.resize(nodes.size() + 56 * kMaxNodeDepth, 0);
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(nodes);
    ASSERT_EQ(traces.records().size(), 1u);
    EXPECT_NE(traces.records()[0].message.find("deeper"), std::string::npos);
    ExpectConsistent(*s->sceneRoot);
}

// A tree at a depth limit, and the same tree one level deeper: the writer writes the first and
// refuses the second, and the loader loads the first and stops on the second. The deeper file
// cannot come from the writer, so it is the first file with its deepest record patched.
struct DepthCase {
    const char* name;
    bool bsp;       // else the node hierarchy
    bool pastLimit; // one level deeper than the limit
};

void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.name;
}

class DepthLimits : public ::testing::TestWithParam<DepthCase> {};

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

void Insert(std::vector<uint8_t>& bytes, size_t at, size_t zeros) {
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), zeros, 0);
}

// Levels of a loaded chain: each BSP node's front child, or each Group's only child.
uint32_t ChainDepth(const BspNode* node) {
    uint32_t levels = 0;
    for (; node; node = node->front) {
        ++levels;
    }
    return levels;
}

uint32_t ChainDepth(const SceneNode* group) {
    uint32_t levels = 0;
    while (group->childCount == 1) {
        ++levels;
        group = &group->children[0];
    }
    return levels;
}

TEST_P(DepthLimits, TheWriterRefusesExactlyWhatTheLoaderStopsOn) {
    const DepthCase& c = GetParam();
    // kMaxBspDepth BSP nodes, each the front child of the one above; or Groups at levels 1 to
    // kMaxNodeDepth - 1 with an Emitter, which opens no list, at level kMaxNodeDepth.
    sf::SceneDesc scene;
    sf::BspNodeDesc* deepestBsp = &scene.bsp;
    for (uint32_t level = 1; c.bsp && level < kMaxBspDepth; ++level) {
        deepestBsp->front = std::make_unique<sf::BspNodeDesc>();
        deepestBsp = deepestBsp->front.get();
    }
    sf::NodeDesc deepestNode;
    deepestNode.type = kNodeEmitter;
    for (uint32_t level = kMaxNodeDepth; !c.bsp && level > 1; --level) {
        sf::NodeDesc group;
        group.children.push_back(std::move(deepestNode));
        deepestNode = std::move(group);
    }
    if (!c.bsp) {
        scene.nodes.push_back(std::move(deepestNode));
    }
    std::vector<uint8_t> bytes = Write(scene);
    const uint32_t limit = c.bsp ? kMaxBspDepth : kMaxNodeDepth;

    if (c.pastLimit) {
        // The deepest BSP node gets a front child; the Emitter becomes an empty Group.
        std::vector<uint8_t> ignored;
        std::string error;
        if (c.bsp) {
            deepestBsp->front = std::make_unique<sf::BspNodeDesc>();
        } else {
            sf::NodeDesc* n = &scene.nodes[0];
            while (!n->children.empty()) {
                n = &n->children[0];
            }
            n->type = kNodeGroup;
        }
        EXPECT_FALSE(sf::WriteSceneFile(scene, ignored, &error));
        EXPECT_NE(error.find("deeper"), std::string::npos) << error;

        // A chained BSP node is 28 bytes before its child and hasBack after it; a chained
        // Group's record starts with its list's count and its type, 8 bytes.
        const size_t at = c.bsp ? (kMaxBspDepth - 1) * 28 + 24
                                : kMinBspNodeSize + 4 + (kMaxNodeDepth - 1) * 8 + 4;
        ASSERT_EQ(Get32(bytes, at), c.bsp ? 0u : uint32_t{kNodeEmitter});
        Put32(bytes, at, c.bsp ? 1u : uint32_t{kNodeGroup});
        Insert(bytes, at + 4, c.bsp ? kMinBspNodeSize : 4);
    }
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(bytes);
    if (c.pastLimit) {
        ASSERT_EQ(traces.records().size(), 1u);
        EXPECT_NE(traces.records()[0].message.find("deeper"), std::string::npos);
    } else {
        EXPECT_TRUE(traces.records().empty());
    }
    // Either way the loaded chain ends at the limit (the Emitter's level is a node, not a list).
    if (c.bsp) {
        EXPECT_EQ(ChainDepth(s->bspRoot), limit);
    } else {
        EXPECT_EQ(ChainDepth(s->sceneRoot), c.pastLimit ? limit - 1 : limit);
    }

    // Unwind the BSP chain iteratively, so the test's own teardown stays shallow.
    std::unique_ptr<sf::BspNodeDesc> chain = std::move(scene.bsp.front);
    while (chain) {
        chain = std::move(chain->front);
    }
}

INSTANTIATE_TEST_SUITE_P(SceneHostile, DepthLimits,
                         ::testing::Values(DepthCase{"BspAtTheLimit", true, false},
                                           DepthCase{"BspOnePast", true, true},
                                           DepthCase{"HierarchyAtTheLimit", false, false},
                                           DepthCase{"EmptyGroupOnePast", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneHostile, ALightOfUnknownTypeStaysOffAndKeepsItsIndex) {
    sf::SceneDesc scene;
    sf::NodeDesc light;
    light.type = kNodeLight;
    light.light.type = 0xFFFFFFFF;
    sf::NodeDesc good = light;
    good.light.type = 1;
    scene.nodes = {light, good};
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(Write(scene));
    EXPECT_EQ(traces.records().size(), 1u);
    EXPECT_EQ(s->sceneRoot->children[1].light->index, 1u);
    BOOL enabled = FALSE;
    EXPECT_TRUE(FAILED(s->device->GetLightEnable(0, &enabled)) || !enabled);
    s->device->GetLightEnable(1, &enabled);
    EXPECT_TRUE(enabled);
}

} // namespace
