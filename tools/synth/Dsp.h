// The synthesiser's instruments and effects.
//
// Instruments add one note into a stereo Bus at a sample index; a note never writes past the
// end of the bus. Levels are linear amplitudes; frequencies in Hz; lengths in samples at
// kSampleRate. Everything is deterministic: noise comes from a seeded generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvarn::synth {

constexpr int kSampleRate = 44100;

struct Bus {
    std::vector<float> l, r;
    explicit Bus(size_t n = 0) : l(n), r(n) {}
    size_t size() const { return l.size(); }
    void add(size_t i, float left, float right) {
        if (i < l.size()) {
            l[i] += left;
            r[i] += right;
        }
    }
};

float MidiToHz(float midi);

// A deterministic noise source in -1..1.
struct Noise {
    uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state)) / 2147483648.f;
    }
};

void Kick(Bus& bus, size_t start, float level);
void Snare(Bus& bus, size_t start, float level, Noise& noise);
void HiHat(Bus& bus, size_t start, float level, bool open, Noise& noise);
void Crash(Bus& bus, size_t start, float level, Noise& noise);
void BassNote(Bus& bus, size_t start, size_t length, float hz, float level);
// A chord tone of the pad: three detuned saws, slowly filtered; pan -1 (left) .. 1 (right).
void PadNote(Bus& bus, size_t start, size_t length, float hz, float level, float pan);
void LeadNote(Bus& bus, size_t start, size_t length, float hz, float level);
void Pluck(Bus& bus, size_t start, float hz, float level, float pan);

// Freeverb-style room: eight combs and four all-passes per side. Adds the wet signal of `in`
// into `out`.
void Reverb(const Bus& in, Bus& out, float roomSize, float damping, float wet);
// Ping-pong echo with a darkening feedback path; adds the echoes of `in` into `out`.
void PingPongDelay(const Bus& in, Bus& out, size_t delaySamples, float feedback, float wet);

// A look-ahead peak limiter over a whole mix: afterwards no sample exceeds `threshold`. The
// gain falls over `lookAhead` samples before a peak and recovers over about `releaseSeconds`.
void Limit(Bus& mix, float threshold, size_t lookAhead, float releaseSeconds);

} // namespace kelvarn::synth
