// kelvarn-synth: renders the demo's music from its score.
//
//   kelvarn-synth SCORE -o OUT.mp3 [--wav OUT.wav] [--kbps N]
//
// Prints the sections with their start times, the length and the level of the mix.
#include "tools/fileio/FileIo.h"
#include "tools/synth/Encode.h"
#include "tools/synth/Render.h"
#include "tools/synth/Score.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kelvarn::synth;

namespace {

// The stream decides the exit status: help that was asked for goes to stdout and gives 0, a wrong
// command line gives 2. Fail's 1 is kept apart from both.
int Usage(FILE* out) {
    std::fputs("usage: kelvarn-synth SCORE -o OUT.mp3 [--wav OUT.wav] [--kbps N]\n"
               "Renders SCORE at 44.1 kHz stereo and encodes it as MP3 (192 kbit/s unless "
               "--kbps says otherwise).\n",
               out);
    return out == stdout ? 0 : 2;
}

// A score is a page of text; anything far larger is not one.
constexpr uint64_t kMaxScoreBytes = 16u << 20;

int Fail(const std::string& why) {
    std::fprintf(stderr, "kelvarn-synth: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string scorePath, mp3Path, wavPath;
    int kbps = 192;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return Usage(stdout);
        if (a == "-o" && hasValue)
            mp3Path = argv[++i];
        else if (a == "--wav" && hasValue)
            wavPath = argv[++i];
        else if (a == "--kbps" && hasValue)
            kbps = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && scorePath.empty())
            scorePath = a;
        else
            return Usage(stderr);
    }
    if (scorePath.empty() || (mp3Path.empty() && wavPath.empty()))
        return Usage(stderr);
    if (kbps < 32 || kbps > 320)
        return Fail("--kbps must lie between 32 and 320");

    std::vector<uint8_t> text;
    std::string error;
    if (!kelvarn::fileio::ReadWholeFile(scorePath, text, kMaxScoreBytes, error))
        return Fail(error);
    Score score;
    if (!ParseScore(std::string(text.begin(), text.end()), score, error))
        return Fail(scorePath + ": " + error);

    auto t0 = std::chrono::steady_clock::now();
    MixReport report;
    Bus mix = RenderScore(score, 0.89f, report);
    auto t1 = std::chrono::steady_clock::now();

    double at = score.preroll;
    for (const Section& s : score.sections) {
        std::fprintf(stderr, "  %6.2f s  %-12s %2d bars\n", at, s.name.c_str(), s.bars);
        at += s.bars * score.secondsPerBar();
    }
    if (!mp3Path.empty() && !WriteMp3(mix, kbps, mp3Path, error))
        return Fail(error);
    if (!wavPath.empty() && !WriteWav(mix, wavPath, error))
        return Fail(error);
    auto t2 = std::chrono::steady_clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr,
                 "kelvarn-synth: %.2f s of music, %d bars at %.1f bpm; peak before "
                 "normalising %.2f, RMS %.1f dBFS; render %.0f ms, encode %.0f ms\n",
                 report.seconds, score.totalBars(), double(score.tempo), double(report.rawPeak),
                 double(report.rmsDb), ms(t1 - t0), ms(t2 - t1));
    return 0;
}
