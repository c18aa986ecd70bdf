/*
 * Checks the renderer, the limiter and the MP3 writer on short scores and signals built in the
 * tests. Scores go through the real parser, so a change to the text format can break these tests
 * too. Expected lengths and fade points follow from tempo, preroll, bars and tail; loudness is
 * checked by bounds rather than against stored audio.
 */
#include "tools/synth/Render.h"
#include "tools/synth/Encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace kelvarn::synth;

namespace {

// Returns a value, so it cannot use ASSERT: after a parse error the test is marked failed but
// carries on.
Score Parse(const char* text) {
    Score s;
    std::string error;
    EXPECT_TRUE(ParseScore(text, s, error)) << error;
    return s;
}

const char* kBusy = "tempo 120\npreroll 0.5\ntail 1\n"
                    "chords p Am F\n"
                    "drums d kick=x...x...x...x... snare=....X.......X... hat=xoxoxoxoxoxoxoxo\n"
                    "bass b 1 - 1 - 8 - 1 - 5 - 1 - 8 - 3 -\n"
                    "arp a 1 3 5 8 1 3 5 8 1 3 5 8 1 3 5 8\n"
                    "lead l A5 - - - C6 - - - E6 - - - G5 - - -\n"
                    "section s bars=2 chords=p drums=d bass=b arp=a lead=l pad=2\n";

TEST(Render, LengthFollowsTheScoreAndPeakIsTheTarget) {
    Score s = Parse(kBusy);
    MixReport report;
    Bus mix = RenderScore(s, 0.89f, report);
    // 0.5 s preroll + 2 bars of 2 s + 1 s tail.
    EXPECT_EQ(mix.size(), size_t(5.5 * kSampleRate));
    EXPECT_NEAR(report.seconds, 5.5, 1e-6);
    float peak = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        ASSERT_TRUE(std::isfinite(mix.l[i]) && std::isfinite(mix.r[i])) << i;
        peak = std::max({peak, std::abs(mix.l[i]), std::abs(mix.r[i])});
    }
    EXPECT_NEAR(peak, 0.89f, 1e-4f);
    EXPECT_GT(report.rmsDb, -30.f);
}

// No pad plays here, so nothing sounds before the kick at 1 s, and two bars of 2 s end at 5 s.
// Comparing with exactly 0 works because RenderScore applies the section gain after its filter.
TEST(Render, SilentBeforeTheFirstHitAndFadesToSilence) {
    Score s = Parse("tempo 120\npreroll 1\ntail 0.5\nchords p Am\n"
                    "drums d kick=x...............\n"
                    "section s bars=2 chords=p drums=d fadeout=1\n");
    MixReport report;
    Bus mix = RenderScore(s, 0.5f, report);
    for (size_t i = 0; i < size_t(0.99 * kSampleRate); ++i)
        ASSERT_EQ(mix.l[i], 0.f) << i;
    // The fade reaches zero at the end of the last bar: the tail is silent.
    for (size_t i = size_t(5.0 * kSampleRate); i < mix.size(); ++i)
        ASSERT_EQ(mix.l[i], 0.f) << i;
}

TEST(Limit, HoldsPeaksUnderTheThresholdAndLeavesQuietPartsAlone) {
    Bus b{size_t(kSampleRate)};
    for (size_t i = 0; i < b.size(); ++i)
        b.l[i] = b.r[i] = 0.2f * std::sin(float(i) * 0.05f);
    // Alternating signs at 0.95 need a gain of about 0.53 to stay under 0.5.
    for (size_t i = 20000; i < 20100; ++i) // a loud hit
        b.l[i] = b.r[i] = (i % 2 ? 1.f : -1.f) * 0.95f;
    Bus before = b;
    // 88 samples is what RenderScore passes too: 0.002 * 44100, truncated.
    Limit(b, 0.5f, 88, 0.05f);
    for (size_t i = 0; i < b.size(); ++i) {
        ASSERT_LE(std::abs(b.l[i]), 0.5f + 1e-6f) << i;
        ASSERT_LE(std::abs(b.r[i]), 0.5f + 1e-6f) << i;
    }
    // Far from the hit the signal passes untouched; the gain ramps rather than jumps.
    for (size_t i = 0; i < 19000; ++i)
        ASSERT_EQ(b.l[i], before.l[i]) << i;
    // Almost 20000 samples after the hit the gain may still be a hair under 1, hence a tolerance
    // instead of equality.
    for (size_t i = 40000; i < b.size(); ++i)
        ASSERT_NEAR(b.l[i], before.l[i], 1e-4f) << i;
}

TEST(Encode, Mp3FramesAtTheAskedBitRate) {
    Score s = Parse(kBusy);
    MixReport report;
    Bus mix = RenderScore(s, 0.89f, report);
    std::string path = (std::filesystem::temp_directory_path() / "kv_synth_test.mp3").string();
    std::string error;
    ASSERT_TRUE(WriteMp3(mix, 192, path, error)) << error;
    auto bytes = std::filesystem::file_size(path);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char h[4] = {};
    ASSERT_EQ(std::fread(h, 1, 4, f), 4u);
    std::fclose(f);
    std::filesystem::remove(path);
    // MPEG-1 layer III frame sync, bit-rate index 11 (192 kbit/s), 44.1 kHz.
    EXPECT_EQ(h[0], 0xFF);
    // The mask drops the lowest bit, which only says whether a checksum follows, so 0xFA and 0xFB
    // both pass.
    EXPECT_EQ(h[1] & 0xFE, 0xFA);
    EXPECT_EQ(h[2] >> 4, 11);
    EXPECT_EQ((h[2] >> 2) & 3, 0);
    // 5.5 s at 192 kbit/s is 132000 bytes; the 5 % leaves room for whole frames and the encoder's
    // padding.
    EXPECT_NEAR(double(bytes), 5.5 * 192000 / 8, 5.5 * 192000 / 8 * 0.05);
}

} // namespace
