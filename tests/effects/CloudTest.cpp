// The animated cloud texture.
#include "EffectsFixtures.h"

namespace {

// Checks the cloud texture against a small model on the CPU: two of three noise textures are
// blended by a fraction, and the result goes through a cover curve that starts above 120. Sample
// entries of the curve are pinned first; the later tests predict texels from it. They fill the
// noise textures, run updateCloudTexture directly or through updateTick, then read the cloud
// texture back.
TEST(Cloud, TheCurveMatchesItsTellingRows) {
    const int rows[][2] = {{0, 0},    {1, 7},    {2, 15},    {5, 36},    {10, 66},
                           {20, 116}, {50, 199}, {100, 242}, {135, 250}, {254, 254}};
    for (const auto& [n, entry] : rows) {
        EXPECT_EQ(CloudCoverCurve()[n], entry) << "n = " << n;
    }
}

// Values up to 120 share entry 0; above that the index is v - 120, so 121 takes entry 1 (7) and
// 255 takes entry 135 (250). Entries past 135 are out of reach for a byte.
uint8_t Cover(int v) {
    return CloudCoverCurve()[v < 120 ? 0 : v - 120];
}

TEST(Cloud, BlendsTwoSourcesThroughTheCurve) {
    EffectsEngine s;
    // Source i holds x + y (mod 256) plus i; texel values cover 0 to 255.
    Layer sources[3];
    for (int i = 0; i < 3; ++i) {
        sources[i] = MakeLayer([i](int x, int y) { return (x + y + 37 * i) & 255; });
        EffectsEngine::Fill(s->noiseTextures[i], sources[i]);
    }
    struct Case {
        float x;
        uint16_t i;
    };
    const Case cases[] = {{0.0f, 0}, {0.0f, 1}, {0.0f, 2}, {0.25f, 0}, {0.5f, 1}, {0.998f, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(s->updateCloudTexture(s->cloudTexture, s->noiseTextures, c.x, c.i), D3D_OK);
        const Layer d = EffectsEngine::Read(s->cloudTexture);
        EXPECT_TRUE(FourEqualBytes(d));
        const Layer& a = sources[c.i];
        // The partner is the next source in a ring, so source 2 blends with source 0.
        const Layer& b = sources[(c.i + 1) % 3];
        // One byte per texel is enough, because the other three were just found equal to it.
        for (size_t t = 0; t < kLayerBytes; t += 4) {
            // Truncation toward zero keeps v between a and b whichever is larger.
            const int v = a[t] + static_cast<int>(c.x * static_cast<float>(b[t] - a[t]));
            ASSERT_EQ(d[t], Cover(v)) << "x " << c.x << " i " << c.i << " texel " << t / 4;
            if (c.x == 0.0f) {
                ASSERT_EQ(d[t], Cover(a[t]));
            }
        }
    }
}

TEST(Cloud, ThresholdSaturationAndEqualSources) {
    EffectsEngine s;
    // With equal sources the blend returns the source for whatever x, so column v holds value v
    // and the curve alone decides the result.
    const Layer ramp = MakeLayer([](int x, int) { return x; });
    for (IDirect3DTexture8* t : s->noiseTextures) {
        EffectsEngine::Fill(t, ramp);
    }
    for (float x : {0.0f, 0.37f, 0.998f}) {
        s->updateCloudTexture(s->cloudTexture, s->noiseTextures, x, 1);
        const Layer d = EffectsEngine::Read(s->cloudTexture);
        for (int v = 0; v <= 120; ++v) {
            EXPECT_EQ(At(d, v, 9), 0) << v; // 120 and below: clear sky
        }
        EXPECT_EQ(At(d, 121, 9), 7);
        EXPECT_EQ(At(d, 255, 9), 250); // the brightest blend
        EXPECT_EQ(d, EffectsEngine::Read(s->cloudTexture));
    }
}

TEST(Cloud, TheTickChoosesThePairAndTheBlend) {
    EffectsEngine s;
    Layer sources[3];
    for (int i = 0; i < 3; ++i) {
        // The highest value is 120 + 100 + 31 = 251, so nothing wraps, and no value falls below
        // the curve's threshold, where differences would vanish.
        sources[i] = MakeLayer([i](int x, int) { return 120 + 50 * i + (x & 31); });
        EffectsEngine::Fill(s->noiseTextures[i], sources[i]);
    }
    struct Case {
        uint32_t tick;
        int i;
        float x;
    };
    const Case cases[] = {{0, 0, 0.0f},     {250, 0, 0.5f},  {500, 1, 0.0f},
                          {999, 1, 0.998f}, {1000, 2, 0.0f}, {1500, 0, 0.0f}};
    for (const Case& c : cases) {
        s->tickCount = c.tick;
        s->updateTick();
        const Layer d = EffectsEngine::Read(s->cloudTexture);
        const Layer& a = sources[c.i];
        const Layer& b = sources[(c.i + 1) % 3];
        // A pair lasts 500 ticks and the fraction is the position within it: tick 999 gives 499 *
        // 0.002 = 0.998. The first source is tick / 500 modulo 3, so 1500 returns to source 0.
        const float x = static_cast<float>(c.tick % 500) * 0.002f;
        EXPECT_FLOAT_EQ(x, c.x);
        for (int t = 0; t < 256; ++t) {
            const int v =
                At(a, t, 0) + static_cast<int>(x * static_cast<float>(At(b, t, 0) - At(a, t, 0)));
            ASSERT_EQ(At(d, t, 0), Cover(v)) << "tick " << c.tick;
        }
    }
}

} // namespace
