/*
 * Sends SDL's audio output to a raw file, reads it back as interleaved 16-bit samples and measures
 * the tones in it. A test makes a DiskAudio before SDL's audio starts, because the settings travel
 * through environment variables, and reads samples() after the sound is closed. ActiveSpan finds
 * the audible part, whose bounds then limit ZeroCrossingFrequency and FitTone. Positions are
 * counted in frames, so a sample lies at 2 * frame + channel.
 */
#include "tests/sound/DiskAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kelvarn::test {

DiskAudio::DiskAudio(bool paced) {
    // There is no current test outside a running one, so a DiskAudio can be made only inside a
    // test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterised tests contain slashes, which would read as folders in the path.
    for (char& c : name)
        if (c == '/')
            c = '_';
    path_ = "sound-out-" + name + "-" + std::to_string(getpid()) + ".raw";
    std::remove(path_.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    // Milliseconds per buffer of 1024 frames; 23 ms is real time.
    if (paced)
        unsetenv("SDL_DISKAUDIODELAY");
    else
        setenv("SDL_DISKAUDIODELAY", "5", 1);
}

// Only the file goes; the environment variables stay as they were set.
DiskAudio::~DiskAudio() {
    std::remove(path_.c_str());
}

std::vector<int16_t> DiskAudio::samples() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only whole frames count: 10 bytes give 4 samples, and the last 2 bytes are dropped.
    std::vector<int16_t> out(bytes.size() / 4 * 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return out;
}

void SelectNoAudioDevice() {
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
}

Span ActiveSpan(const std::vector<int16_t>& stereo, int channel, int threshold) {
    Span span;
    const size_t frames = stereo.size() / 2;
    size_t i = 0;
    while (i < frames && std::abs(stereo[2 * i + channel]) <= threshold)
        ++i;
    // With no loud frame, or no frame at all, first and end both stay 0.
    if (i == frames)
        return span;
    span.first = i;
    size_t j = frames;
    // This needs no lower bound, since frame i is known to be above the threshold.
    while (std::abs(stereo[2 * (j - 1) + channel]) <= threshold)
        --j;
    span.end = j;
    return span;
}

double ZeroCrossingFrequency(const std::vector<int16_t>& stereo, int channel, size_t from,
                             size_t to) {
    size_t first = 0, last = 0, count = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) {
            if (count == 0)
                first = i;
            last = i;
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    // The crossings enclose count - 1 periods: 11 crossings with 441 frames from first to last
    // give 10 * 44100 / 441 = 1000 Hz.
    return (count - 1) * static_cast<double>(kOutputRate) / static_cast<double>(last - first);
}

ToneFit FitTone(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to,
                double hz) {
    // Least squares over sin and cos at the known frequency.
    const double w = 2 * std::acos(-1.0) * hz / kOutputRate;
    double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0;
    for (size_t i = from; i < to; ++i) {
        const double y = stereo[2 * i + channel] / 32767.0;
        const double s = std::sin(w * i), c = std::cos(w * i);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        sy += s * y;
        cy += c * y;
    }
    // Solves the two normal equations for the sine part a and the cosine part b. The range must
    // not be empty, or det is zero.
    const double det = ss * cc - sc * sc;
    const double a = (sy * cc - cy * sc) / det, b = (cy * ss - sy * sc) / det;
    double residual = 0;
    for (size_t i = from; i < to; ++i) {
        const double y = stereo[2 * i + channel] / 32767.0;
        const double e = y - a * std::sin(w * i) - b * std::cos(w * i);
        residual += e * e;
    }
    // Joining both parts makes the amplitude independent of the tone's phase.
    return {std::hypot(a, b), std::sqrt(residual / static_cast<double>(to - from))};
}

int PeakFrom(const std::vector<int16_t>& stereo, size_t from) {
    int peak = 0;
    for (size_t i = 2 * from; i < stereo.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
    return peak;
}

std::string Fixture(const char* name) {
    return std::string(KV_SOUND_FIXTURE_DIR "/") + name;
}

} // namespace kelvarn::test
