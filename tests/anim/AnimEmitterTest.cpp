// Particle emitters: birth, life, removal order, the full array, the emission window.
#include "AnimFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An Emitter node set up as the scene's first emitter is.
struct EmitterNode {
    std::unique_ptr<Engine> e = NewEngine();
    SceneNode node{};
    Emitter emitter{};
    std::vector<Particle> particles;

    explicit EmitterNode(uint32_t capacity = 100) {
        node.type = kNodeEmitter;
        node.emitter = &emitter;
        emitter = Emitter{};
        emitter.endTick = 2600;
        emitter.emitPerTick = 1;
        emitter.particleLife = 100;
        emitter.capacity = capacity;
        emitter.velocitySpread = {2, 1, 2};
        particles.resize(capacity);
        emitter.particles = particles.data();
    }
    void update(uint32_t tick) {
        e->tickCount = tick;
        e->updateEmitter(&node);
    }
};

// The value NextRandom gives after skipping `draws` values from seed.
int RandomAfter(uint32_t seed, int draws) {
    SeedRandom(seed);
    for (int i = 0; i < draws; ++i) {
        NextRandom();
    }
    return NextRandom();
}

TEST(Emitter, TheSceneSettingsSetUpOnlyTheFirstEmitter) {
    auto e = NewEngine();
    e->createSceneRoots();
    for (int i = 0; i < 2; ++i) {
        e->setUpEmitter(e->appendChildNode(e->sceneRoot, kNodeEmitter));
    }
    const Emitter& first = *e->sceneRoot->children[0].emitter;
    const Emitter& second = *e->sceneRoot->children[1].emitter;
    EXPECT_EQ(first.capacity, 100u);
    EXPECT_EQ(first.endTick, 2600u);
    EXPECT_EQ(first.particleLife, 100u);
    EXPECT_EQ(first.emitPerTick, 1);
    EXPECT_EQ(first.velocitySpread, D3DXVECTOR3(2, 1, 2));
    EXPECT_NE(first.particles, nullptr);
    EXPECT_EQ(second.capacity, 0u);
    EXPECT_EQ(second.particles, nullptr);
    EXPECT_EQ(e->emitterCount, 2u);
    // The second never emits and never draws a random number.
    const int expected = RandomAfter(77, 0);
    SeedRandom(77);
    for (uint32_t t = 0; t < 5; ++t) {
        e->tickCount = t;
        e->updateEmitter(&e->sceneRoot->children[1]);
    }
    EXPECT_EQ(second.liveCount, 0u);
    EXPECT_EQ(NextRandom(), expected);
    e->destroyScene();
    std::free(e->sceneRoot);
    std::free(e->bspRoot);
}

TEST(Emitter, ABirthDrawsNineNumbersAndMovesAtOnce) {
    EmitterNode n;
    SeedRandom(5);
    n.update(0);
    ASSERT_EQ(n.emitter.liveCount, 1u);
    const Particle& p = n.particles[0];
    EXPECT_EQ(p.life, 99u);
    // Zero position spread and acceleration: born at the origin, moved once by its velocity.
    EXPECT_EQ(p.position, p.velocity);
    EXPECT_EQ(p.acceleration, D3DXVECTOR3(0, 0, 0));
    EXPECT_LE(std::fabs(p.velocity.x), 2.0f);
    EXPECT_LE(std::fabs(p.velocity.y), 1.0f);
    EXPECT_LE(std::fabs(p.velocity.z), 2.0f);
    // Velocity x is the 4th draw; the birth used nine, the next birth the nine after them.
    const int velocityX = RandomAfter(5, 3);
    EXPECT_FLOAT_EQ(p.velocity.x, static_cast<float>((2.0 * velocityX / 32767 - 1) * 2));
    const int afterOneBirth = RandomAfter(5, 9);
    SeedRandom(5);
    n.update(1);
    EXPECT_EQ(n.emitter.liveCount, 2u);
    EXPECT_EQ(NextRandom(), afterOneBirth);
}

TEST(Emitter, LifeCountsMovesAndZeroLifeNeverMoves) {
    EmitterNode n(3);
    n.emitter.particleLife = 2;
    n.emitter.endTick = 0;
    n.emitter.accelerationBase = {0, 0, 1};
    n.emitter.velocitySpread = {0, 0, 0};
    n.update(0);
    EXPECT_EQ(n.particles[0].position.z, 1.0f); // v = 1, p = 1
    n.update(1);
    EXPECT_EQ(n.particles[0].position.z, 3.0f); // v = 2, p = 3
    EXPECT_EQ(n.emitter.liveCount, 1u);
    n.update(2);
    EXPECT_EQ(n.emitter.liveCount, 0u); // moved in 2 updates, removed in the third

    EmitterNode z(3);
    z.emitter.particleLife = 0;
    z.update(0);
    EXPECT_EQ(z.emitter.liveCount, 0u);
}

TEST(Emitter, RemovalKeepsBirthOrder) {
    EmitterNode n(4);
    n.emitter.velocitySpread = {0, 0, 0};
    const uint32_t lives[] = {5, 1, 5};
    for (uint32_t t = 0; t < 3; ++t) {
        n.emitter.particleLife = lives[t];
        n.emitter.positionBase = {static_cast<float>(t), 0, 0}; // tags the particle
        n.update(t);
    }
    // The second particle died at the start of update 2's motion step.
    ASSERT_EQ(n.emitter.liveCount, 2u);
    EXPECT_EQ(n.particles[0].position.x, 0.0f);
    EXPECT_EQ(n.particles[1].position.x, 2.0f);
}

TEST(Emitter, TheFullArraySkipsOneBirthInEvery101Updates) {
    EmitterNode n;
    SeedRandom(1);
    for (uint32_t t = 0; t <= 1000; ++t) {
        const uint32_t before = n.emitter.liveCount;
        n.update(t);
        const bool skipped = before == 100;
        EXPECT_EQ(skipped, t >= 100 && (t - 100) % 101 == 0) << "update " << t;
        if (t == 99) {
            EXPECT_EQ(n.emitter.liveCount, 100u);
        } else if (t >= 100) {
            EXPECT_TRUE(n.emitter.liveCount == 99 || n.emitter.liveCount == 100) << t;
        }
    }
}

TEST(Emitter, TheWindowIsInclusiveAtBothEnds) {
    struct Case {
        uint32_t tick;
        bool emits;
    };
    const Case cases[] = {{4, false}, {5, true}, {6, true}, {7, true}, {8, false}};
    for (const Case& c : cases) {
        EmitterNode n;
        n.emitter.startTick = 5;
        n.emitter.endTick = 7;
        n.update(c.tick);
        EXPECT_EQ(n.emitter.liveCount, c.emits ? 1u : 0u) << "tick " << c.tick;
    }
    EmitterNode none;
    none.emitter.emitPerTick = -3;
    const int expected = RandomAfter(9, 0);
    SeedRandom(9);
    none.update(0);
    EXPECT_EQ(none.emitter.liveCount, 0u);
    EXPECT_EQ(NextRandom(), expected);
}

} // namespace
