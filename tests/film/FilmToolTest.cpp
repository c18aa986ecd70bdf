// kelvarn-render --video end to end on the render fixture's room with a noise track: the film
// read back through FFmpeg's libraries against the frames --out writes and the music as the
// demo's own sound path plays it; bad input, a full disk and an interrupt leave no file.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/dxtrace.h"
#include "platform/fsound/Stream.h"
#include "tests/film/FilmReader.h"
#include "tests/film/TestTrack.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/ToolRun.h"
#include "tools/render/OffscreenEngine.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stb_image.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace kelvarn::filmtest {
namespace {

namespace fs = std::filesystem;
using rendertest::ScratchFolder;

constexpr int kRate = 44100;
constexpr double kTrackSeconds = 4.5;

ToolResult Render(const std::string& arguments) {
    return RunTool(KELVARN_RENDER_PATH, "--data . --size 320x240 " + arguments);
}

// A picture whose colours drift smoothly, as lightmapped stone does in the demo; the room's
// checkers and bricks alias at these small sizes, which 4:2:0 chroma alone keeps below 40 dB.
renderfixture::Picture Drift(uint32_t size, float phase) {
    renderfixture::Picture p = renderfixture::SolidPicture(size, size, 0, 0, 0);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float u = 6.2831853f * float(x) / float(size),
                        v = 6.2831853f * float(y) / float(size);
            auto level = [](float w) { return uint8_t(128.0f + 60.0f * w); };
            p.set(x, y, level(std::sin(u + phase)), level(std::cos(v - phase)),
                  level(std::sin(u + v + 2 * phase)));
        }
    }
    return p;
}

// The room, with drifting pictures in place of its checkers and bricks, and a noise track
// beside it: the data folder of every test here.
void WriteData(ScratchFolder& folder) {
    auto pictures = renderfixture::RoomPictures();
    for (auto& [name, bytes] : pictures) {
        if (name == "Floor.bmp" || name == "Wall.bmp" || name == "Box.bmp") {
            bytes = renderfixture::EncodeBmp24(Drift(64, float(name.size())));
        }
    }
    std::string error;
    ASSERT_TRUE(renderfixture::WriteDataFolder(folder.path(), renderfixture::RoomScene(), pictures,
                                               renderfixture::RoomText(), error))
        << error;
    ASSERT_TRUE(WriteNoiseTrack("track1.mp3", kTrackSeconds, error)) << error;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

RgbPicture LoadPng(const std::string& path) {
    RgbPicture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (data) {
        p.rgb.assign(data, data + size_t(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

RgbPicture FromBgra(const std::vector<uint32_t>& pixels, int width, int height) {
    RgbPicture p{width, height, std::vector<uint8_t>(pixels.size() * 3)};
    for (size_t i = 0; i < pixels.size(); ++i) {
        p.rgb[i * 3 + 0] = uint8_t(pixels[i] >> 16);
        p.rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
        p.rgb[i * 3 + 2] = uint8_t(pixels[i]);
    }
    return p;
}

// The music as the demo plays it: the track through the sound library's own stream decoder,
// the left channel from the start of the music.
std::vector<float> MusicAsTheDemoPlaysIt(const std::string& path) {
    std::unique_ptr<FSOUND_STREAM> stream(
        FSOUND_STREAM::open(path.c_str(), fsound::DefaultFileCallbacks(), kRate));
    std::vector<float> left;
    if (!stream) {
        return left;
    }
    std::vector<float> chunk(2 * 4096);
    bool more = true;
    while (more) {
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        more = stream->render(chunk.data(), 4096, 1.0f);
        for (size_t i = 0; i < 4096; ++i) {
            left.push_back(chunk[2 * i]);
        }
    }
    return left;
}

// Where the film's sound lies in the music: the shift (in samples) that best lines up a window
// of the film's decoded sound, from film time `at` on, with the music at `musicAt` seconds,
// and what is left of the difference there relative to the signal (0: identical).
struct Alignment {
    long shift = 0;
    double residual = 1.0;
};
Alignment AlignSound(const FilmContents& film, const std::vector<float>& music, double at,
                     double musicAt) {
    const long window = 4096, reach = 2000;
    const long filmFrom = std::lround((at - film.soundStart) * kRate);
    const long musicFrom = std::lround((musicAt + at) * kRate);
    Alignment best;
    double bestError = INFINITY, energy = 0;
    for (long shift = -reach; shift <= reach; ++shift) {
        const long from = musicFrom + shift;
        if (filmFrom < 0 || from < 0 || size_t(filmFrom + window) > film.left.size() ||
            size_t(from + window) > music.size()) {
            continue;
        }
        double error = 0, e = 0;
        for (long i = 0; i < window; ++i) {
            const double d = film.left[filmFrom + i] - music[from + i];
            error += d * d;
            e += double(music[from + i]) * music[from + i];
        }
        if (error < bestError) {
            bestError = error;
            energy = e;
            best.shift = shift;
        }
    }
    best.residual = energy > 0 ? bestError / energy : 1.0;
    return best;
}

// The film's sound against the music from `musicAt` seconds on, at a few film times: within
// `slack` samples of its place and otherwise the same samples.
void ExpectSoundInStep(const FilmContents& film, double musicAt, std::initializer_list<double> at,
                       long slack) {
    const std::vector<float> music = MusicAsTheDemoPlaysIt("track1.mp3");
    ASSERT_FALSE(music.empty());
    for (double t : at) {
        const Alignment a = AlignSound(film, music, t, musicAt);
        EXPECT_LE(std::abs(a.shift), slack) << "at " << t;
        EXPECT_LT(a.residual, 1e-3) << "at " << t;
    }
}

// The sound packets, end to end, are one stretch of the track's bytes; its offset, or npos.
size_t PlaceInTrack(const FilmContents& film, const std::string& track) {
    std::string joined;
    for (const auto& p : film.soundPackets) {
        joined.append(p.begin(), p.end());
    }
    return joined.empty() ? std::string::npos : track.find(joined);
}

// The length of the MPEG-1 layer III frame that starts the file (its LAME info frame).
size_t FirstFrameBytes(const std::string& track) {
    static const int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const auto b2 = uint8_t(track.at(2));
    return size_t(144 * kKbps[b2 >> 4] * 1000 / kRate + ((b2 >> 1) & 1));
}

// Every test here works in a scratch folder holding that data.
class FilmTool : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(WriteData(folder_)); }
    const fs::path& folder() const { return folder_.path(); }

private:
    ScratchFolder folder_;
};

void ExpectPictureStream(const FilmContents& film, double fps, size_t frames) {
    EXPECT_EQ(film.videoCodec, "h264");
    EXPECT_EQ(film.pixelFormat, "yuv420p");
    EXPECT_EQ(film.width, 320);
    EXPECT_EQ(film.height, 240);
    EXPECT_EQ(film.primaries, "bt709");
    EXPECT_EQ(film.transfer, "bt709");
    EXPECT_EQ(film.matrix, "bt709");
    EXPECT_EQ(film.range, "tv");
    EXPECT_DOUBLE_EQ(film.frameRate, fps);
    ASSERT_EQ(film.pictures.size(), frames);
    ASSERT_EQ(film.times.size(), frames);
    for (size_t n = 0; n < frames; ++n) {
        EXPECT_NEAR(film.times[n], double(n) / fps, 1e-3) << "constant rate, frame " << n;
    }
    EXPECT_NEAR(film.videoDuration, double(frames) / fps, 1e-3);
}

// Captures the ticks into the film `name` (with the further options), writes the same ticks
// with --out into png/, and reads the film back whole.
void Capture(const std::string& ticks, const std::string& name, const std::string& options,
             FilmContents& film) {
    const ToolResult made = Render("--ticks " + ticks + " --video " + name + " " + options);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    ASSERT_EQ(Render("--ticks " + ticks + " --out png/%02d.png").code, 0);
    std::string error;
    ASSERT_TRUE(ReadFilm(name, true, film, error)) << error;
}

TEST_F(FilmTool, AFilmFromTickOneOpensWithTheSplashAndTheMusicFromItsStart) {
    FilmContents film;
    ASSERT_NO_FATAL_FAILURE(Capture("1:12", "films/film.mp4", "", film));
    EXPECT_NE(film.container.find("mp4"), std::string::npos) << film.container;
    // 2 s of splash while the music's first 2 s play, then ticks 1 to 12.
    ExpectPictureStream(film, 40, 92);
    EXPECT_NEAR(film.duration, 2.3, 0.027); // the sound may run on to the end of its last frame

    // The splash, as start-up leaves it on the screen, against the same start-up here.
    RgbPicture splash;
    {
        ScopedTraceCapture quiet;
        render::OffscreenEngine run(engine, 320, 240, 0);
        ASSERT_TRUE(run.hasDevice());
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_EQ(ReadBackBuffer(engine.device, pixels, &w, &h), D3D_OK);
        splash = FromBgra(pixels, int(w), int(h));
    }
    EXPECT_GE(Psnr(film.pictures[0], splash), 38.0);
    EXPECT_GE(Psnr(film.pictures[79], splash), 38.0);
    // Then each tick's frame is the picture --out writes for it.
    const RgbPicture tick1 = LoadPng("png/01.png"), tick12 = LoadPng("png/12.png");
    EXPECT_GE(Psnr(film.pictures[80], tick1), 38.0);
    EXPECT_GE(Psnr(film.pictures[91], tick12), 38.0);
    EXPECT_GT(Psnr(film.pictures[91], tick12), Psnr(film.pictures[91], tick1));
    EXPECT_LT(Psnr(film.pictures[80], splash), 20.0);

    // The sound: the track's own frames from its first (after the info frame), not re-encoded,
    // and in step with what the demo plays from the moment the music starts.
    ASSERT_TRUE(film.hasSound);
    EXPECT_EQ(film.audioCodec, "mp3");
    EXPECT_EQ(film.sampleRate, kRate);
    EXPECT_EQ(film.channels, 2);
    const std::string track = Bytes("track1.mp3");
    EXPECT_EQ(PlaceInTrack(film, track), FirstFrameBytes(track));
    EXPECT_NEAR(film.soundStart, 0.0, 1e-3);
    ExpectSoundInStep(film, 0.0, {0.0, 1.0, 2.2}, 1);
}

TEST_F(FilmTool, AFilmFromALaterTickStartsAtTheMatchingPlaceInTheMusic) {
    // At 30 fps frame n shows tick 41 + floor(40 n / 30).
    FilmContents film;
    ASSERT_NO_FATAL_FAILURE(Capture("41:60", "film.MKV", "--fps 30 --quality 18", film));
    EXPECT_NE(film.container.find("matroska"), std::string::npos) << film.container;
    ExpectPictureStream(film, 30, 15);
    for (size_t n : {0u, 7u, 14u}) {
        const std::string png = "png/" + std::to_string(41 + 40 * n / 30) + ".png";
        EXPECT_GE(Psnr(film.pictures[n], LoadPng(png)), 38.0) << png;
    }

    // Tick 41 starts 2 s + 40 ticks = 3 s into the music.
    ASSERT_TRUE(film.hasSound);
    const std::string track = Bytes("track1.mp3");
    EXPECT_NE(PlaceInTrack(film, track), std::string::npos);
    EXPECT_LE(film.soundStart, 0.0);
    // Matroska keeps time in milliseconds: the sound's place is known to half of one.
    ExpectSoundInStep(film, 3.0, {0.0, 0.2, 0.4}, kRate / 2000);
}

TEST_F(FilmTool, WithoutTheMusicForItsSpanAFilmHasNoSoundAndSaysSo) {
    struct Case {
        const char* ticks;
        bool removeTrack;
        const char* note;
    } cases[] = {
        {"1:2", true, "track1.mp3: missing: the film has no sound"},
        {"200:201", false, "track1.mp3 ends before the film starts: no sound"}, // 6.975 s in
    };
    for (const Case& c : cases) {
        if (c.removeTrack) {
            fs::rename("track1.mp3", "elsewhere.mp3");
        }
        const ToolResult made = Render(std::string("--ticks ") + c.ticks + " --video film.mp4");
        EXPECT_EQ(made.code, 0) << made.err;
        EXPECT_NE(made.err.find(c.note), std::string::npos) << made.err;
        FilmContents film;
        std::string error;
        ASSERT_TRUE(ReadFilm("film.mp4", false, film, error)) << error;
        EXPECT_FALSE(film.hasSound) << c.ticks;
        EXPECT_GT(film.times.size(), 0u);
        if (c.removeTrack) {
            fs::rename("elsewhere.mp3", "track1.mp3");
        }
    }
}

// Nothing of a film anywhere in the folder: neither the asked-for name nor a partial file.
std::vector<std::string> FilmLeftovers(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find("film") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST_F(FilmTool, BadInputGivesOneLineAndNoFile) {
    std::ofstream("plain-file") << "not a folder";
    std::ofstream("junk.mp3") << std::string(5000, 'x');
    fs::create_directory("junk");
    fs::copy("Scene.dat", "junk/Scene.dat");
    fs::copy("Textures.dat", "junk/Textures.dat");
    fs::copy("junk.mp3", "junk/track1.mp3");
    const std::pair<const char*, int> cases[] = {
        {"--video film.avi", 2},
        {"--video film", 2},
        {"--video film.mp4 --out 'x%d.png'", 2},
        {"--video film.mp4 --bench", 2},
        {"--video film.mp4 --fps 0", 2},
        {"--video film.mp4 --fps 241", 2},
        {"--video film.mp4 --fps 1.5", 2},
        {"--video film.mp4 --quality 52", 2},
        {"--video film.mp4 --quality -1", 2},
        {"--video film.mp4 --preset warp", 2},
        {"--video film.mp4 --ticks 1:10:2", 2},
        {"--fps 30 --ticks 1:2", 2},
        {"--preset fast --ticks 1:2", 2},
        {"--video film.mp4 --size 321x240", 2},
        {"--video plain-file/film.mp4 --ticks 1:2", 2},
        {"--video /proc/film.mp4 --ticks 1:2", 2},
        {"--video film.mp4 --ticks 1:2 --data junk", 2},
    };
    for (const auto& [arguments, code] : cases) {
        const ToolResult r = Render(arguments);
        EXPECT_EQ(r.code, code) << arguments << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << arguments << ": " << r.err;
        EXPECT_EQ(r.err.rfind("kelvarn-render: ", 0), 0u) << r.err;
        EXPECT_EQ(FilmLeftovers(folder()), std::vector<std::string>{}) << arguments;
    }
    EXPECT_NE(Render("--help").out.find("--video"), std::string::npos);
}

TEST_F(FilmTool, AFullDiskFailsTheCaptureAndLeavesNothing) {
    fs::create_directory("small");
    // A 64 KiB file system takes the header and a few frames, not the film.
    if (geteuid() != 0 || mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root: the full-disk case is not run";
    }
    const ToolResult r = Render("--ticks 1:120 --quality 0 --video small/film.mp4");
    const std::vector<std::string> left = FilmLeftovers("small");
    umount2("small", MNT_DETACH);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(left, std::vector<std::string>{});
}

// Starts the tool with its output to a pseudo-terminal; returns what the terminal showed.
std::string RunOnTerminal(const std::string& arguments) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        const std::string command =
            std::string(KELVARN_RENDER_PATH) + " --data . --size 320x240 " + arguments;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the child has closed its side
        }
        shown.append(buffer, size_t(n));
    }
    close(terminal);
    waitpid(pid, nullptr, 0);
    return shown;
}

TEST_F(FilmTool, AProgressLineShowsOnATerminalUnlessQuiet) {
    const std::string shown = RunOnTerminal("--ticks 1:40 --video film.mp4");
    // Redrawn in place, it ends with every frame done.
    EXPECT_NE(shown.find("\rframe 120/120, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" fps, 0:00 left"), std::string::npos) << shown;
    EXPECT_EQ(RunOnTerminal("--ticks 1:40 --video film.mp4 --quiet"), "");
}

TEST_F(FilmTool, AnInterruptedCaptureLeavesNothing) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(KELVARN_RENDER_PATH, KELVARN_RENDER_PATH, "--data", ".", "--size", "320x240",
              "--video", "film.mp4", "--preset", "veryslow", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Interrupted once the partial file is being written.
    bool writing = false;
    for (int i = 0; i < 500 && !writing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        writing = !FilmLeftovers(folder()).empty();
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(writing);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(FilmLeftovers(folder()), std::vector<std::string>{});
}

} // namespace
} // namespace kelvarn::filmtest
