// The music path end to end: SoundSystem -> FSOUND -> libmpg123 -> mixer -> SDL's disk driver.
#include "platform/fsound/fsound.h"
#include "sound/SoundSystem.h"
#include "tests/sound/DiskAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace kelvarn::test;
using namespace std::chrono_literals;

namespace {

// Waits until the music channel falls silent; false after `limit`.
bool WaitForTheEnd(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The channel is asked before the clock, so music that has already ended gives true even with
    // a limit of zero.
    while (FSOUND_IsPlaying(0)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// SDL announces its disk driver on stderr; the lines are the test rig's, not the program's.
std::string WithoutDiskDriverNotice(const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The newline stays with its line, so the lines kept can still be counted by their
        // newlines; a last line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 9, "CRITICAL:") != 0)
            kept.append(text, start, end - start);
        start = end;
    }
    return kept;
}

size_t Frames(double seconds) {
    // Rounds to the nearest frame: 0.02 s is 882 frames.
    return static_cast<size_t>(seconds * kOutputRate + 0.5);
}

struct ToneCase {
    const char* file;
    double hz;
    double seconds;
    double amplitude;
};

// GoogleTest finds this through the type's namespace and prints the file name in its messages
// instead of raw bytes.
void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.file;
}

class TonePlayback : public ::testing::TestWithParam<ToneCase> {};

// The order matters: the DiskAudio comes before init(), so that SDL starts on the disk driver, and
// samples() comes after close(), when the file is complete.
TEST_P(TonePlayback, ComesOutAtTheOutputRateWithItsFrequencyLevelAndLength) {
    const ToneCase& tone = GetParam();
    DiskAudio audio;
    SoundSystem sound{};
    sound.init();
    sound.openStream(Fixture(tone.file).c_str());
    ASSERT_NE(sound.stream, nullptr);
    sound.play();
    EXPECT_TRUE(WaitForTheEnd());
    sound.stop();
    sound.closeStream();
    sound.close();

    const std::vector<int16_t> out = audio.samples();
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const Span span = ActiveSpan(out, channel);
        EXPECT_NEAR(span.frames() / double(kOutputRate), tone.seconds, 0.01);
        // Away from the edges, where the encoder smears the onset.
        const size_t from = span.first + Frames(0.02), to = span.end - Frames(0.02);
        ASSERT_LT(from, to);
        // Half a per cent is 5 Hz at 1000 Hz. A 48 kHz file played unconverted at 44.1 kHz would
        // turn 750 Hz into about 689 Hz, far outside it.
        EXPECT_NEAR(ZeroCrossingFrequency(out, channel, from, to), tone.hz, tone.hz * 0.005);
        const ToneFit fit = FitTone(out, channel, from, to, tone.hz);
        // Within 0.6 dB of the tone: the 22.05 kHz file is encoded at MPEG-2's highest bit
        // rate, 160 kbit/s, which costs a pure tone about 0.4 dB.
        EXPECT_GT(fit.amplitude, tone.amplitude * 0.933);
        // For a tone of 0.9 the fitted amplitude must lie between about 0.84 and 0.965.
        EXPECT_LT(fit.amplitude, tone.amplitude * 1.072);
        // Anything but the tone (wrong rate, clicks, images of the conversion) shows here.
        EXPECT_LT(fit.residual, 0.003);
        std::printf("%s %s: %.4f s, %.2f Hz, amplitude %.4f, residual %.5f\n", tone.file,
                    channel == 0 ? "left" : "right", span.frames() / double(kOutputRate),
                    ZeroCrossingFrequency(out, channel, from, to), fit.amplitude, fit.residual);
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, TonePlayback,
                         ::testing::Values(ToneCase{"tone_44k.mp3", 1000, 1.0, 0.9},
                                           ToneCase{"tone_22k_mono.mp3", 500, 1.0, 0.9},
                                           ToneCase{"tone_48k.mp3", 750, 1.0, 0.9}),
                         [](const auto& info) {
                             // Test names take no dots, so the extension is cut: tone_44k.mp3
                             // becomes tone_44k.
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(Playback, AMonoFileSoundsTheSameOnBothSides) {
    DiskAudio audio;
    SoundSystem sound{};
    sound.init();
    sound.openStream(Fixture("tone_22k_mono.mp3").c_str());
    sound.play();
    EXPECT_TRUE(WaitForTheEnd());
    sound.close();
    const std::vector<int16_t> out = audio.samples();
    // Two silent sides would be equal as well, so the tone must be shown to be there first.
    ASSERT_GT(ActiveSpan(out, 0).frames(), Frames(0.9));
    // Counts frames whose two samples differ at all; no tolerance is given.
    size_t differing = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        differing += out[i] != out[i + 1];
    EXPECT_EQ(differing, 0u);
}

TEST(Playback, StopEndsTheOutput) {
    DiskAudio audio;
    SoundSystem sound{};
    sound.init();
    sound.openStream(Fixture("tone_long.mp3").c_str());
    sound.play();
    // Unpaced, the driver takes a buffer of 1024 frames about every 5 ms, so 200 ms can yield some
    // 0.9 s of sound. The bounds on the span are wide because the real amount depends on the
    // machine.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(FSOUND_IsPlaying(0));
    sound.stop();
    EXPECT_FALSE(FSOUND_IsPlaying(0));
    // Leaves time for about 30 more buffers, well above the 4096 frames of silence asked for
    // below.
    std::this_thread::sleep_for(150ms);
    sound.closeStream();
    sound.close();

    const std::vector<int16_t> out = audio.samples();
    const Span span = ActiveSpan(out, 0);
    EXPECT_GT(span.frames(), Frames(0.1));
    EXPECT_LT(span.frames(), Frames(3.5)); // the tone lasts 4 s
    // After the stop the device went on, in silence.
    EXPECT_GT(out.size() / 2 - span.end, 4096u);
    // Stricter than ActiveSpan, which passes over samples up to 300: here both channels must be
    // exactly zero.
    EXPECT_EQ(PeakFrom(out, span.end), 0);
}

TEST(Playback, TheStreamPlaysOnce) {
    DiskAudio audio;
    SoundSystem sound{};
    sound.init();
    sound.openStream(Fixture("tone_short.mp3").c_str());
    sound.play();
    EXPECT_TRUE(WaitForTheEnd());
    // At the unpaced rate this wait yields more output than the tone is long, about 0.46 s against
    // 0.25 s, so a second pass would have time to show.
    std::this_thread::sleep_for(100ms);
    sound.stop();
    sound.closeStream();
    sound.close();
    const std::vector<int16_t> out = audio.samples();
    const Span span = ActiveSpan(out, 0);
    // The span runs from the first loud frame to the last, so a repeat would make it longer.
    EXPECT_NEAR(span.frames() / double(kOutputRate), 0.25, 0.02);
    EXPECT_GT(out.size() / 2 - span.end, 4096u);
}

// Bytes of a fixture, and a file written from bytes, for damaged copies.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One way to spoil a file, with the range of audible seconds allowed for the result. The function
// works on its own copy, so the original serves every case.
struct DamageCase {
    const char* name;
    std::string (*damage)(std::string);
    double minSeconds;
    double maxSeconds;
};

TEST(Playback, DamagedFilesPlayWhatTheyHoldAndEnd) {
    const DamageCase cases[] = {
        {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }, 0.4, 0.6},
        {"noise over the middle third",
         [](std::string b) {
             // A fixed seed makes the noise the same in every run. The bytes come from bit 16
             // upwards, as the low bits of such a generator repeat after short periods.
             uint32_t state = 1;
             for (size_t i = b.size() / 3; i < 2 * b.size() / 3; ++i) {
                 state = state * 214013u + 2531011u;
                 b[i] = static_cast<char>(state >> 16);
             }
             return b;
         },
         0.3, 1.1},
        {"the first frame only", [](std::string b) { return b.substr(0, 1200); }, 0.0, 0.1},
    };
    const std::string original = ReadBytes(Fixture("tone_44k.mp3"));
    // A fixture that could not be read would come back empty; this also keeps the 1200-byte cut a
    // small part of the file.
    ASSERT_GT(original.size(), 10000u);
    const std::string path = "damaged-" + std::to_string(getpid()) + ".mp3";
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is opened for playing.
        std::ofstream(path, std::ios::binary) << c.damage(original);
        // Each round uses the same output name, and the removal at both ends of the object's life
        // keeps one case's sound out of the next one's measurement.
        DiskAudio audio;
        SoundSystem sound{};
        sound.init();
        sound.openStream(path.c_str());
        sound.play();
        EXPECT_TRUE(WaitForTheEnd());
        sound.stop();
        sound.closeStream();
        sound.close();
        const double seconds = ActiveSpan(audio.samples(), 0).frames() / double(kOutputRate);
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
    }
    std::remove(path.c_str());
}

// The gain is relative to the first case, not to digital full scale. The absolute flag picks the
// call whose volume the master volume does not scale.
struct VolumeCase {
    const char* name;
    int master;
    int volume;
    bool absolute;
    double gain;
};

TEST(Playback, VolumesScaleTheOutput) {
    const VolumeCase cases[] = {
        {"full", 255, 255, true, 1.0},
        {"half channel", 255, 128, false, 128 / 255.0},
        {"half master", 128, 255, false, 128 / 255.0},
        {"absolute ignores master", 128, 255, true, 1.0},
        {"both halved", 128, 128, false, (128 / 255.0) * (128 / 255.0)},
        {"silent", 255, 0, true, 0.0},
    };
    // Zero until the first case sets it, so the case at full volume must stay first. Dividing by
    // it cancels the tone's own level and the encoder's loss.
    double fullScale = 0.0;
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiskAudio audio;
        ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
        FSOUND_SetSFXMasterVolume(c.master);
        // The volume is set before the stream is opened and played, so a case passes only if
        // starting a stream leaves the channel's volume alone.
        if (c.absolute)
            FSOUND_SetVolumeAbsolute(0, c.volume);
        else
            FSOUND_SetVolume(0, c.volume);
        FSOUND_STREAM* stream = FSOUND_Stream_OpenMpeg(Fixture("tone_short.mp3").c_str(), 0x2B);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(FSOUND_Stream_Play(0, stream), 0);
        EXPECT_TRUE(WaitForTheEnd());
        FSOUND_Close();

        const std::vector<int16_t> out = audio.samples();
        // Silence has no span to fit a tone to, so the whole output is checked for zeros instead.
        if (c.gain == 0.0) {
            EXPECT_EQ(PeakFrom(out, 0), 0);
            continue;
        }
        // A lower threshold than the default, as the quietest audible case has only about a
        // quarter of the full level: (128 / 255) squared is about 0.252.
        const Span span = ActiveSpan(out, 0, 100);
        ASSERT_GT(span.frames(), Frames(0.2));
        const ToneFit fit =
            FitTone(out, 0, span.first + Frames(0.02), span.end - Frames(0.02), 1000);
        if (fullScale == 0.0)
            fullScale = fit.amplitude;
        EXPECT_NEAR(fit.amplitude / fullScale, c.gain, 0.01);
    }
}

TEST(Playback, CloseReleasesEverythingAndTheLibraryStartsAgain) {
    // Declared outside the block because the old handle is used again after the library has
    // closed.
    FSOUND_STREAM* first = nullptr;
    {
        // Both DiskAudio objects in this test have the same file name. The block ends the first
        // before the second exists; otherwise its destructor would delete the second one's output.
        DiskAudio audio;
        ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
        first = FSOUND_Stream_OpenMpeg(Fixture("tone_long.mp3").c_str(), 0x2B);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(FSOUND_Stream_Play(0, first), 0);
        std::this_thread::sleep_for(50ms);
        FSOUND_Close(); // stream still open and playing
        EXPECT_FALSE(FSOUND_IsPlaying(0));
        EXPECT_EQ(FSOUND_GetCPUUsage(), 0.0f);
    }
    // The closed stream is no longer known.
    EXPECT_EQ(FSOUND_Stream_Play(0, first), -1);
    // The library's own close has already ended the stream, so closing it again must report
    // failure.
    EXPECT_FALSE(FSOUND_Stream_Close(first));

    DiskAudio audio;
    SoundSystem sound{};
    sound.init();
    sound.openStream(Fixture("tone_short.mp3").c_str());
    sound.play();
    EXPECT_TRUE(WaitForTheEnd());
    sound.stop();
    sound.closeStream();
    sound.close();
    EXPECT_NEAR(ActiveSpan(audio.samples(), 0).frames() / double(kOutputRate), 0.25, 0.02);
}

TEST(Playback, CpuUsageIsAShareOfRealTime) {
    EXPECT_EQ(FSOUND_GetCPUUsage(), 0.0f);
    // The share is measured against real time, so the driver must keep real time; unpaced, it
    // would ask for several times as much mixing in the same period.
    DiskAudio audio(/*paced=*/true);
    SoundSystem sound{};
    sound.init();
    sound.openStream(Fixture("tone_44k.mp3").c_str());
    sound.play();
    // Shorter than the tone of one second, so the channel is still playing when the usage is read.
    std::this_thread::sleep_for(700ms);
    const float usage = FSOUND_GetCPUUsage();
    EXPECT_TRUE(FSOUND_IsPlaying(0));
    sound.stop();
    sound.closeStream();
    sound.close();
    EXPECT_GT(usage, 0.0f);
    EXPECT_LT(usage, 100.0f);
    std::printf("FSOUND_GetCPUUsage while playing tone_44k.mp3: %.3f %%\n", usage);
    RecordProperty("cpu_usage_percent", std::to_string(usage));
}

TEST(Playback, TheDriverListIsSDLsPlaybackDevices) {
    DiskAudio audio;
    // No FSOUND_Init comes first: the driver list must be available before the sound starts.
    EXPECT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_WINMM));
    const int count = FSOUND_GetNumDrivers();
    ASSERT_GE(count, 1); // the disk driver's one device
    ASSERT_LE(count, FSOUND_MAX_DRIVERS);
    for (int i = 0; i < count; ++i) {
        const char* name = FSOUND_GetDriverName(i);
        ASSERT_NE(name, nullptr);
        EXPECT_GT(std::strlen(name), 0u);
        EXPECT_LE(std::strlen(name), size_t(FSOUND_MAX_DRIVER_NAME));
    }
    // Valid indexes run from 0 to count - 1; the nearest one on each side gives null.
    EXPECT_EQ(FSOUND_GetDriverName(count), nullptr);
    EXPECT_EQ(FSOUND_GetDriverName(-1), nullptr);
    FSOUND_Close();
}

TEST(Playback, ADriverThatDoesNotExistFallsBackToTheDefault) {
    DiskAudio audio;
    SoundSystem sound{};
    // The disk driver offers one device, so 7 is out of range. It is set before init(), the call
    // whose output is captured.
    sound.driver = 7;
    ::testing::internal::CaptureStderr();
    sound.init();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("sound driver 7 does not exist"), std::string::npos) << said;
    sound.openStream(Fixture("tone_short.mp3").c_str());
    sound.play();
    EXPECT_TRUE(WaitForTheEnd());
    sound.stop();
    sound.closeStream();
    sound.close();
    EXPECT_GT(ActiveSpan(audio.samples(), 0).frames(), Frames(0.2));
}

// With device false the test plays a good fixture, so the missing device is the only reason for
// the silence.
struct FailureCase {
    const char* name;
    bool device;
    const char* content; // written to the music file; nullptr: no file
    const char* said;    // what the one line on stderr says
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class NoMusic : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NoMusic, TheDemoGoesOnInSilenceAndOneLineSaysWhy) {
    const FailureCase& c = GetParam();
    // This comes before SelectNoAudioDevice(), since its constructor sets the same driver variable
    // and would undo that choice.
    DiskAudio audio;
    if (!c.device)
        SelectNoAudioDevice();
    // Cases run side by side in one folder: each writes a file of its own.
    const std::string written = std::string("no-music-") + c.name + ".mp3";
    std::string track = written;
    std::remove(track.c_str());
    if (c.content)
        std::ofstream(track, std::ios::binary) << c.content;
    else
        track = "no-such-track.mp3";
    if (!c.device)
        track = Fixture("tone_44k.mp3");

    SoundSystem sound{};
    ::testing::internal::CaptureStderr();
    sound.init();
    sound.openStream(track.c_str());
    EXPECT_EQ(sound.stream, nullptr);
    // From here the usual calls go on with a null stream, as in a normal run, and none of them may
    // crash or add a line to stderr.
    sound.play();
    const float usage = FSOUND_GetCPUUsage();
    EXPECT_FALSE(FSOUND_IsPlaying(0));
    std::this_thread::sleep_for(50ms);
    sound.stop();
    sound.closeStream();
    sound.close();
    // SDL's own notice is taken out first, or the count of exactly one line would include it.
    const std::string said = WithoutDiskDriverNotice(::testing::internal::GetCapturedStderr());
    std::remove(written.c_str());

    EXPECT_GE(usage, 0.0f);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Without a device there is no disk output to measure; with one, the output must be wholly
    // silent.
    if (c.device) {
        EXPECT_EQ(PeakFrom(audio.samples(), 0), 0);
    }
}

// Each case's name becomes part of both the test name and the file name, so it must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Sound, NoMusic,
    ::testing::Values(
        FailureCase{"MissingFile", true, nullptr, "cannot open \"no-such-track.mp3\""},
        FailureCase{"TextFile", true, "These are not the notes you are looking for.\n",
                    "is not an MPEG audio file"},
        FailureCase{"EmptyFile", true, "", "is not an MPEG audio file"},
        FailureCase{"NoAudioDevice", false, nullptr, "no sound"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
