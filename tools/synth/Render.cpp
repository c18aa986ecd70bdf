/*
 * Turns a parsed score into one normalised stereo mix. Each part is synthesised into its own
 * full-length bus, section by section, while two per-sample envelopes fill up beside them: `duck`
 * from the kicks and `gain` from the section fades. After the last section the buses are ducked,
 * summed and sent to echo and reverb, and the sum is filtered, faded, limited and scaled. Pattern
 * names are looked up with `at`, which throws on an unknown one, so a score must have passed
 * ParseScore's checks.
 */
#include "tools/synth/Render.h"

#include <algorithm>
#include <cmath>

namespace kelvarn::synth {

namespace {

// Semitones above the chord root of a chord-tone degree.
int DegreeInterval(const Chord& c, int degree) {
    // Intervals are read by position, so a sus4 chord answers 5 for its third. A seventh needs a
    // fourth interval below 12: Am7 gives its own 10, while a plain triad and an add9, whose
    // fourth interval is 14, fall back to 10.
    switch (degree) {
    case 3:
        return c.intervals.size() > 1 ? c.intervals[1] : 4;
    case 5:
        return c.intervals.size() > 2 ? c.intervals[2] : 7;
    case 7:
        return c.intervals.size() > 3 && c.intervals[3] < 12 ? c.intervals[3] : 10;
    case 8:
        return 12;
    default:
        return 0;
    }
}

// Small, repeatable variation of a hit's level so the drums do not sound like a machine gun.
float Humanise(size_t step, uint32_t salt) {
    // The salt keeps kick, snare and hat on one step from varying together. Step 0 with salt 1
    // gives 40503, folded to 40499, so 0.93 + 0.07 * 0.499 = 0.965. The factor stays below 1: a
    // hit is softened, not raised.
    uint32_t h = uint32_t(step) * 2654435761u ^ salt * 40503u;
    h ^= h >> 13;
    return 0.93f + 0.07f * float(h % 1000) / 1000.f;
}

struct Timeline {
    double stepSeconds;
    double preroll;
    // Each position is worked out from the start and truncated once, so rounding does not pile up.
    // At 120 bpm a step is 5512.5 samples: without preroll, step 1 lands on 5512 and step 2 on
    // 11025, not 11024.
    size_t sample(size_t globalStep) const {
        return size_t((preroll + double(globalStep) * stepSeconds) * kSampleRate);
    }
};

// Calls play(startStep, lengthInSteps, step) for every note of `steps` laid over `bars` bars
// from `firstStep`; a held note runs on through '-' steps.
template <typename F>
void ForEachNote(const std::vector<Step>& steps, int bars, size_t firstStep, F play) {
    size_t total = size_t(bars) * kStepsPerBar;
    for (size_t i = 0; i < total; ++i) {
        const Step& s = steps[i % steps.size()];
        if (s.kind != Step::Note)
            continue;
        size_t len = 1;
        // A hold may run past the pattern's end into its repeat, but not past the section. `A5 - -
        // -` gives length 4; a hold after a rest belongs to no note and stays silent.
        while (i + len < total && steps[(i + len) % steps.size()].kind == Step::Hold)
            ++len;
        play(firstStep + i, len, s);
    }
}

} // namespace

Bus RenderScore(const Score& score, float peak, MixReport& report) {
    Timeline tl{score.secondsPerBar() / kStepsPerBar, score.preroll};
    size_t totalSteps = size_t(score.totalBars()) * kStepsPerBar;
    size_t length = size_t(
        (score.preroll + score.totalBars() * score.secondsPerBar() + score.tail) * kSampleRate);
    Bus drums(length), snare(length), bass(length), pad(length), lead(length), arp(length);
    std::vector<float> duck(length, 1.f), gain(length, 0.f);
    Noise noise{12345};
    size_t stepLen = size_t(tl.stepSeconds * kSampleRate);

    size_t firstStep = 0;
    for (size_t si = 0; si < score.sections.size(); ++si) {
        const Section& sec = score.sections[si];
        const std::vector<Chord>& prog = score.progressions.at(sec.chords);
        // Counts bars from the current section's start, so the progression begins afresh there:
        // with firstStep 32, step 50 is (50 - 32) / 16 = bar 1, the second chord.
        auto chordAt = [&](size_t step) {
            return prog[((step - firstStep) / kStepsPerBar) % prog.size()];
        };

        // Master level of the section, with its fades.
        size_t s0 = tl.sample(firstStep), s1 = tl.sample(firstStep + size_t(sec.bars) * 16);
        // The first section also covers the preroll and the last one the tail. A fade-in of the
        // first section therefore starts at sample 0, not at its first bar.
        if (si == 0)
            s0 = 0;
        if (si + 1 == score.sections.size())
            s1 = length;
        double barSamples = score.secondsPerBar() * kSampleRate;
        for (size_t i = s0; i < s1 && i < length; ++i) {
            double fromStart = double(i - s0) / barSamples;
            // Measured to the end of the last bar, not to s1: in the tail it turns negative, and a
            // fade-out then holds the level at 0.
            double toEnd =
                (double(tl.sample(firstStep + size_t(sec.bars) * 16)) - double(i)) / barSamples;
            double g = 1;
            if (sec.fadeIn > 0)
                g = std::min(g, fromStart / sec.fadeIn);
            if (sec.fadeOut > 0)
                g = std::min(g, std::max(0.0, toEnd / sec.fadeOut));
            gain[i] = float(std::clamp(g, 0.0, 1.0));
        }

        if (!sec.drums.empty()) {
            Crash(drums, tl.sample(firstStep), 0.8f, noise);
            for (int b = 0; b < sec.bars; ++b) {
                bool last = b + 1 == sec.bars && !sec.fill.empty();
                const DrumPattern& d = score.drums.at(last ? sec.fill : sec.drums);
                for (int k = 0; k < kStepsPerBar; ++k) {
                    size_t step = firstStep + size_t(b) * kStepsPerBar + size_t(k);
                    size_t at = tl.sample(step);
                    char kc = d.kick[size_t(k)], sc = d.snare[size_t(k)], hc = d.hat[size_t(k)];
                    if (kc != '.') {
                        Kick(drums, at, (kc == 'X' ? 0.95f : 0.8f) * Humanise(step, 1));
                        // Each kick pulls the level to 0.55 at once and lets it climb back with a
                        // 0.09 s time constant, to about 0.98 after 0.3 s. Taking the minimum
                        // keeps overlapping kicks from multiplying into a deeper dip.
                        for (size_t i = 0; i < size_t(0.3 * kSampleRate) && at + i < length; ++i)
                            duck[at + i] =
                                std::min(duck[at + i],
                                         1.f - 0.45f * std::exp(-float(i) / (0.09f * kSampleRate)));
                    }
                    if (sc != '.')
                        Snare(snare, at, (sc == 'X' ? 0.6f : 0.45f) * Humanise(step, 2), noise);
                    if (hc != '.')
                        HiHat(drums, at, (hc == 'X' ? 0.5f : 0.32f) * Humanise(step, 3), hc == 'o',
                              noise);
                }
            }
        }

        if (!sec.bass.empty())
            ForEachNote(score.bass.at(sec.bass), sec.bars, firstStep,
                        [&](size_t step, size_t len, const Step& s) {
                            Chord c = chordAt(step);
                            // Adding 12 keeps the left side of % from going negative for roots
                            // below A: C is (0 - 9 + 12) % 12 = 3, so note 36. The chord is taken
                            // where the note starts; holding it over a bar line does not change
                            // its pitch.
                            int root = 33 + (c.root - 9 + 12) % 12; // A1 .. G#2
                            BassNote(bass, tl.sample(step), len * stepLen - stepLen / 8,
                                     MidiToHz(float(root + DegreeInterval(c, s.value))), 0.42f);
                        });

        if (!sec.arp.empty())
            ForEachNote(score.arp.at(sec.arp), sec.bars, firstStep,
                        [&](size_t step, size_t, const Step& s) {
                            Chord c = chordAt(step);
                            int root = 57 + (c.root - 9 + 12) % 12; // A3 .. G#4
                            float pan = (step % 4 < 2) ? -0.5f : 0.5f;
                            Pluck(arp, tl.sample(step),
                                  MidiToHz(float(root + DegreeInterval(c, s.value))), 0.2f, pan);
                        });

        if (!sec.lead.empty())
            ForEachNote(score.lead.at(sec.lead), sec.bars, firstStep,
                        [&](size_t step, size_t len, const Step& s) {
                            LeadNote(lead, tl.sample(step), len * stepLen - stepLen / 4,
                                     MidiToHz(float(s.value)), 0.28f);
                        });

        if (sec.pad > 0) {
            // One pad chord per run of equal chords, so a held harmony does not re-attack.
            for (int b = 0; b < sec.bars;) {
                const Chord& c = prog[size_t(b) % prog.size()];
                int run = 1;
                // Root and intervals must both match, so Am to Am7 strikes again. The run may wrap
                // round the progression but ends with the section: a lone Am over four bars is one
                // four-bar chord.
                while (b + run < sec.bars && prog[size_t(b + run) % prog.size()].root == c.root &&
                       prog[size_t(b + run) % prog.size()].intervals == c.intervals)
                    ++run;
                size_t from = tl.sample(firstStep + size_t(b) * kStepsPerBar);
                size_t to = tl.sample(firstStep + size_t(b + run) * kStepsPerBar);
                if (si == 0 && b == 0)
                    from = 0;
                int root = 48 + c.root; // C3 .. B3
                for (size_t n = 0; n < c.intervals.size(); ++n) {
                    float pan = c.intervals.size() > 1
                                    ? -0.6f + 1.2f * float(n) / float(c.intervals.size() - 1)
                                    : 0.f;
                    PadNote(pad, from, to - from, MidiToHz(float(root + c.intervals[n])),
                            0.1f * sec.pad, pan);
                }
                PadNote(pad, from, to - from, MidiToHz(float(root - 12)), 0.07f * sec.pad, 0.f);
                b += run;
            }
        }
        // Comes after all parts of the section, because chordAt and the positions above still
        // count from the old value.
        firstStep += size_t(sec.bars) * kStepsPerBar;
    }
    (void)totalSteps;

    // Has to wait until all sections are written, as `duck` is complete only then. The pad takes
    // the full dip, the bass half of it: 0.775 when the pad is at 0.55.
    for (size_t i = 0; i < length; ++i) {
        pad.l[i] *= duck[i];
        pad.r[i] *= duck[i];
        bass.l[i] *= 0.5f + 0.5f * duck[i];
        bass.r[i] *= 0.5f + 0.5f * duck[i];
    }

    Bus mix(length), send(length), echo(length);
    for (size_t i = 0; i < length; ++i) {
        mix.l[i] = drums.l[i] + snare.l[i] + bass.l[i] + pad.l[i] + lead.l[i] + arp.l[i];
        mix.r[i] = drums.r[i] + snare.r[i] + bass.r[i] + pad.r[i] + lead.r[i] + arp.r[i];
        echo.l[i] = lead.l[i] * 0.5f + arp.l[i] * 0.6f;
        echo.r[i] = lead.r[i] * 0.5f + arp.r[i] * 0.6f;
    }
    size_t dottedEighth = size_t(0.75 * 60.0 / score.tempo * kSampleRate);
    Bus echoes(length);
    PingPongDelay(echo, echoes, dottedEighth, 0.42f, 0.55f);
    // The echoes have a bus of their own so that they can feed both the mix and, more quietly, the
    // reverb. The snare is apart from the other drums because kick and hats get no reverb.
    for (size_t i = 0; i < length; ++i) {
        mix.l[i] += echoes.l[i];
        mix.r[i] += echoes.r[i];
        send.l[i] = pad.l[i] * 0.6f + lead.l[i] * 0.4f + arp.l[i] * 0.5f + snare.l[i] * 0.5f +
                    echoes.l[i] * 0.3f;
        send.r[i] = pad.r[i] * 0.6f + lead.r[i] * 0.4f + arp.r[i] * 0.5f + snare.r[i] * 0.5f +
                    echoes.r[i] * 0.3f;
    }
    Reverb(send, mix, 0.8f, 0.35f, 1.0f);

    // Master: the section fades, and a DC blocker (a one-pole high-pass near 3 Hz).
    float xl = 0, xr = 0, yl = 0, yr = 0;
    // The filter runs before the section gain. The other way round, its slowly decaying memory
    // would leave a residue after a fade-out, where the mix has to be exactly 0.
    for (size_t i = 0; i < length; ++i) {
        float inL = mix.l[i], inR = mix.r[i];
        yl = inL - xl + 0.9995f * yl;
        yr = inR - xr + 0.9995f * yr;
        xl = inL;
        xr = inR;
        mix.l[i] = yl;
        mix.r[i] = yr;
    }
    float maxAbs = 0;
    for (size_t i = 0; i < length; ++i) {
        mix.l[i] *= gain[i];
        mix.r[i] *= gain[i];
        maxAbs = std::max({maxAbs, std::abs(mix.l[i]), std::abs(mix.r[i])});
    }
    // Tame the drum transients so the whole mix can sit louder, then normalise.
    if (maxAbs > 0) {
        // The threshold follows the measured peak rather than a fixed level. Limiting changes the
        // peak, hence the second measurement before scaling; a silent mix skips both and keeps a
        // scale of 1.
        Limit(mix, maxAbs * 0.6f, size_t(0.002 * kSampleRate), 0.08f);
        report.rawPeak = maxAbs;
        maxAbs = 0;
        for (size_t i = 0; i < length; ++i)
            maxAbs = std::max({maxAbs, std::abs(mix.l[i]), std::abs(mix.r[i])});
    }
    float scale = maxAbs > 0 ? peak / maxAbs : 1.f;
    double sum = 0;
    for (size_t i = 0; i < length; ++i) {
        mix.l[i] *= scale;
        mix.r[i] *= scale;
        sum += double(mix.l[i]) * mix.l[i] + double(mix.r[i]) * mix.r[i];
    }
    report.seconds = double(length) / kSampleRate;
    // The floor of 1e-12 reads as -120 dB and keeps silence away from the logarithm of 0; the
    // factor 2 averages over both channels.
    report.rmsDb = float(10.0 * std::log10(std::max(1e-12, sum / (2.0 * double(length)))));
    return mix;
}

} // namespace kelvarn::synth
