// The sound layer's rate converter against SDL's own (SDL_AudioStream), the yardstick it is kept
// against: each turns 10 s of a 440 Hz stereo tone into the mixer's 44.1 kHz, fed and drained
// in the pieces the music path uses (MPEG frames of 1152 in, pulls of 512 out). Besides the
// time, each run reports what came out: the pitch error in cents, the error against the exact
// tone over one second (best whole-frame lag, in dB of the tone's level) and the frames with a
// click (a second difference beyond four times the tone's own, the mark of a step at a buffer
// edge).
#include "platform/fsound/Resampler.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using kelvarn::fsound::FrameSource;
using kelvarn::fsound::Resampler;

constexpr long kOutRate = 44100;
constexpr double kHz = 440, kAmplitude = 0.5, kSeconds = 10;
constexpr size_t kPieceIn = 1152, kPieceOut = 512;

std::vector<float> Tone(long rate, double seconds) {
    const size_t frames = static_cast<size_t>(seconds * static_cast<double>(rate));
    std::vector<float> v(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        v[2 * i] = v[2 * i + 1] = static_cast<float>(kAmplitude * std::sin(2 * M_PI * kHz * t));
    }
    return v;
}

class Frames final : public FrameSource {
public:
    explicit Frames(const std::vector<float>& in) : in_(in) {}
    bool nextFrame(float* lr) override {
        if (at_ + 2 > in_.size()) {
            return false;
        }
        lr[0] = in_[at_];
        lr[1] = in_[at_ + 1];
        at_ += 2;
        return true;
    }

private:
    const std::vector<float>& in_;
    size_t at_ = 0;
};

void ConvertOurs(const std::vector<float>& in, long inRate, std::vector<float>& out) {
    Frames source(in);
    Resampler resampler;
    resampler.reset(inRate, kOutRate);
    out.clear();
    float piece[2 * kPieceOut];
    size_t got = kPieceOut;
    while (got == kPieceOut) {
        got = resampler.run(piece, kPieceOut, source);
        out.insert(out.end(), piece, piece + 2 * got);
    }
}

void ConvertSdl(const std::vector<float>& in, long inRate, std::vector<float>& out) {
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, 2, static_cast<int>(inRate),
                                                 AUDIO_F32SYS, 2, static_cast<int>(kOutRate));
    out.clear();
    float piece[2 * kPieceOut];
    const int want = static_cast<int>(sizeof piece);
    size_t at = 0;
    bool flushed = false;
    for (int got = want; stream && got == want;) {
        while (SDL_AudioStreamAvailable(stream) < want && !flushed) {
            if (at < in.size()) {
                const size_t n = std::min(2 * kPieceIn, in.size() - at);
                SDL_AudioStreamPut(stream, in.data() + at, static_cast<int>(n * sizeof(float)));
                at += n;
            } else {
                SDL_AudioStreamFlush(stream);
                flushed = true;
            }
        }
        got = std::max(SDL_AudioStreamGet(stream, piece, want), 0);
        out.insert(out.end(), piece, piece + got / static_cast<int>(sizeof(float)));
    }
    SDL_FreeAudioStream(stream);
}

struct Heard {
    double cents = 0;
    double errorDb = 0;
    double clicks = 0;
};

// Measured on the left channel, a tenth of a second in from either end.
Heard Listen(const std::vector<float>& out) {
    Heard h;
    const size_t frames = out.size() / 2, from = kOutRate / 10;
    if (frames < 4 * from) {
        return h;
    }
    const size_t to = frames - from;
    auto left = [&](size_t i) { return static_cast<double>(out[2 * i]); };
    double first = -1, last = -1;
    long crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (left(i - 1) < 0 && left(i) >= 0) {
            const double t = static_cast<double>(i - 1) + left(i - 1) / (left(i - 1) - left(i));
            crossings += first >= 0;
            first = first < 0 ? t : first;
            last = t;
        }
    }
    h.cents = 1200 * std::log2(crossings * kOutRate / (last - first) / kHz);

    const double step = 2 * M_PI * kHz / kOutRate;
    const size_t second = from + kOutRate; // the error over one second
    double best = INFINITY;
    for (int lag = -64; lag <= 64; ++lag) {
        double sum = 0;
        for (size_t i = from; i < second; ++i) {
            const double e = left(i) - kAmplitude * std::sin(step * (static_cast<double>(i) - lag));
            sum += e * e;
        }
        best = std::min(best, sum);
    }
    h.errorDb = 20 * std::log10(std::sqrt(best / static_cast<double>(second - from)) /
                                (kAmplitude / std::sqrt(2.0)));

    const double own = kAmplitude * step * step;
    for (size_t i = from + 2; i < to; ++i) {
        h.clicks += std::fabs(left(i) - 2 * left(i - 1) + left(i - 2)) > 4 * own;
    }
    return h;
}

template <void (*Convert)(const std::vector<float>&, long, std::vector<float>&)>
void BM_Convert(benchmark::State& state) {
    const long inRate = static_cast<long>(state.range(0));
    const std::vector<float> in = Tone(inRate, kSeconds);
    std::vector<float> out;
    out.reserve(2 * static_cast<size_t>(kSeconds * kOutRate) + 8192);
    for (auto _ : state) {
        Convert(in, inRate, out);
        benchmark::DoNotOptimize(out.data());
    }
    const Heard heard = Listen(out);
    state.counters["cents"] = heard.cents;
    state.counters["error_dB"] = heard.errorDb;
    state.counters["clicks"] = heard.clicks;
    state.counters["out_frames"] = static_cast<double>(out.size() / 2);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size() / 2));
}

BENCHMARK(BM_Convert<ConvertOurs>)->Arg(48000)->Arg(44100)->Arg(32000)->Arg(22050);
BENCHMARK(BM_Convert<ConvertSdl>)->Arg(48000)->Arg(44100)->Arg(32000)->Arg(22050);

} // namespace

int main(int argc, char** argv) {
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "SDL cannot start: %s\n", SDL_GetError());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
