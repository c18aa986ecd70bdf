// Key track evaluation and the node walk.
#include "AnimFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares key track evaluation for vectors and rotations with closed-form values, then checks the
// matrices that the node walk derives from tracks and rest values. The track tests build key
// arrays by hand, set tickCount on a fresh engine and pass an index which the evaluator moves
// forward, so the index is checked along with the value. Smooth supplies the expected blend
// between two keys with zero tangents: it is the Hermite weight of the second key, running from 0
// at s = 0 to 1 at s = 1. The node walk test builds a small tree of its own and releases the roots
// itself.
float Smooth(float s) {
    return 3 * s * s - 2 * s * s * s;
} // h01

// Keys at ticks 10, 50 and 130 with values 100, 200 and 400 and zero tangents.
std::vector<VectorKey> ThreeKeys() {
    // The spans are 40 and 80 ticks, so tick 20 lies at s = 10/40 = 0.25, and ticks 90 and 110 at
    // 0.5 and 0.75 of the second segment. With Smooth(0.25) = 0.15625 the value at tick 20 is
    // 115.625.
    return VectorKeys({{10, {100, 0, 0}}, {50, {200, 0, 0}}, {130, {400, 0, 0}}});
}

struct TrackCase {
    const char* name;
    // The search starts at this key, and the index field below holds the key it must end on.
    // Starting at 0 with a late tick proves that one call can pass several keys.
    uint32_t startIndex;
    uint32_t tick;
    // 1 when out was written, 0 when the tick lies before the first key and out must stay as it
    // was.
    int result;
    float x; // expected out.x (untouched: the sentinel -1)
    uint32_t index;
};

TEST(VectorTrack, EvaluatesEverySegmentOfATrack) {
    const TrackCase cases[] = {
        {"before the first key", 0, 9, 0, -1, 0},
        {"at the first key", 0, 10, 1, 100, 0},
        {"between the first two", 0, 20, 1, 100 + 100 * Smooth(0.25f), 0},
        {"at the second key", 0, 50, 1, 200, 1},
        {"between the last two", 1, 90, 1, 200 + 200 * Smooth(0.5f), 1},
        {"at the last key", 1, 130, 1, 400, 2},
        {"after the last key", 2, 4000, 1, 400, 2},
        {"a jump over two keys catches up", 0, 4000, 1, 400, 2},
        {"a jump into the last segment", 0, 110, 1, 200 + 200 * Smooth(0.75f), 1},
    };
    const std::vector<VectorKey> keys = ThreeKeys();
    for (const TrackCase& c : cases) {
        auto e = NewEngine();
        e->tickCount = c.tick;
        // A copy, because the evaluator advances the index it is given and the case itself is
        // const.
        uint32_t index = c.startIndex;
        D3DXVECTOR3 out(-1, -1, -1);
        EXPECT_EQ(e->evaluateVectorTrack(keys.data(), index, 3, out), c.result) << c.name;
        EXPECT_NEAR(out.x, c.x, 1e-3f) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST(VectorTrack, NoKeysAndASingleKey) {
    auto e = NewEngine();
    uint32_t index = 0;
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_EQ(e->evaluateVectorTrack(nullptr, index, 0, out), 0);
    EXPECT_EQ(out, D3DXVECTOR3(7, 7, 7));

    // A lone key has no segment to blend over: nothing is written at tick 29, and from tick 30 on
    // the stored value is returned exactly.
    const std::vector<VectorKey> one = VectorKeys({{30, {1, 2, 3}}});
    e->tickCount = 29;
    EXPECT_EQ(e->evaluateVectorTrack(one.data(), index, 1, out), 0);
    EXPECT_EQ(out, D3DXVECTOR3(7, 7, 7));
    e->tickCount = 30;
    EXPECT_EQ(e->evaluateVectorTrack(one.data(), index, 1, out), 1);
    EXPECT_EQ(out, D3DXVECTOR3(1, 2, 3));
}

TEST(VectorTrack, TangentsAreUsedAsStored) {
    // Values 0, tangents 1 (out of the first key) and 2 (into the second): out = h10 + 2 h11,
    // whatever the segment's length.
    for (uint32_t span : {1u, 40u, 400u}) {
        const std::vector<VectorKey> keys =
            VectorKeys({{0, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {span, {0, 0, 0}, {2, 0, 0}}});
        auto e = NewEngine();
        // Rounding the step up keeps it above zero: span 1 tests only s = 0, while spans 40 and
        // 400 step by 10 and 100 and test s = 0, 0.25, 0.5 and 0.75.
        for (uint32_t t = 0; t < span; t += (span + 3) / 4) {
            e->tickCount = t;
            uint32_t index = 0;
            D3DXVECTOR3 out;
            ASSERT_EQ(e->evaluateVectorTrack(keys.data(), index, 2, out), 1);
            const float s = static_cast<float>(t) / static_cast<float>(span);
            const float h10 = s * s * s - 2 * s * s + s;
            const float h11 = s * s * s - s * s;
            // At s = 0.5 the weights are 0.125 and -0.125, so x is 0.125 - 0.25 = -0.125 for span
            // 40 and span 400 alike. Tangents multiplied by the span would fail here.
            EXPECT_NEAR(out.x, h10 + 2 * h11, 1e-5f) << "span " << span << " tick " << t;
        }
    }
}

TEST(RotationTrack, SlerpsBetweenKeysAndHoldsTheLast) {
    // Sine and cosine of 45 degrees, the half angle that a quaternion stores for a turn of 90
    // degrees.
    const float h = std::sqrt(0.5f);
    QuaternionKey keys[2] = {};
    keys[0] = {0, 1.0f / 40, {0, 0, 0, 1}, {}};
    keys[1] = {40, 0, {0, 0, h, h}, {}}; // 90 degrees about z
    auto e = NewEngine();
    uint32_t index = 0;
    D3DXQUATERNION out(9, 9, 9, 9);
    e->tickCount = 20;
    ASSERT_EQ(e->evaluateRotationTrack(keys, index, 2, out), 1);
    EXPECT_NEAR(out.z, std::sin(0.3926991f), 1e-5f); // 45 degrees: half angle pi/8
    EXPECT_NEAR(out.w, std::cos(0.3926991f), 1e-5f);
    e->tickCount = 100;
    ASSERT_EQ(e->evaluateRotationTrack(keys, index, 2, out), 1);
    EXPECT_EQ(index, 1u);
    // An exact comparison works because the last key is returned as stored, without a slerp.
    EXPECT_EQ(out, D3DXQUATERNION(0, 0, h, h));
}

// A root with a group (translated by 10 in x) holding an emitter and a mesh.
struct SmallHierarchy {
    std::unique_ptr<Engine> e = NewEngine();
    std::vector<VectorKey> keys = VectorKeys({{0, {10, 0, 0}}, {40, {50, 0, 0}}});

    SmallHierarchy() {
        e->createSceneRoots();
        SceneNode* group = e->appendChildNode(e->sceneRoot, kNodeGroup);
        group->scale = {1, 1, 1};
        group->rotation = {0, 0, 0, 1};
        // The node gets a heap array of its own, so its pointer does not refer to the keys vector
        // of this struct.
        group->positionKeys = static_cast<VectorKey*>(std::calloc(2, sizeof(VectorKey)));
        std::copy(keys.begin(), keys.end(), group->positionKeys);
        group->positionKeyCount = 2;
        SceneNode* mesh = e->appendChildNode(group, kNodeMesh);
        mesh->position = {0, 5, 0};
        mesh->rotation = {0, 0, 0, 1};
        mesh->scale = {2, 2, 2};
    }
    ~SmallHierarchy() {
        // The scene is destroyed while both roots are still allocated; the root nodes themselves
        // are freed only afterwards.
        e->destroyScene();
        std::free(e->sceneRoot);
        std::free(e->bspRoot);
    }
};

TEST(NodeWalk, WorldMatricesFollowTheParentAndRestValuesStay) {
    SmallHierarchy h;
    h.e->tickCount = 20;
    h.e->animateChildren(h.e->sceneRoot);
    const SceneNode& group = h.e->sceneRoot->children[0];
    const SceneNode& mesh = group.children[0];
    // Top-level: world equals local (the root is identity).
    EXPECT_EQ(group.worldMatrix, group.localMatrix);
    // Tick 20 is half way and Smooth(0.5) = 0.5, so x is 10 + 40 * 0.5 = 30.
    EXPECT_NEAR(group.worldMatrix._41, 30.0f, 1e-4f);
    // The mesh: scaled by 2, placed at (0, 5, 0) inside the group.
    EXPECT_FLOAT_EQ(mesh.worldMatrix._11, 2.0f);
    EXPECT_NEAR(mesh.worldMatrix._41, 30.0f, 1e-4f);
    // The mesh's own scale applies before its translation, so y stays 5 instead of becoming 10.
    EXPECT_FLOAT_EQ(mesh.worldMatrix._42, 5.0f);
    // The rest transform is never overwritten by the animation.
    EXPECT_EQ(group.position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(mesh.position, D3DXVECTOR3(0, 5, 0));
}

} // namespace
