// The painter's order of the compiled BSP tree, proven by pictures on the software device: the
// tree drawn back to front with the depth test always passing gives, pixel for pixel, the
// picture of the same triangles drawn depth-tested in the worst order (front to back). The
// cuts' T-junctions must be closed for this: a crack shows whatever the painter drew before. With
// the demo's cull mode (D3DCULL_CW) a closed room seen from inside is covered wall to wall, which
// shows that every face is wound to be seen from the side it faces.
//
// The painter's picture comes from the engine's own BSP pass (Engine::drawBspNode) over the
// records the engine's loader built; the reference draws every batch of the tree, both lists of
// every node, with its list's lightmap, depth-tested.
#include "GFX/Engine.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/d3dx8math.h"
#include "tests/scenec/WorldFixtures.h"
#include "tools/scene/Compile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace kelvarn::scenec::test {
namespace {

constexpr UINT kSize = 128;
constexpr D3DCOLOR kBackground = 0xFF00FF00;

class LoadedScene {
public:
    explicit LoadedScene(const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(CreateOffscreenDevice(kSize, kSize, 2, &e->device), D3D_OK);
        e->displayWidth = kSize;
        e->displayHeight = kSize;
        e->createSceneRoots();
        e->loadSceneFromMemory(bytes.data(), bytes.size());
    }
    ~LoadedScene() {
        e->destroyScene();
        std::free(e->sceneRoot);
        std::free(e->bspRoot);
        e->device->Release();
    }
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
};

// The painted worlds: the L-shaped room, 50 times larger, with a block floating in it (faces
// meet only at shared edges), or with a pillar standing on the floor and two walls that pass
// through each other. Every quad has a material of its own with a colour of its own.
std::vector<WorldTriangle> Room() {
    std::vector<WorldTriangle> w = LRoom();
    for (WorldTriangle& t : w)
        for (Vertex& v : t.v)
            v.position = v.position * 50.0;
    return w;
}

std::vector<WorldTriangle> RoomWithFloatingBlock() {
    std::vector<WorldTriangle> w = Room();
    AddBlock(w, {250, 250, 100}, {350, 350, 250});
    AddBlock(w, {500, 150, 150}, {650, 250, 220});
    return w;
}

std::vector<WorldTriangle> RoomWithCrossings() {
    std::vector<WorldTriangle> w = Room();
    AddBlock(w, {250, 250, 0}, {350, 350, 300});
    AddQuad(w, {550, 100, 0}, {550, 100, 250}, {550, 450, 250}, {550, 450, 0});
    AddQuad(w, {550, 450, 0}, {550, 450, 250}, {550, 100, 250}, {550, 100, 0});
    AddQuad(w, {400, 300, 0}, {700, 300, 0}, {700, 300, 200}, {400, 300, 200});
    AddQuad(w, {400, 300, 200}, {700, 300, 200}, {700, 300, 0}, {400, 300, 0});
    return w;
}

SourceScene PaintedWorld(std::vector<WorldTriangle> w) {
    SourceScene scene;
    // The faces are told apart by their emissive colours, which the engine's light model keeps.
    scene.bake.lights = LightModel::Engine;
    for (size_t i = 0; i < w.size(); ++i) {
        w[i].material = uint32_t(i / 2);
        SourceMaterial m;
        m.emissive = {((i / 2) * 37 % 200 + 40) / 255.0, ((i / 2) * 91 % 200 + 40) / 255.0,
                      ((i / 2) * 53 % 200 + 40) / 255.0};
        if (i % 2 == 0)
            scene.materials.push_back(m);
    }
    scene.world = std::move(w);
    return scene;
}

struct View {
    D3DXVECTOR3 eye, target;
};

class Painter {
public:
    Painter(Engine& e, const View& view) : e_(e), d_(e.device) {
        D3DXVECTOR3 up(0, 0, 1);
        D3DXMATRIX viewMatrix, projection, identity;
        D3DXMatrixLookAtRH(&viewMatrix, &view.eye, &view.target, &up);
        // A narrow view, so that the pi/8 limit never leaves out a visible plane.
        D3DXMatrixPerspectiveFovRH(&projection, 0.5f, 1.0f, 50.0f, 4000.0f);
        D3DXMatrixIdentity(&identity);
        d_->SetTransform(D3DTS_VIEW, &viewMatrix);
        d_->SetTransform(D3DTS_PROJECTION, &projection);
        d_->SetTransform(D3DTS_WORLD, &identity);
        d_->SetRenderState(D3DRS_LIGHTING, TRUE);
        d_->SetRenderState(D3DRS_AMBIENT, 0);
        d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        d_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        eye_ = view.eye;
        D3DXVECTOR3 dir = view.target - view.eye;
        D3DXVec3Normalize(&dir_, &dir);
    }

    std::vector<uint32_t> BspOrder() {
        Begin(D3DCMP_ALWAYS);
        e_.eyePosition = eye_;
        e_.viewDirection = dir_;
        e_.drawBspNode(e_.bspRoot);
        return Finish();
    }

    std::vector<uint32_t> DepthTested() {
        std::vector<std::pair<BspBatch*, IDirect3DTexture8*>> all;
        Collect(e_.bspRoot, all);
        Begin(D3DCMP_LESSEQUAL);
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            d_->SetTexture(1, it->second);
            BspBatch& b = *it->first;
            d_->SetMaterial(&e_.materials[b.materialIndex].material);
            d_->SetTexture(0, e_.materials[b.materialIndex].texture0);
            d_->SetStreamSource(0, b.vertexBuffer, sizeof(BspVertex));
            d_->SetVertexShader(kBspVertexFvf);
            d_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, b.vertexCount / 3);
        }
        return Finish();
    }

private:
    void Begin(D3DCMPFUNC func) {
        d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        d_->SetRenderState(D3DRS_ZFUNC, func);
    }
    std::vector<uint32_t> Finish() {
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadBackBuffer(d_, pixels, &w, &h), D3D_OK);
        return pixels;
    }
    static void Collect(BspNode* node, std::vector<std::pair<BspBatch*, IDirect3DTexture8*>>& out) {
        for (uint32_t i = 0; i < node->frontBatchCount; ++i)
            out.push_back({&node->frontBatches[i], node->frontLightmap});
        for (uint32_t i = 0; i < node->backBatchCount; ++i)
            out.push_back({&node->backBatches[i], node->backLightmap});
        if (node->front)
            Collect(node->front, out);
        if (node->back)
            Collect(node->back, out);
    }

    Engine& e_;
    IDirect3DDevice8* d_;
    D3DXVECTOR3 eye_, dir_;
};

struct PaintCase {
    const char* name;
    std::vector<WorldTriangle> (*make)();
    // Where faces pass through each other or stand on another face's inside, the device's
    // sub-pixel snapping moves an edge by a fraction of a pixel, and the depth test and the
    // painter may then give a pixel on that edge to different faces. There a differing pixel
    // must show a colour that the depth-tested picture has right beside it.
    bool exact;
};

bool ColourBeside(const std::vector<uint32_t>& picture, size_t at, uint32_t colour) {
    int x = int(at % kSize), y = int(at / kSize);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int u = x + dx, v = y + dy;
            if (u >= 0 && v >= 0 && u < int(kSize) && v < int(kSize) &&
                picture[size_t(v) * kSize + u] == colour)
                return true;
        }
    return false;
}

class Painting : public ::testing::TestWithParam<PaintCase> {};

TEST_P(Painting, BspOrderEqualsTheDepthTestedPictureAndCoversTheRoom) {
    SourceScene scene = PaintedWorld(GetParam().make());
    CompileOptions options;
    options.lightmap.texelSize = 50;
    options.samples = 1;
    // White lightmaps: every sky ray counts as open, so stage 1 multiplies by one.
    scene.bake.ambient = {1, 1, 1};
    scene.bake.occlusionDistance = 1e-6;
    scene.bake.bounce = 0;
    scenefile::SceneDesc desc = CompileScene(scene, options);
    LoadedScene loaded(SerializeScene(desc));
    ASSERT_GT(loaded.e->materialCount, 0u);

    const View views[] = {
        {{100, 100, 150}, {900, 400, 100}}, {{150, 900, 300}, {300, 100, 50}},
        {{900, 150, 350}, {100, 150, 0}},   {{450, 200, 100}, {600, 450, 120}},
        {{200, 600, 380}, {450, 350, 0}},   {{650, 400, 120}, {250, 100, 200}},
    };
    std::set<uint32_t> seen; // the faces' own colours, so the comparison is not of blank pictures
    for (const View& view : views) {
        Painter painter(*loaded.e, view);
        std::vector<uint32_t> bsp = painter.BspOrder();
        std::vector<uint32_t> tested = painter.DepthTested();
        ASSERT_EQ(bsp.size(), size_t(kSize) * kSize);
        size_t differ = 0, away = 0, background = 0;
        for (size_t i = 0; i < bsp.size(); ++i) {
            differ += bsp[i] != tested[i];
            away += bsp[i] != tested[i] && !ColourBeside(tested, i, bsp[i]);
            background += (tested[i] & 0xFFFFFF) == (kBackground & 0xFFFFFF);
        }
        std::string where = "eye " + std::to_string(view.eye.x) + " " + std::to_string(view.eye.y) +
                            " " + std::to_string(view.eye.z);
        if (GetParam().exact) {
            EXPECT_EQ(differ, 0u) << where;
        } else {
            EXPECT_EQ(away, 0u) << where;
            EXPECT_LE(differ, bsp.size() / 1000) << where;
        }
        EXPECT_EQ(background, 0u) << "faces culled: " << where;
        seen.insert(tested.begin(), tested.end());
    }
    EXPECT_GE(seen.size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Worlds, Painting,
                         ::testing::Values(PaintCase{"FloatingBlocks", RoomWithFloatingBlock, true},
                                           PaintCase{"CrossingsAndContacts", RoomWithCrossings,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvarn::scenec::test
