// The node walks, the ordinary mesh draw and the call sequence of one mirror.
#include "tests/render/RenderTestSupport.h"

#include <cmath>

namespace kelvarn::rendertest {
namespace {

D3DXMATRIX LookAt(D3DXVECTOR3 eye, D3DXVECTOR3 at) {
    D3DXMATRIX view;
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    return view;
}

SceneNode Node(uint32_t type, Mesh* mesh = nullptr, SceneNode* children = nullptr,
               uint32_t childCount = 0) {
    SceneNode n{};
    n.type = type;
    n.mesh = mesh;
    n.children = children;
    n.childCount = childCount;
    return n;
}

bool Near(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance) {
                return false;
            }
        }
    }
    return true;
}

// A mirror in the plane x = -590 facing +x, scaled by `scale` about its own origin, alone under
// a Group root. attach() has the engine draw it over `world` from the eye at (0, 0, 100) looking
// along `direction`; the engine is handed back its records by the test.
struct MirrorScene {
    explicit MirrorScene(float scale = 1.0f) {
        D3DXMATRIX scaling, translation;
        D3DXMatrixScaling(&scaling, scale, scale, scale);
        D3DXMatrixTranslation(&translation, -590, 0, 0);
        D3DXMatrixMultiply(&node.worldMatrix, &scaling, &translation);
    }
    MirrorScene(const MirrorScene&) = delete;
    MirrorScene& operator=(const MirrorScene&) = delete;

    void attach(RecordedEngine& r, Material* materials, BspNode* world, D3DXVECTOR3 direction) {
        r.e->materials = materials;
        r.e->materialCount = 2;
        r.e->bspRoot = world;
        r.e->sceneRoot = &root;
        r.e->eyePosition = D3DXVECTOR3(0, 0, 100);
        r.e->viewDirection = direction;
        r.e->viewMatrix = LookAt(r.e->eyePosition, r.e->eyePosition + direction);
    }

    D3DXVECTOR3 normal{-1, 0, 0}; // points away from the side the mirror is seen from
    Mesh glass{Fake<IDirect3DVertexBuffer8>(50), 6, 1, &normal, D3DXVECTOR3(0, 250, 40), 1};
    SceneNode node = Node(kNodeMesh, &glass);
    SceneNode root = Node(kNodeGroup, nullptr, &node, 1);
};

// Mesh nodes a, b, c and a mirror m under Groups, with a light and a node of an unknown type;
// the walks go depth first in stored order and never draw the root.
TEST(NodeWalk, DepthFirstAndOnlyTheWalksOwnType) {
    Material materials[2]{};
    materials[1].flags = kMaterialMirror;
    D3DXVECTOR3 normal(0, 0, 1);
    Mesh meshes[5]{};
    for (int i = 0; i < 5; ++i) {
        meshes[i] = Mesh{Fake<IDirect3DVertexBuffer8>(1 + i), 3, 1, &normal, {}, i == 3 ? 1u : 0u};
    }
    SceneNode inner[3]{}, top[4]{}, root{};
    inner[0] = Node(kNodeMesh, &meshes[1]);
    inner[1] = Node(kNodeLight);
    inner[2] = Node(9, &meshes[4]);
    top[0] = Node(kNodeMesh, &meshes[0]);
    top[1] = Node(kNodeGroup, nullptr, inner, 3);
    top[2] = Node(kNodeMesh, &meshes[2]);
    top[3] = Node(kNodeMesh, &meshes[3]); // the mirror
    root = Node(kNodeMesh, &meshes[0], top, 4);

    RecordedEngine r;
    r.e->materials = materials;
    r.e->materialCount = 2;
    r.e->drawMeshNodes(&root);
    std::vector<const void*> drawn;
    for (const DeviceCall& c : r.device.calls) {
        if (c.call == Call::SetStreamSource) {
            drawn.push_back(c.object);
        }
    }
    EXPECT_EQ(drawn, (std::vector<const void*>{meshes[0].vertexBuffer, meshes[1].vertexBuffer,
                                               meshes[2].vertexBuffer}));

    // The mirror is drawn by the mirror walk alone: its first call is the stencil mark.
    r.device.calls.clear();
    r.e->drawMirrorNodes(&root);
    ASSERT_FALSE(r.device.calls.empty());
    EXPECT_TRUE(SameCall(r.device.calls.front(), Rs(D3DRS_STENCILENABLE, TRUE)));
    size_t mirrorDraws = 0;
    for (const DeviceCall& c : r.device.calls) {
        mirrorDraws += c.call == Call::DrawPrimitive;
    }
    EXPECT_EQ(mirrorDraws, 2u); // the mark and the surface; the reflection has nothing to draw
    r.e->materials = nullptr;
}

// A mirror material on a mesh without a plane normal draws nothing in either pass; an ordinary
// mesh is one world, material, texture, stream, format and draw.
TEST(NodeWalk, MeshDrawAndMirrorsWithoutNormal) {
    Material materials[2]{};
    materials[0].texture0 = Fake<IDirect3DTexture8>(5);
    materials[0].material.Emissive = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0};
    materials[1].flags = kMaterialMirror;
    Mesh plain{Fake<IDirect3DVertexBuffer8>(1), 12, 0, nullptr, {}, 0};
    Mesh noNormal{Fake<IDirect3DVertexBuffer8>(2), 6, 0, nullptr, {}, 1};
    SceneNode node = Node(kNodeMesh, &plain);
    D3DXMatrixTranslation(&node.worldMatrix, 1, 2, 3);
    SceneNode mirror = Node(kNodeMesh, &noNormal);

    RecordedEngine r;
    r.e->materials = materials;
    r.e->materialCount = 2;
    r.e->drawMesh(&node);
    const std::vector<DeviceCall> expected = {Transform(D3DTS_WORLD, node.worldMatrix),
                                              MaterialCall(materials[0].material),
                                              Texture(0, materials[0].texture0),
                                              Stream(plain.vertexBuffer, sizeof(MeshVertex)),
                                              Fvf(0x112),
                                              Draw(4)};
    ASSERT_EQ(r.device.calls.size(), expected.size()) << Describe(r.device.calls);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(SameCall(r.device.calls[i], expected[i])) << Describe(r.device.calls[i]);
    }
    r.device.calls.clear();
    r.e->drawMesh(&mirror);
    r.e->drawMirror(&mirror);
    r.e->drawMirror(&node); // not a mirror
    EXPECT_TRUE(r.device.calls.empty()) << Describe(r.device.calls);
    r.e->materials = nullptr;
}

// One mirror in the plane x = -590 facing +x, seen by an eye at (0, 0, 100) looking along -x.
// The BSP root's plane x = -800 has the real eye on its positive side and the mirrored eye
// (-1180, 0, 100) on its negative side, so the reflected world pass shows which eye it used.
TEST(Mirror, CallSequenceStateAndCameraPutBack) {
    Material materials[2]{};
    materials[0].texture0 = Fake<IDirect3DTexture8>(20);
    materials[1].flags = kMaterialMirror;
    materials[1].material.Emissive = D3DCOLORVALUE{1, 1, 1, 0};
    materials[1].texture0 = Fake<IDirect3DTexture8>(21);
    materials[1].texture1 = Fake<IDirect3DTexture8>(22);
    materials[1].texture2 = Fake<IDirect3DTexture8>(23);
    BspBatch front{Fake<IDirect3DVertexBuffer8>(30), 3, 0},
        back{Fake<IDirect3DVertexBuffer8>(31), 3, 0};
    BspNode world{};
    world.plane = {1, 0, 0, 800};
    world.frontBatches = &front;
    world.frontBatchCount = 1;
    world.frontLightmap = Fake<IDirect3DTexture8>(40);
    world.backBatches = &back;
    world.backBatchCount = 1;
    world.backLightmap = Fake<IDirect3DTexture8>(41);

    MirrorScene mirror;
    const Mesh& glass = mirror.glass;
    RecordedEngine r;
    mirror.attach(r, materials, &world, D3DXVECTOR3(-1, 0, 0));
    const D3DXVECTOR3 eye = r.e->eyePosition, direction = r.e->viewDirection;
    r.e->drawMirror(&mirror.node);

    // The reflection in x = -590: x' = -1180 - x.
    D3DXMATRIX reflection = IdentityMatrix();
    reflection._11 = -1;
    reflection._41 = -1180;
    D3DXMATRIX reflectedView;
    D3DXMatrixMultiply(&reflectedView, &reflection, &r.e->viewMatrix);
    const D3DXMATRIX& w = mirror.node.worldMatrix;
    const Material& m = materials[1];
    const std::vector<DeviceCall> expected = {
        // mark
        Rs(D3DRS_STENCILENABLE, TRUE), Rs(D3DRS_ZWRITEENABLE, FALSE),
        Rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS), Rs(D3DRS_STENCILPASS, D3DSTENCILOP_INCR),
        Transform(D3DTS_WORLD, w), MaterialCall(m.material), Texture(0, nullptr),
        Texture(1, nullptr), Texture(2, nullptr), Stream(glass.vertexBuffer, 32), Fvf(0x112),
        Draw(2),
        // reflected view (compared with a tolerance below)
        Transform(D3DTS_VIEW, reflectedView),
        // the reflection, with the cull mode turned round
        Rs(D3DRS_ZWRITEENABLE, TRUE), Rs(D3DRS_STENCILFUNC, D3DCMP_EQUAL),
        Rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP), Rs(D3DRS_CULLMODE, D3DCULL_CCW),
        ClipPlane(0, std::array<float, 4>{1, 0, 0, 590}.data()), Rs(D3DRS_CLIPPLANEENABLE, 1),
        Rs(D3DRS_ZFUNC, D3DCMP_ALWAYS),
        // the world from the mirrored eye: its negative side
        Texture(1, world.backLightmap), Transform(D3DTS_WORLD, IdentityMatrix()),
        MaterialCall(materials[0].material), Texture(0, materials[0].texture0),
        Stream(back.vertexBuffer, 40), Fvf(0x212), Draw(1), Rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
        Rs(D3DRS_CLIPPLANEENABLE, 0), Rs(D3DRS_STENCILENABLE, FALSE),
        Rs(D3DRS_CULLMODE, D3DCULL_CW),
        // the surface
        Rs(D3DRS_ALPHABLENDENABLE, TRUE), Rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
        Rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), Tss(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR),
        Rs(D3DRS_TEXTUREFACTOR, 0x96FFFFFF), Transform(D3DTS_VIEW, r.e->viewMatrix),
        Transform(D3DTS_WORLD, w), MaterialCall(m.material), Texture(0, m.texture0),
        Texture(1, m.texture1), Texture(2, m.texture2), Stream(glass.vertexBuffer, 32), Fvf(0x112),
        Draw(2), Rs(D3DRS_ALPHABLENDENABLE, FALSE),
        // a clean stencil buffer for the next mirror
        ClearCall(D3DCLEAR_STENCIL, 0, 0.0f, 0)};
    const std::vector<DeviceCall>& calls = r.device.calls;
    ASSERT_EQ(calls.size(), expected.size()) << Describe(calls);
    for (size_t i = 0; i < expected.size(); ++i) {
        const DeviceCall& got = calls[i];
        if (i == 12) {
            EXPECT_EQ(got.call, Call::SetTransform);
            EXPECT_EQ(got.a, static_cast<DWORD>(D3DTS_VIEW));
            EXPECT_TRUE(Near(got.matrix, reflectedView, 1e-3f)) << Describe(got);
        } else if (got.call == Call::SetClipPlane) {
            EXPECT_EQ(got.a, 0u);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(got.plane[k], expected[i].plane[k], 1e-4f) << "clip plane " << k;
            }
        } else {
            EXPECT_TRUE(SameCall(got, expected[i]))
                << "call " << i << ": " << Describe(got) << ", expected " << Describe(expected[i]);
        }
    }
    EXPECT_EQ(std::memcmp(&r.e->eyePosition, &eye, sizeof eye), 0);
    EXPECT_EQ(std::memcmp(&r.e->viewDirection, &direction, sizeof direction), 0);
    r.e->materials = nullptr;
    r.e->bspRoot = nullptr;
    r.e->sceneRoot = nullptr;
}

// The reflected world pass culls with the mirrored view direction, whatever the mirror's scale.
// The eye at (0, 0, 100) looks along (-0.6, 0.8, 0) at a mirror in x = -590 facing +x, so the
// mirrored direction is (0.6, 0.8, 0), and the mirrored eye (-1180, 0, 100) is on the positive
// side of two BSP nodes that probe it: the root's normal (0.6, -0.8, 0) faces it at -0.28, within
// the cut, so the root's front batch is drawn; its front child's normal (1, 0, 0) faces it at 0.6,
// beyond the cut, so the child's batch is not. Reflected about the scaled normal instead, the
// direction grows and turns (to (4.2, 0.8, 0) at scale 2, (-0.3, 0.8, 0) at 0.5) and the cut
// goes wrong one way or the other.
TEST(Mirror, TheReflectedPassCullsAlikeAtEveryMirrorScale) {
    for (float scale : {1.0f, 2.0f, 3.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Material materials[2]{};
        materials[1].flags = kMaterialMirror;
        BspBatch shown{Fake<IDirect3DVertexBuffer8>(30), 3, 0};
        BspBatch culled{Fake<IDirect3DVertexBuffer8>(31), 3, 0};
        BspNode child{};
        child.plane = {1, 0, 0, 1200};
        child.frontBatches = &culled;
        child.frontBatchCount = 1;
        BspNode world{};
        world.plane = {0.6f, -0.8f, 0, 800};
        world.frontBatches = &shown;
        world.frontBatchCount = 1;
        world.front = &child;
        world.hasFront = 1;

        MirrorScene mirror(scale);
        RecordedEngine r;
        mirror.attach(r, materials, &world, D3DXVECTOR3(-0.6f, 0.8f, 0));
        r.e->drawMirror(&mirror.node);

        std::vector<const void*> worldBatches;
        for (const DeviceCall& c : r.device.calls) {
            if (c.call == Call::SetStreamSource && c.b == sizeof(BspVertex)) {
                worldBatches.push_back(c.object);
            }
        }
        EXPECT_EQ(worldBatches, std::vector<const void*>{shown.vertexBuffer});
        r.e->materials = nullptr;
        r.e->bspRoot = nullptr;
        r.e->sceneRoot = nullptr;
    }
}

} // namespace
} // namespace kelvarn::rendertest
