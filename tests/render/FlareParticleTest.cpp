// Light flares: visibility, the fade per frame and its cut-off; particles: the material from the
// remaining life and the placement in view space.
#include "tests/render/RenderTestSupport.h"

namespace kelvarn::rendertest {
namespace {

// Drives drawLightFlare and drawParticles on scenes small enough to compute each expected material
// and matrix by hand. FlareScene holds one light whose flareFade carries over from one frame() to
// the next, while the recorded calls are cleared at the start of each, so a test sees a single
// frame's calls but the accumulated fade. ParticleScene does the same job for one emitter, with a
// view matrix that moves the particles. Both scenes hold pointers to their own members and are
// therefore used in place, not copied.
struct FlareScene {
    FlareScene(D3DXVECTOR3 at, D3DCOLORVALUE colour) {
        light.light.Position = at;
        light.light.Diffuse = colour;
        light.flareFade = 1.0f;
        node.type = kNodeLight;
        node.light = &light;
        r.e->lightQuad = Fake<IDirect3DVertexBuffer8>(1);
        r.e->lightTexture.texture = Fake<IDirect3DTexture8>(2);
    }
    // Draws one frame's flare; true when a quad was drawn.
    bool frame() {
        r.device.calls.clear();
        r.e->drawLightFlare(&node);
        for (const DeviceCall& c : r.device.calls) {
            if (c.call == Call::DrawPrimitive) {
                return true;
            }
        }
        return false;
    }
    LightRecord light{};
    SceneNode node{};
    RecordedEngine r; // identity view: view space is world space
};

TEST(Flare, VisibleOnScreenAndAtLeast100UnitsAhead) {
    struct Case {
        const char* what;
        D3DXVECTOR3 at;
        bool visible;
    };
    // The eye sits at the origin looking along -z, so the distance ahead is -z. A point behind the
    // eye with x and y of 0 still projects to the middle of the screen, which is why those cases
    // need the distance check and not just the screen edges.
    const Case cases[] = {
        {"straight ahead", {0, 0, -500}, true},
        {"exactly 100 units ahead", {0, 0, -100}, true},
        {"99.9 units ahead, mid-screen", {0, 0, -99.9f}, false},
        {"behind the eye", {0, 0, 500}, false},
        {"behind the eye, in line with the middle", {0, 0, 0.5f}, false},
        {"off the left edge", {-600, 0, -500}, false},
        {"off the top edge", {0, 300, -500}, false},
        {"near the right edge, inside", {250, 0, -500}, true},
    };
    for (const Case& c : cases) {
        FlareScene s(c.at, D3DCOLORVALUE{1, 1, 1, 1});
        // Starting from 0.5 tells the two outcomes apart: a visible light jumps to 1.0, a hidden
        // one drops to 0.475.
        s.light.flareFade = 0.5f;
        EXPECT_TRUE(s.frame()) << c.what; // 0.5 or its fade are both above the cut-off
        EXPECT_EQ(s.light.flareFade, c.visible ? 1.0f : 0.5f * 0.95f) << c.what;
    }
}

// Fading once per drawn frame from 1.0 after the load: the 107th frame out of view still draws,
// the 108th does not, and a light back in view is drawn at full strength in that same frame.
TEST(Flare, FadesOutOverFramesAndComesBackAtOnce) {
    FlareScene s({0, 0, 500}, D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 1});
    int lastDrawn = 0;
    // The fade is applied before drawing, so frame n uses 0.95 to the power n: about 0.0041 at
    // frame 107 and 0.0039 at 108, with the cut-off between them. Running on to 120 would show a
    // flare that came back later.
    for (int frame = 1; frame <= 120; ++frame) {
        if (s.frame()) {
            lastDrawn = frame;
        }
    }
    EXPECT_EQ(lastDrawn, 107);

    s.light.light.Position = D3DXVECTOR3(0, 0, -1000);
    ASSERT_TRUE(s.frame());
    D3DMATERIAL8 full{};
    // The light's diffuse colour times the fade goes into the emissive part alone; its alpha of 1
    // is not carried over.
    full.Emissive = D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 0};
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, 0, 0, -1000);
    const std::vector<DeviceCall> expected = {MaterialCall(full),
                                              Stream(s.r.e->lightQuad, 32),
                                              Fvf(0x112),
                                              Transform(D3DTS_WORLD, place),
                                              Texture(0, s.r.e->lightTexture.texture),
                                              Texture(1, nullptr),
                                              Texture(2, nullptr),
                                              Draw(2)};
    ASSERT_EQ(s.r.device.calls.size(), expected.size()) << Describe(s.r.device.calls);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(SameCall(s.r.device.calls[i], expected[i])) << Describe(s.r.device.calls[i]);
    }

    // Out of view again: the first faded frame uses 0.95 of the light's colour.
    s.light.light.Position = D3DXVECTOR3(0, 0, 500);
    ASSERT_TRUE(s.frame());
    // Call 0 is the material, as in the sequence above. The visible frame had put the fade back to
    // 1.0, so green is 0.5 * 0.95 = 0.475.
    EXPECT_FLOAT_EQ(s.r.device.calls[0].material.Emissive.r, 0.95f);
    EXPECT_FLOAT_EQ(s.r.device.calls[0].material.Emissive.g, 0.475f);
}

// One emitter with a total life of 100 and one particle for each entry in lives, spaced 10 units
// apart along x.
struct ParticleScene {
    explicit ParticleScene(std::vector<uint32_t> lives) {
        emitter.particleLife = 100;
        // One slot more than there are live particles: capacity exceeds liveCount, and a draw loop
        // that ran to capacity would record extra calls.
        particles.resize(lives.size() + 1);
        for (size_t i = 0; i < lives.size(); ++i) {
            particles[i].life = lives[i];
            particles[i].position = D3DXVECTOR3(static_cast<float>(i) * 10, 5, -300);
        }
        emitter.particles = particles.data();
        emitter.capacity = static_cast<uint32_t>(particles.size());
        emitter.liveCount = static_cast<uint32_t>(lives.size());
        node.type = kNodeEmitter;
        node.emitter = &emitter;
        // The node's own transform is not applied to the particles.
        D3DXMatrixTranslation(&node.worldMatrix, 1000, 1000, 1000);
        r.e->particleQuad = Fake<IDirect3DVertexBuffer8>(3);
        r.e->particleTexture.texture = Fake<IDirect3DTexture8>(4);
        D3DXMatrixTranslation(&r.e->viewMatrix, 0, 0, -50);
    }
    std::vector<Particle> particles;
    Emitter emitter{};
    SceneNode node{};
    RecordedEngine r;
};

TEST(Particles, MaterialFollowsTheRemainingLife) {
    // Lives out of 100 give the shares below. The last particle has life 0 but still counts as
    // live, so it is drawn with a black material.
    ParticleScene s({100, 75, 50, 1, 0});
    s.r.e->drawParticles(&s.node);
    const std::vector<DeviceCall>& calls = s.r.device.calls;
    const std::vector<DeviceCall> setup = {Stream(s.r.e->particleQuad, 32), Fvf(0x112),
                                           Texture(0, s.r.e->particleTexture.texture),
                                           Texture(1, nullptr), Texture(2, nullptr)};
    // Five set-up calls once, then material, world matrix and draw for each of five particles: 20
    // in all.
    ASSERT_EQ(calls.size(), setup.size() + 3 * 5) << Describe(calls);
    for (size_t i = 0; i < setup.size(); ++i) {
        EXPECT_TRUE(SameCall(calls[i], setup[i])) << Describe(calls[i]);
    }
    const float shares[5] = {1.0f, 0.75f, 0.5f, 0.01f, 0.0f};
    for (size_t p = 0; p < 5; ++p) {
        const float f = shares[p];
        D3DMATERIAL8 m{};
        m.Diffuse = m.Ambient = m.Emissive = D3DCOLORVALUE{f, f, f, 0};
        D3DXMATRIX place;
        // The view matrix shifts z by -50, so a particle at z = -300 is placed at -350; the node's
        // offset of 1000 must not show up.
        D3DXMatrixTranslation(&place, static_cast<float>(p) * 10, 5, -350);
        const size_t at = setup.size() + 3 * p;
        EXPECT_TRUE(SameCall(calls[at], MaterialCall(m)))
            << "particle " << p << ": " << Describe(calls[at]);
        EXPECT_TRUE(SameCall(calls[at + 1], Transform(D3DTS_WORLD, place)))
            << Describe(calls[at + 1]);
        EXPECT_TRUE(SameCall(calls[at + 2], Draw(2)));
    }
}

TEST(Particles, NoLiveParticlesSetsUpAndDrawsNothing) {
    ParticleScene s({});
    s.emitter.particleLife = 0; // an emitter that never received parameters
    s.r.e->drawParticles(&s.node);
    // The five calls are the stream, the format and the three texture stages, which are set even
    // when no particle follows.
    EXPECT_EQ(s.r.device.calls.size(), 5u) << Describe(s.r.device.calls);
    for (const DeviceCall& c : s.r.device.calls) {
        EXPECT_NE(c.call, Call::DrawPrimitive);
    }
}

} // namespace
} // namespace kelvarn::rendertest
