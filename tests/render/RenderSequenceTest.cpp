// The 23 steps of one renderScene as the device sees them, and the state they leave.
#include "tests/render/RenderTestSupport.h"
#include "tools/render/OffscreenEngine.h"

#include "GFX/GFX_Render.h"

#include <algorithm>
#include <cmath>

namespace kelvarn::rendertest {
namespace {

// These tests record the Direct3D calls that renderScene makes and compare them with the expected
// order of steps. Three builders give the fixed runs of state changes, and BlockAt and FindBlock
// look for those runs in the recorded list. The empty-scene test uses a record-only device and
// expects an exact list. The full-frame test wraps a real offscreen device, so it can check the
// order of the calls and then read the resulting state back from the device.
D3DXMATRIX SomeView() {
    D3DXMATRIX view;
    // An off-centre eye gives a view matrix that differs from the identity, so the camera view and
    // the identity view set before the glows cannot be mistaken for each other.
    const D3DXVECTOR3 eye(100, -300, 150), at(0, 0, 50), up(0, 0, 1);
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    return view;
}

// Steps 1-5, 7-9 and 13-20: the state changes around the passes.
std::vector<DeviceCall> StepsBeforeWorld(const D3DMATRIX& view) {
    // With ZFUNC at ALWAYS and depth writes on, a world pixel overwrites what is there and still
    // leaves its depth for the meshes, which are tested with LESSEQUAL.
    return {Transform(D3DTS_VIEW, view), Rs(D3DRS_ZENABLE, D3DZB_TRUE),
            Rs(D3DRS_ZWRITEENABLE, TRUE), Rs(D3DRS_ALPHABLENDENABLE, FALSE),
            Rs(D3DRS_ZFUNC, D3DCMP_ALWAYS)};
}
// The full-frame test steps over this block with a literal `meshesAt + 3`, so a change in its
// length must be made there too.
std::vector<DeviceCall> StepsBeforeMeshes() {
    return {Rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
            Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)};
}
std::vector<DeviceCall> StepsBeforeGlows() {
    // The blend adds the source multiplied by itself to the target: a source channel of 0.5 adds
    // 0.25, and black adds nothing. Depth is tested but not written, so glows hide behind solid
    // things without hiding one another.
    const D3DXMATRIX identity = IdentityMatrix();
    return {Rs(D3DRS_STENCILENABLE, FALSE),        Transform(D3DTS_VIEW, identity),
            Transform(D3DTS_WORLD, identity),      Rs(D3DRS_ZENABLE, D3DZB_TRUE),
            Rs(D3DRS_ZWRITEENABLE, FALSE),         Rs(D3DRS_ALPHABLENDENABLE, TRUE),
            Rs(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR), Rs(D3DRS_DESTBLEND, D3DBLEND_ONE)};
}

bool BlockAt(const std::vector<DeviceCall>& calls, size_t at,
             const std::vector<DeviceCall>& block) {
    // A block that would run past the end is no match, and the check keeps the loop below in
    // range: 5 calls at index 16 of 20 would need 21.
    if (at + block.size() > calls.size()) {
        return false;
    }
    for (size_t i = 0; i < block.size(); ++i) {
        if (!SameCall(calls[at + i], block[i])) {
            return false;
        }
    }
    return true;
}

size_t FindBlock(const std::vector<DeviceCall>& calls, size_t from,
                 const std::vector<DeviceCall>& block) {
    // The block's size is added to `at` instead of being taken from calls.size(), because the
    // unsigned difference would wrap round when the list is shorter than the block.
    for (size_t at = from; at + block.size() <= calls.size(); ++at) {
        if (BlockAt(calls, at, block)) {
            return at;
        }
    }
    // The list's size means "not found", which is why callers compare the result with calls.size()
    // before using it as an index.
    return calls.size();
}

// Without anything to draw, and whatever the root's own type, the frame is the 18 state changes
// of the 23 steps and nothing else; the stencil reference and enable are set even without a
// mirror.
TEST(RenderSequence, EmptySceneIssuesOnlyTheStateSteps) {
    for (uint32_t rootType : {kNodeGroup, kNodeMesh, kNodeLight}) {
        // A new engine and recorder for each root type, so the recorded list starts empty every
        // time.
        RecordedEngine r;
        r.e->createSceneRoots();
        r.e->sceneRoot->type = rootType;
        r.e->viewMatrix = SomeView();
        r.e->renderScene();

        // The list adds up as 5 calls before the world, 3 before the meshes, 1 stencil reference,
        // 8 before the glows and 1 view transform: 18.
        std::vector<DeviceCall> expected = StepsBeforeWorld(r.e->viewMatrix);
        for (const DeviceCall& c : StepsBeforeMeshes()) {
            expected.push_back(c);
        }
        expected.push_back(Rs(D3DRS_STENCILREF, 1));
        for (const DeviceCall& c : StepsBeforeGlows()) {
            expected.push_back(c);
        }
        expected.push_back(Transform(D3DTS_VIEW, r.e->viewMatrix));
        // This has to be an ASSERT, since the loop below indexes both lists with the same i.
        ASSERT_EQ(r.device.calls.size(), expected.size()) << Describe(r.device.calls);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(SameCall(r.device.calls[i], expected[i]))
                << "step call " << i << ": " << Describe(r.device.calls[i]) << ", expected "
                << Describe(expected[i]);
        }
        // The roots are freed by hand because ~RecordedEngine only clears the device pointer and
        // never calls shutdown.
        std::free(r.e->sceneRoot);
        std::free(r.e->bspRoot);
    }
}

// The fixture room through the real start-up: every pass lies between the right steps, each pass
// issues only its own kind of drawing, and the device is left as the passes leave it.
TEST(RenderSequence, FullFrameOrderAndStateLeftBehind) {
    ScratchFolder folder;
    folder.writeRoom();
    auto e = std::make_unique<Engine>();
    render::OffscreenEngine run(*e, 160, 120, 1);
    ASSERT_TRUE(run.hasDevice());
    // The ticks give the emitter time to build up particles; a later check needs more than 50 of
    // them alive.
    for (int t = 0; t < 120; ++t) {
        run.advanceTick();
    }
    // One unrecorded frame goes first, so the recorded frame starts from the state an earlier
    // frame has left.
    run.renderFrame();

    IDirect3DDevice8* real = e->device;
    // The recorder is put in front of the real device for beginFrame and renderScene only. The
    // real pointer goes back before any check can leave the test early, so the engine never keeps
    // a pointer to the dead recorder.
    RecordingDevice recorder(real);
    e->device = &recorder;
    e->beginFrame();
    e->renderScene();
    e->device = real;
    std::vector<DeviceCall>& all = recorder.calls;
    ASSERT_GE(all.size(), 2u);
    // Frame begin: the clear and BeginScene come first.
    EXPECT_TRUE(SameCall(all[0], ClearCall(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                           kFogGrey, 1.0f, 0)));
    EXPECT_EQ(all[1].call, Call::BeginScene);
    // Dropping the two frame-begin calls makes index 0 the first step of renderScene.
    const std::vector<DeviceCall> calls(all.begin() + 2, all.end());

    ASSERT_TRUE(BlockAt(calls, 0, StepsBeforeWorld(e->viewMatrix))) << Describe(calls, 0, 8);
    const size_t meshesAt = FindBlock(calls, 5, StepsBeforeMeshes());
    ASSERT_LT(meshesAt, calls.size());
    // Pass 1: only BSP batches, each drawn with its 40-byte vertices.
    size_t worldDraws = 0;
    for (size_t i = 5; i < meshesAt; ++i) {
        const DeviceCall& c = calls[i];
        if (c.call == Call::DrawPrimitive) {
            ++worldDraws;
            ASSERT_GE(i, 2u);
            // A batch ends in stream source, vertex format, draw. A draw at i therefore has its
            // format at i - 1 and its stream at i - 2, whose field b is the vertex stride.
            EXPECT_TRUE(SameCall(calls[i - 1], Fvf(kBspVertexFvf)));
            EXPECT_EQ(calls[i - 2].b, sizeof(BspVertex));
        } else {
            // Render states and stage states are not in this list, so a change of either between
            // two batches fails the test.
            EXPECT_TRUE(c.call == Call::SetTexture || c.call == Call::SetMaterial ||
                        c.call == Call::SetStreamSource || c.call == Call::SetVertexShader ||
                        (c.call == Call::SetTransform && c.a == D3DTS_WORLD))
                << "in the world pass: " << Describe(c);
        }
    }
    EXPECT_GE(worldDraws, 3u);

    // Pass 2: the one ordinary mesh, the box (the group's child).
    const SceneNode& box = e->sceneRoot->children[0].children[0];
    ASSERT_EQ(box.type, kNodeMesh);
    const Material& boxMaterial = e->materials[box.mesh->materialIndex];
    // The draw count is in triangles, three vertices each: 36 vertices would make 12.
    const std::vector<DeviceCall> boxDraw = {Transform(D3DTS_WORLD, box.worldMatrix),
                                             MaterialCall(boxMaterial.material),
                                             Texture(0, boxMaterial.texture0),
                                             Stream(box.mesh->vertexBuffer, sizeof(MeshVertex)),
                                             Fvf(kMeshVertexFvf),
                                             Draw(box.mesh->vertexCount / 3)};
    EXPECT_TRUE(BlockAt(calls, meshesAt + 3, boxDraw)) << Describe(calls, meshesAt, meshesAt + 10);
    // With meshesAt at 100, the box's six calls lie at 103 to 108 and the stencil reference at
    // 109. Finding it right there also shows that no second mesh, such as the mirror, was drawn in
    // this pass.
    const size_t stencilRefAt = meshesAt + 3 + boxDraw.size();
    EXPECT_TRUE(SameCall(calls[stencilRefAt], Rs(D3DRS_STENCILREF, 1)));

    // Pass 3: the mirror, from its stencil mark to its stencil clear.
    EXPECT_TRUE(SameCall(calls[stencilRefAt + 1], Rs(D3DRS_STENCILENABLE, TRUE)));
    size_t glowsAt = calls.size();
    for (size_t at = stencilRefAt + 1; at < calls.size(); ++at) {
        if (BlockAt(calls, at, StepsBeforeGlows())) {
            glowsAt = at; // the last match: the mirror also turns the stencil off inside
        }
    }
    ASSERT_LT(glowsAt, calls.size());
    EXPECT_TRUE(SameCall(calls[glowsAt - 1], ClearCall(D3DCLEAR_STENCIL, 0, 0.0f, 0)));

    // Passes 4 and 5: two-triangle quads of the flares, then of every live particle.
    const Emitter& emitter = *e->sceneRoot->children[4].emitter;
    ASSERT_GT(emitter.liveCount, 50u);
    size_t flareDraws = 0, particleDraws = 0;
    bool inParticles = false;
    // The bound `i + 1` leaves out the last call, the return to the camera view, which is checked
    // by itself below.
    for (size_t i = glowsAt + StepsBeforeGlows().size(); i + 1 < calls.size(); ++i) {
        const DeviceCall& c = calls[i];
        if (c.call == Call::SetStreamSource) {
            // The bound quad buffer tells the two passes apart, and the flag holds for the draws
            // up to the next SetStreamSource.
            inParticles = c.object == e->particleQuad;
            EXPECT_TRUE(c.object == e->particleQuad || c.object == e->lightQuad);
        }
        if (c.call == Call::DrawPrimitive) {
            EXPECT_EQ(c.c, 2u);
            ++(inParticles ? particleDraws : flareDraws);
        }
    }
    EXPECT_GE(flareDraws, 1u);
    EXPECT_LE(flareDraws, 2u);
    // One draw for each live particle, so none is skipped or drawn twice.
    EXPECT_EQ(particleDraws, emitter.liveCount);
    EXPECT_TRUE(SameCall(calls.back(), Transform(D3DTS_VIEW, e->viewMatrix)));

    struct StateCase {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const StateCase states[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR},
        {D3DRS_DESTBLEND, D3DBLEND_ONE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_STENCILREF, 1},
        {D3DRS_STENCILFUNC, D3DCMP_EQUAL},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_TEXTUREFACTOR, 0x96FFFFFF},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_CULLMODE, D3DCULL_CW}, // turned round for the reflection and put back
    };
    for (const StateCase& s : states) {
        // The filler matches no expected value, so a read that leaves it untouched fails, even
        // where FALSE or 0 is expected.
        DWORD value = 0xDEADBEEF;
        real->GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.value) << "render state " << s.state;
    }
    // StateCase is reused for stage states by casting the type, and the loop casts it back before
    // the call.
    const StateCase stage0[] = {
        {static_cast<D3DRENDERSTATETYPE>(D3DTSS_COLOROP), D3DTOP_MODULATE},
        {static_cast<D3DRENDERSTATETYPE>(D3DTSS_ALPHAOP), D3DTOP_MODULATE},
        {static_cast<D3DRENDERSTATETYPE>(D3DTSS_ALPHAARG1), D3DTA_TEXTURE},
        {static_cast<D3DRENDERSTATETYPE>(D3DTSS_ALPHAARG2), D3DTA_TFACTOR},
    };
    for (const StateCase& s : stage0) {
        DWORD value = 0xDEADBEEF;
        real->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), &value);
        EXPECT_EQ(value, s.value) << "stage 0 state " << s.state;
    }
    D3DMATRIX view{}, world{};
    real->GetTransform(D3DTS_VIEW, &view);
    real->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(std::memcmp(&view, &e->viewMatrix, sizeof view), 0);
    // The world matrix left on the device must be the last one recorded, whichever quad that
    // belonged to.
    const DeviceCall* lastWorld = nullptr;
    for (const DeviceCall& c : calls) {
        if (c.call == Call::SetTransform && c.a == D3DTS_WORLD) {
            lastWorld = &c;
        }
    }
    ASSERT_NE(lastWorld, nullptr);
    EXPECT_EQ(std::memcmp(&world, &lastWorld->matrix, sizeof world), 0);
    for (DWORD stage = 0; stage < 3; ++stage) {
        IDirect3DBaseTexture8* bound = nullptr;
        real->GetTexture(stage, &bound);
        // The particles are drawn last, so their picture stays bound at stage 0, while stages 1
        // and 2 must be empty again.
        EXPECT_EQ(bound, stage == 0 ? e->particleTexture.texture : nullptr) << "stage " << stage;
        if (bound) {
            // GetTexture adds a reference, which has to be given back.
            bound->Release();
        }
    }
    e->finishScene();
    e->endFrame();
}

} // namespace
} // namespace kelvarn::rendertest
