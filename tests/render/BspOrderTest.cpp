// The BSP tree's visiting order from chosen eyes: far side, own batches, near side, with the
// look-away pruning at exactly pi / 8.
#include "tests/render/RenderTestSupport.h"

#include <cmath>
#include <map>

namespace kelvarn::rendertest {
namespace {

// Checks the order in which drawBspNode walks a small hand-made tree, and the exact device calls
// drawBspBatch issues for one batch. Each ordering case builds a fresh Tree and RecordedEngine,
// sets eye and direction, draws from the root and lets Visits reduce the recorded calls to a
// string of labels. The labels come from the map filled in Tree's constructor, so the fake
// pointers handed out there and the strings in the case table have to agree.
constexpr float kLimit = 0.3926991f;

// Three horizontal planes z = -100, 0, 100 and a fourth at z = 200 without batches:
//   root z = 0: front F0 (lightmap L11), back B0 (L12); front child A, back child Bn
//   A z = 100: front A+ (L13), back A- (L14); front child D (z = 200, no batches)
//   Bn z = -100: front B+ (L15), back B- (L16)
struct Tree {
    // Nodes point into this array and at each other, so a Tree has to stay where it was built: a
    // copy would still refer to the original's batches and children.
    BspBatch batches[6];
    BspNode root{}, a{}, b{}, d{};
    Material material{};
    std::map<const void*, std::string> names;

    Tree() {
        const char* labels[6] = {"F0", "B0", "A+", "A-", "B+", "B-"};
        for (int i = 0; i < 6; ++i) {
            batches[i] = BspBatch{Fake<IDirect3DVertexBuffer8>(1 + i), 3, 0};
            names[batches[i].vertexBuffer] = labels[i];
            // Numbers 11 to 16 keep the lightmaps apart from buffers 1 to 6, since one map names
            // both kinds by address.
            names[Fake<IDirect3DTexture8>(11 + i)] = "L" + std::to_string(11 + i);
        }
        // Fills both sides of a node. The signed distance of an eye is its z plus the plane's
        // fourth number: from z = 50, plane A gives 50 - 100 = -50, so A shows its back batches.
        auto side = [&](BspNode& n, BspPlane plane, int front, int back) {
            n.plane = plane;
            n.frontBatches = &batches[front];
            n.frontBatchCount = 1;
            n.frontLightmap = Fake<IDirect3DTexture8>(11 + front);
            n.backBatches = &batches[back];
            n.backBatchCount = 1;
            n.backLightmap = Fake<IDirect3DTexture8>(11 + back);
        };
        side(root, {0, 0, 1, 0}, 0, 1);
        side(a, {0, 0, 1, -100}, 2, 3);
        side(b, {0, 0, 1, 100}, 4, 5);
        d.plane = {0, 0, 1, -200};
        root.front = &a;
        root.back = &b;
        a.front = &d;
        // The has-child flags are not what decides.
        root.hasFront = root.hasBack = 0;
        // D claims children although both its pointers are null, the reverse of the root, so a
        // walk that went by the flags would go wrong at either node.
        d.hasFront = d.hasBack = 1;
        material.texture0 = Fake<IDirect3DTexture8>(99);
    }
};

// Keeps stage 1 textures, which are the lightmaps, and stream sources, one per drawn batch. An
// object not in the map, a null lightmap included, shows as "?", so a lightmap call for the empty
// node D would break the comparison.
std::string Visits(const std::vector<DeviceCall>& calls, const Tree& tree) {
    std::string out;
    for (const DeviceCall& c : calls) {
        if ((c.call == Call::SetTexture && c.a == 1) || c.call == Call::SetStreamSource) {
            auto it = tree.names.find(c.object);
            out += (out.empty() ? "" : " ") + (it == tree.names.end() ? "?" : it->second);
        }
    }
    return out;
}

TEST(BspOrder, VisitsFromChosenEyes) {
    // All plane normals are (0, 0, 1), so the z part of the direction is its dot product with the
    // normal, and that is what meets the limit. This x part, about 0.92, keeps the direction at
    // unit length.
    const float across = std::sqrt(1.0f - kLimit * kLimit);
    const float justBelow = std::nextafter(kLimit, 0.0f);
    struct Case {
        const char* what;
        D3DXVECTOR3 eye, direction;
        const char* visits;
    };
    const Case cases[] = {
        {"between root and A, looking along the planes",
         {0, 0, 50},
         {1, 0, 0},
         "L15 B+ L11 F0 L14 A-"},
        {"on the root plane: the positive side", {0, 0, 0}, {1, 0, 0}, "L15 B+ L11 F0 L14 A-"},
        {"above A: D without batches sets no lightmap",
         {0, 0, 150},
         {1, 0, 0},
         "L15 B+ L11 F0 L13 A+"},
        {"below Bn", {0, 0, -150}, {1, 0, 0}, "L14 A- L12 B0 L16 B-"},
        {"positive side, facing exactly +pi/8: only the near child",
         {0, 0, 50},
         {across, 0, kLimit},
         "L14 A-"},
        {"positive side, facing just below the limit",
         {0, 0, 50},
         {across, 0, justBelow},
         "L15 B+ L11 F0 L14 A-"},
        {"negative side, facing exactly -pi/8: only the near child",
         {0, 0, -50},
         {across, 0, -kLimit},
         "L15 B+"},
        {"negative side, facing just above the limit",
         {0, 0, -50},
         {across, 0, -justBelow},
         "L14 A- L12 B0 L15 B+"},
        {"looking straight down from above A", {0, 0, 150}, {0, 0, -1}, "L15 B+ L11 F0 L13 A+"},
        {"looking straight up from above A: the far side is skipped", {0, 0, 150}, {0, 0, 1}, ""},
    };
    for (const Case& c : cases) {
        Tree tree;
        RecordedEngine r;
        r.e->materials = &tree.material;
        r.e->materialCount = 1;
        r.e->eyePosition = c.eye;
        r.e->viewDirection = c.direction;
        r.e->drawBspNode(&tree.root);
        EXPECT_EQ(Visits(r.device.calls, tree), c.visits) << c.what;
        // The material is a member of the tree, so the engine lets go of the pointer before it is
        // destroyed.
        r.e->materials = nullptr;
    }
}

TEST(BspOrder, ABatchIsSixCallsAndAnUndrawableOneNone) {
    Material materials[2]{};
    materials[1].material.Diffuse = D3DCOLORVALUE{1, 0.5f, 0.25f, 1};
    materials[1].texture0 = Fake<IDirect3DTexture8>(7);
    RecordedEngine r;
    r.e->materials = materials;
    r.e->materialCount = 2;
    BspBatch batch{Fake<IDirect3DVertexBuffer8>(3), 10, 1}; // 10 vertices: 3 whole triangles
    r.e->drawBspBatch(&batch);
    const std::vector<DeviceCall> expected = {Transform(D3DTS_WORLD, IdentityMatrix()),
                                              MaterialCall(materials[1].material),
                                              Texture(0, materials[1].texture0),
                                              Stream(batch.vertexBuffer, sizeof(BspVertex)),
                                              Fvf(0x212),
                                              Draw(3)};
    ASSERT_EQ(r.device.calls.size(), expected.size()) << Describe(r.device.calls);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(SameCall(r.device.calls[i], expected[i])) << Describe(r.device.calls[i]);
    }

    r.device.calls.clear();
    // Material index 2 is one past the end of the two materials.
    BspBatch unknownMaterial{Fake<IDirect3DVertexBuffer8>(3), 3, 2};
    BspBatch empty{nullptr, 0, 0};
    r.e->drawBspBatch(&unknownMaterial);
    r.e->drawBspBatch(&empty);
    EXPECT_TRUE(r.device.calls.empty()) << Describe(r.device.calls);
    r.e->materials = nullptr;
}

} // namespace
} // namespace kelvarn::rendertest
