/*
 * Each instrument renders one note in a single loop: it advances its oscillators or noise, shapes
 * the result with a filter and an envelope, and adds it to the bus, so notes mix in any order.
 * Tonal voices draw on the small stateful structs, created fresh for each note, whose next() must
 * run once per sample. Reverb and PingPongDelay read one bus and add only their wet signal to
 * another. Limit rewrites the mix in place and looks ahead, so it belongs after everything else
 * has been added.
 */
#include "tools/synth/Dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace kelvarn::synth {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDt = 1.f / kSampleRate;

// Band-limited step correction for the saw and square oscillators.
float PolyBlep(float t, float dt) {
    // Here t is the phase in 0..1 and dt the phase step per sample. Only the samples next to the
    // wrap are corrected: the value runs from -1 at t = 0 up to 0 at t = dt, and from 0 up to 1
    // just before the wrap. dt must stay below 0.5 or the two zones overlap.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.f;
    }
    if (t > 1.f - dt) {
        t = (t - 1.f) / dt;
        return t * t + t + t + 1.f;
    }
    return 0.f;
}

// The uncorrected ramp jumps from 1 to -1 at the wrap; subtracting PolyBlep brings both sides to 0
// there. One subtraction keeps phase in 0..1 only while hz is below kSampleRate.
struct Saw {
    float phase = 0;
    float next(float hz) {
        float dt = hz * kDt;
        float v = 2.f * phase - 1.f - PolyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.f)
            phase -= 1.f;
        return v;
    }
};

struct Square {
    float phase = 0;
    float next(float hz) {
        float dt = hz * kDt;
        float v = phase < 0.5f ? 1.f : -1.f;
        v += PolyBlep(phase, dt);
        // The falling edge sits at phase 0.5, so shifting by half a cycle puts it at t2 = 0, where
        // PolyBlep can smooth it with the opposite sign.
        float t2 = phase + 0.5f;
        if (t2 >= 1.f)
            t2 -= 1.f;
        v -= PolyBlep(t2, dt);
        phase += dt;
        if (phase >= 1.f)
            phase -= 1.f;
        return v;
    }
};

// Trapezoidal state-variable filter, low-pass output; stable at any cutoff below Nyquist.
struct LowPass {
    float ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0;
    // Changes the coefficients but not the state in ic1 and ic2, so the cutoff can move during a
    // note without a restart. Call it before next(): with zero coefficients the output is silence.
    // The clamp, at most 19845 Hz, keeps the argument of tan below pi / 2. q must be above 0; a
    // higher q resonates more.
    void set(float hz, float q) {
        hz = std::clamp(hz, 20.f, kSampleRate * 0.45f);
        float g = std::tan(kPi * hz * kDt);
        float k = 1.f / q;
        a1 = 1.f / (1.f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    float next(float v0) {
        float v3 = v0 - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.f * v1 - ic1;
        ic2 = 2.f * v2 - ic2;
        return v2;
    }
};

// Linear attack, exponential decay to the sustain level, exponential release after `gate`
// samples. Returns 0 once the release has died away.
struct Adsr {
    float attack, decay, sustain, release; // seconds, seconds, level, seconds
    // i and gate count samples from the note's start. Release starts from held(g), the level
    // actually reached, so a note let go during its attack does not jump. An attack of 0 skips the
    // ramp, but decay and release are divisors and must be above 0.
    float at(size_t i, size_t gate) const {
        float t = float(i) * kDt;
        float g = float(gate) * kDt;
        auto held = [&](float time) {
            if (time < attack)
                return time / attack;
            return sustain + (1.f - sustain) * std::exp(-(time - attack) / decay);
        };
        if (t < g)
            return held(t);
        return held(g) * std::exp(-(t - g) / release);
    }
    // Six release time constants after the gate the level is e^-6, about 0.25% of its value at the
    // gate. A release of 0.06 s adds about 0.36 s to the note.
    size_t length(size_t gate) const { return gate + size_t(release * 6.f * kSampleRate); }
};

// Equal-power panning: l * l + r * r stays v * v. Pan -1 gives angle 0 (left only), 0 gives pi / 4
// (about 0.707 v each), 1 gives pi / 2 (right only).
void Pan(float v, float pan, float& l, float& r) {
    float a = (pan + 1.f) * 0.25f * kPi;
    l = v * std::cos(a);
    r = v * std::sin(a);
}

} // namespace

float MidiToHz(float midi) {
    return 440.f * std::pow(2.f, (midi - 69.f) / 12.f);
}

void Kick(Bus& bus, size_t start, float level) {
    size_t n = size_t(0.45f * kSampleRate);
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        float hz = 45.f + 110.f * std::exp(-t * 28.f);
        // The pitch falls from 155 Hz towards 45 Hz, so phase is summed step by step; multiplying
        // the current hz by t would bend the sweep.
        phase += hz * kDt;
        float body = std::sin(2 * kPi * phase) * std::exp(-t * 7.f);
        float click = std::exp(-t * 400.f) * 0.5f;
        float v = std::tanh((body + click) * 1.5f) * level;
        bus.add(start + i, v, v);
    }
}

void Snare(Bus& bus, size_t start, float level, Noise& noise) {
    size_t n = size_t(0.3f * kSampleRate);
    LowPass lp;
    lp.set(7000.f, 0.7f);
    float prev = 0, phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        // Noise is drawn even for samples that bus.add drops, so a hit advances the shared
        // generator equally wherever it lands. Reordering hits that share a generator changes
        // their sound.
        float white = noise.next();
        float hp = white - prev; // first difference: a gentle high-pass
        prev = white;
        float rattle = lp.next(hp) * std::exp(-t * 16.f);
        phase += (185.f + 40.f * std::exp(-t * 60.f)) * kDt;
        float tone = std::sin(2 * kPi * phase) * std::exp(-t * 30.f);
        float v = (rattle * 0.9f + tone * 0.6f) * level;
        bus.add(start + i, v, v);
    }
}

void HiHat(Bus& bus, size_t start, float level, bool open, Noise& noise) {
    float decay = open ? 5.f : 45.f;
    size_t n = size_t((open ? 0.5f : 0.12f) * kSampleRate);
    float p1 = 0, p2 = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        float w = noise.next();
        float hp = w - 2 * p1 + p2; // second difference: bright
        p2 = p1;
        p1 = w;
        float v = hp * 0.35f * std::exp(-t * decay) * level;
        bus.add(start + i, v * 0.9f, v * 1.1f);
    }
}

void Crash(Bus& bus, size_t start, float level, Noise& noise) {
    size_t n = size_t(2.5f * kSampleRate);
    float pl = 0, pr = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        float env = std::exp(-t * 1.8f) * std::min(1.f, t * 400.f) * level * 0.3f;
        // Separate draws for left and right make the channels independent, which gives width; each
        // sample uses up two values.
        float wl = noise.next(), wr = noise.next();
        bus.add(start + i, (wl - pl) * env, (wr - pr) * env);
        pl = wl;
        pr = wr;
    }
}

void BassNote(Bus& bus, size_t start, size_t length, float hz, float level) {
    Adsr env{0.004f, 0.25f, 0.6f, 0.06f};
    Saw saw;
    Square sub;
    LowPass lp;
    size_t n = env.length(length);
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        // tan and exp are costly, so the cutoff is refreshed every 16 samples. i = 0 qualifies, so
        // the filter is set before its first use.
        if (i % 16 == 0)
            lp.set(220.f + 1400.f * std::exp(-t * 9.f), 1.1f);
        float osc = saw.next(hz) * 0.6f + sub.next(hz * 0.5f) * 0.4f;
        float v = lp.next(osc) * env.at(i, length) * level;
        bus.add(start + i, v, v);
    }
}

void PadNote(Bus& bus, size_t start, size_t length, float hz, float level, float pan) {
    Adsr env{0.9f, 1.5f, 0.8f, 1.6f};
    Saw s[3];
    // Staggered start phases keep the three saws from wrapping together at the note's start.
    s[1].phase = 0.33f;
    s[2].phase = 0.71f;
    const float detune[3] = {1.f, 1.0045f, 0.9956f};
    LowPass lpL, lpR;
    size_t n = env.length(length);
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        if (i % 32 == 0) {
            float cutoff = 900.f + 500.f * std::sin(t * 0.7f + hz * 0.01f);
            lpL.set(cutoff, 0.8f);
            lpR.set(cutoff * 1.07f, 0.8f);
        }
        // Saw a feeds both channels, b only the left and c only the right, so the detuning spreads
        // the pad across the stereo field.
        float a = s[0].next(hz * detune[0]);
        float b = s[1].next(hz * detune[1]);
        float c = s[2].next(hz * detune[2]);
        float e = env.at(i, length) * level;
        float l, r;
        Pan(1.f, pan, l, r);
        bus.add(start + i, lpL.next(a + b * 0.8f) * e * l, lpR.next(a + c * 0.8f) * e * r);
    }
}

void LeadNote(Bus& bus, size_t start, size_t length, float hz, float level) {
    Adsr env{0.012f, 0.4f, 0.7f, 0.25f};
    Saw a, b;
    Square sq;
    LowPass lp;
    float vib = 0;
    size_t n = env.length(length);
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        // Vibrato is absent for 0.18 s, then grows over a third of a second to 0.6% of the pitch.
        float depth = std::min(1.f, std::max(0.f, (t - 0.18f) * 3.f)) * 0.006f;
        vib += 5.2f * kDt;
        float f = hz * (1.f + depth * std::sin(2 * kPi * vib));
        if (i % 16 == 0)
            lp.set(1200.f + 3000.f * std::exp(-t * 5.f), 1.3f);
        float osc = a.next(f) * 0.5f + b.next(f * 1.004f) * 0.4f + sq.next(f * 0.5f) * 0.25f;
        float v = lp.next(osc) * env.at(i, length) * level;
        bus.add(start + i, v * 0.95f, v);
    }
}

void Pluck(Bus& bus, size_t start, float hz, float level, float pan) {
    size_t n = size_t(0.9f * kSampleRate);
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) * kDt;
        phase += hz * kDt;
        // Distance to the nearest whole cycle, scaled to -1..1: phase 0 gives -1, 0.25 gives 0,
        // 0.5 gives 1. The 2 ms fade-in below hides the start at -1.
        float tri = 4.f * std::abs(phase - std::floor(phase + 0.5f)) - 1.f;
        float v = (std::sin(2 * kPi * phase) * 0.7f + tri * 0.3f * std::exp(-t * 12.f)) *
                  std::exp(-t * 5.f) * std::min(1.f, t * 500.f) * level;
        float l, r;
        Pan(v, pan, l, r);
        bus.add(start + i, l, r);
    }
}

namespace {

struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0;
    // The oldest sample is read before its slot is overwritten, so the delay is buf.size()
    // samples, which must not be 0. store low-passes the loop, so a higher damp makes repeats
    // duller.
    float process(float in, float feedback, float damp) {
        float out = buf[pos];
        store = out * (1 - damp) + store * damp;
        buf[pos] = in + store * feedback;
        pos = (pos + 1) % buf.size();
        return out;
    }
};

struct AllPass {
    std::vector<float> buf;
    size_t pos = 0;
    float process(float in) {
        float b = buf[pos];
        buf[pos] = in + b * 0.5f;
        pos = (pos + 1) % buf.size();
        return b - in;
    }
};

} // namespace

// Both sides hear the same mono sum; the right side's delay lines are 23 samples longer, so the
// tails differ. in and out must be different buses, because the left pass changes out.l before the
// right pass reads in.l. roomSize 0..1 gives feedback 0.7..0.98; at 1 or more the combs would not
// die away.
void Reverb(const Bus& in, Bus& out, float roomSize, float damping, float wet) {
    static const size_t kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const size_t kAllPasses[4] = {556, 441, 341, 225};
    const size_t spread = 23;
    for (int side = 0; side < 2; ++side) {
        std::vector<Comb> combs;
        std::vector<AllPass> passes;
        for (size_t c : kCombs)
            combs.push_back({std::vector<float>(c + side * spread), 0, 0});
        for (size_t a : kAllPasses)
            passes.push_back({std::vector<float>(a + side * spread), 0});
        const std::vector<float>& src = side == 0 ? in.l : in.r;
        std::vector<float>& dst = side == 0 ? out.l : out.r;
        float feedback = 0.7f + 0.28f * roomSize;
        size_t n = std::min(src.size(), dst.size());
        for (size_t i = 0; i < n; ++i) {
            float x = (in.l[i] + in.r[i]) * 0.015f;
            float acc = 0;
            for (Comb& c : combs)
                acc += c.process(x, feedback, damping);
            for (AllPass& a : passes)
                acc = a.process(acc);
            dst[i] += acc * wet;
        }
    }
}

void PingPongDelay(const Bus& in, Bus& out, size_t delaySamples, float feedback, float wet) {
    std::vector<float> bl(delaySamples), br(delaySamples);
    size_t pos = 0;
    float dampL = 0, dampR = 0;
    size_t n = std::min(in.size(), out.size());
    for (size_t i = 0; i < n; ++i) {
        // Reading before writing gives a delay of exactly delaySamples, which must be at least 1.
        // An impulse sounds left after one delay, right after two, left after three.
        float dl = bl[pos], dr = br[pos];
        dampL += (dl - dampL) * 0.35f;
        dampR += (dr - dampR) * 0.35f;
        // Mono input enters on the left; each echo crosses to the other side.
        bl[pos] = (in.l[i] + in.r[i]) * 0.5f + dampR * feedback;
        br[pos] = dampL * feedback;
        pos = (pos + 1) % delaySamples;
        out.l[i] += dl * wet;
        out.r[i] += dr * wet;
    }
}

void Limit(Bus& mix, float threshold, size_t lookAhead, float releaseSeconds) {
    size_t n = mix.size(), L = std::max<size_t>(lookAhead, 1);
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        float peak = std::max(std::abs(mix.l[i]), std::abs(mix.r[i]));
        // With threshold 0.9, a peak of 1.8 needs gain 0.5.
        need[i] = peak > threshold ? threshold / peak : 1.f;
    }
    // m[i]: the least gain needed anywhere within L samples of i (a sliding minimum).
    std::vector<float> m(n);
    std::deque<size_t> window;
    for (size_t i = 0, j = 0; i < n; ++i) {
        // The deque holds indices whose needs rise from front to back, so the front is the minimum
        // over i - L to i + L. Each index enters once, keeping the pass linear. The last index
        // pushed is at least i, so the deque is never empty below.
        for (; j < n && j <= i + L; ++j) {
            while (!window.empty() && need[window.back()] >= need[j])
                window.pop_back();
            window.push_back(j);
        }
        while (window.front() + L < i)
            window.pop_front();
        m[i] = need[window.front()];
    }
    // Averaging m over L samples centred on i stays at or below need[i], since every m in that
    // span already looked at i; the average turns the steps into ramps.
    std::vector<double> prefix(n + 1, 0.0);
    // Running sums give each average from one subtraction; double keeps precision over a long mix.
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + m[i];
    float release = 1.f - std::exp(-1.f / (releaseSeconds * kSampleRate));
    float g = 1.f;
    for (size_t i = 0; i < n; ++i) {
        size_t a = i >= L / 2 ? i - L / 2 : 0, b = std::min(n, i + L / 2 + 1);
        float avg = float((prefix[b] - prefix[a]) / double(b - a));
        // The gain follows avg down at once but closes only a small fraction of its gap to 1 per
        // sample on the way up. The min keeps it from passing avg.
        g = std::min(avg, g + (1.f - g) * release);
        mix.l[i] *= g;
        mix.r[i] *= g;
    }
}

} // namespace kelvarn::synth
