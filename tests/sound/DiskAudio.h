// What the sound tests hear: SDL's disk audio driver writing the mixed output to a file, and
// the measurements taken on it (16-bit stereo at 44.1 kHz).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::test {

constexpr int kOutputRate = 44100;

// Points SDL's audio at a disk file of its own; `paced` keeps real time, otherwise the driver
// runs about five times faster. Takes effect at the next start of SDL's audio.
class DiskAudio {
public:
    explicit DiskAudio(bool paced = false);
    ~DiskAudio();
    // The output so far (complete once the device is closed): interleaved left/right.
    std::vector<int16_t> samples() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Points SDL's audio at a driver name that does not exist: no device at all.
void SelectNoAudioDevice();

// Measurements on one channel (0 left, 1 right) of interleaved stereo output.
struct Span {
    size_t first = 0; // first frame above the threshold
    size_t end = 0;   // one past the last such frame; first == end when silent
    size_t frames() const { return end - first; }
};
Span ActiveSpan(const std::vector<int16_t>& stereo, int channel, int threshold = 300);
// Rising zero crossings per second over frames [from, to).
double ZeroCrossingFrequency(const std::vector<int16_t>& stereo, int channel, size_t from,
                             size_t to);
// Amplitude (of full scale) of the sinusoid at `hz` fitted over [from, to), and the RMS of
// what the fit leaves, also of full scale.
struct ToneFit {
    double amplitude;
    double residual;
};
ToneFit FitTone(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to, double hz);
// Largest absolute sample of both channels over all frames from `from` on.
int PeakFrom(const std::vector<int16_t>& stereo, size_t from);

// The path of a fixture made during the build.
std::string Fixture(const char* name);

} // namespace kelvarn::test
