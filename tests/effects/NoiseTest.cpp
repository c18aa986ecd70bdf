// Procedural noise textures.
#include "EffectsFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct Params {
    float persistence;
    uint32_t seed;
};
constexpr Params kDefaults[3] = {{0.6f, 1415}, {0.55f, 5415}, {0.5f, 7415}};

// A lattice value as the generator draws it: trunc(NextRandom() x k x amplitude), k = 1/32767
// as a single-precision constant.
int Lattice(float amplitude) {
    return static_cast<int>(NextRandom() * static_cast<double>(3.0518509e-05f) * amplitude);
}

Layer Generate(EffectsEngine& s, IDirect3DTexture8* t, int16_t cell, float amplitude,
               float persistence, int16_t octaves, uint32_t seed) {
    EXPECT_EQ(s->generateNoiseTexture(t, cell, amplitude, persistence, octaves, seed), D3D_OK);
    return EffectsEngine::Read(t);
}

Layer FillLayer(Engine& e, int16_t step, float amplitude) {
    Layer l(kLayerBytes, 0xCD);
    e.fillNoiseLayer(l.data(), 1024, step, amplitude);
    return l;
}

TEST(Noise, EqualSeedsGiveEqualBytesAndTheDefaultsDiffer) {
    EffectsEngine s;
    Layer defaults[3];
    for (int i = 0; i < 3; ++i) {
        defaults[i] = Generate(s, s->noiseTextures[i], 32, 128, kDefaults[i].persistence, 6,
                               kDefaults[i].seed);
        EXPECT_TRUE(FourEqualBytes(defaults[i]));
    }
    EXPECT_NE(defaults[0], defaults[1]);
    EXPECT_NE(defaults[1], defaults[2]);
    EXPECT_NE(defaults[0], defaults[2]);
    IDirect3DTexture8* again = s.NewTexture();
    EXPECT_EQ(Generate(s, again, 32, 128, 0.6f, 6, 1415), defaults[0]);
    again->Release();
}

TEST(Noise, AStepOneLayerIsWhiteNoiseDrawnRowByRow) {
    auto e = std::make_unique<Engine>();
    SeedRandom(99);
    const Layer l = FillLayer(*e, 1, 128);
    SeedRandom(99);
    int highest = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int expected = Lattice(128);
            ASSERT_EQ(At(l, x, y), expected) << x << ", " << y;
            highest = std::max(highest, expected);
        }
    }
    // The first octave's range with amplitude 128: 0 to 127, never 128.
    EXPECT_EQ(highest, 127);
    EXPECT_TRUE(FourEqualBytes(l));
}

TEST(Noise, CosineInterpolationRunsFromAToB) {
    EXPECT_DOUBLE_EQ(CosineInterpolate(10, 200, 0), 10.0);
    EXPECT_NEAR(CosineInterpolate(10, 200, 128), 105.0, 1e-5);
    EXPECT_NEAR(CosineInterpolate(10, 200, 256), 200.0, 1e-5);
    EXPECT_LT(CosineInterpolate(10, 200, 64), 105.0 - 40); // slow start
}

TEST(Noise, LayersTileAcrossTheEdges) {
    auto e = std::make_unique<Engine>();
    SeedRandom(3);
    const Layer l = FillLayer(*e, 32, 200);
    int worstSeam = 0, worstInside = 0;
    for (int k = 0; k < 256; ++k) {
        worstSeam = std::max({worstSeam, std::abs(At(l, 255, k) - At(l, 0, k)),
                              std::abs(At(l, k, 255) - At(l, k, 0))});
        worstInside = std::max(worstInside, std::abs(At(l, 127, k) - At(l, 128, k)));
    }
    // Neighbours across the wrap differ like neighbours inside the layer, by a step of the
    // cosine's flat end (at most 1 here), while the layer itself spans a wide range.
    EXPECT_LE(worstSeam, 1);
    EXPECT_LE(worstInside, 1);
    const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
    EXPECT_GT(*hi - *lo, 100);
    // Lattice corners keep their drawn values.
    SeedRandom(3);
    EXPECT_EQ(At(l, 0, 0), Lattice(200));
    EXPECT_EQ(At(l, 32, 0), Lattice(200));
}

TEST(Noise, OctavesAddWithSaturation) {
    EffectsEngine s;
    // Reference: the two octaves' layers drawn from the same sequence, added by hand.
    SeedRandom(21);
    const Layer first = FillLayer(*s.e, 4, 250);
    const Layer second = FillLayer(*s.e, 2, 250);
    const Layer sum = Generate(s, s->noiseTextures[0], 4, 250, 1.0f, 2, 21);
    int saturated = 0;
    for (size_t t = 0; t < kLayerBytes; ++t) {
        const int expected = std::min(255, first[t] + second[t]);
        ASSERT_EQ(sum[t], expected) << "byte " << t;
        saturated += first[t] + second[t] > 255;
    }
    EXPECT_GT(saturated, 1000);
    // One octave writes only the first layer.
    SeedRandom(21);
    EXPECT_EQ(Generate(s, s->noiseTextures[1], 4, 250, 1.0f, 1, 21), first);
}

TEST(Noise, OctavesBeyondTheCellSizeStopAtStepOne) {
    EffectsEngine s;
    const Layer six = Generate(s, s->noiseTextures[0], 32, 128, 0.5f, 6, 5);
    EXPECT_EQ(Generate(s, s->noiseTextures[1], 32, 128, 0.5f, 9, 5), six);
}

} // namespace
