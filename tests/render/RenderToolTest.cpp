// kelvarn-render end to end on the fixture room: its outputs, and one line with exit code 2
// for bad arguments and missing data.
#include "tests/render/RenderTestSupport.h"

#include "platform/d3d8/kelvarn_d3d8.h"
#include "tests/support/ToolRun.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace kelvarn::rendertest {
namespace {

using Result = ToolResult;

// environment: a prefix of the command, such as "env NAME=VALUE", or empty.
Result RunTool(const std::string& arguments, const std::string& environment = "") {
    return ::RunTool((environment.empty() ? "" : environment + " ") + KELVARN_RENDER_PATH,
                     arguments);
}

// Counts line ends, so a last line without one is left out: "a\nb" gives 1.
size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A PNG's width and height from its header.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    // The zero fill makes a missing or very short file fail the signature check and return {0, 0}.
    unsigned char h[24] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    // PNG numbers are big-endian, so the bytes 0, 0, 1, 0 give 256. Width is at offset 16 and
    // height at 20, after the signature and the first chunk's length and type.
    auto be = [&](int at) {
        return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) |
               h[at + 3];
    };
    if (std::memcmp(h, "\x89PNG", 4) != 0) {
        return {0, 0};
    }
    return {be(16), be(20)};
}

TEST(RenderTool, BadArgumentsAndMissingDataGiveOneLineAndExitCode2) {
    ScratchFolder folder;
    folder.writeRoom();
    std::filesystem::create_directory("empty");
    // Archives without the scene entry.
    std::filesystem::create_directory("noscene");
    std::filesystem::copy_file("Textures.dat", "noscene/Scene.dat");
    std::filesystem::copy_file("Textures.dat", "noscene/Textures.dat");
    const char* cases[] = {
        "",
        "--size 64x48",
        "--data .",
        "--data . --size 64",
        "--data . --size 0x48",
        "--data . --size 64x48x2",
        "--data . --size 64x48 --ticks 5:1",
        "--data . --size 64x48 --ticks 0:10",
        "--data . --size 64x48 --ticks 1:4501",
        "--data . --size 64x48 --ticks 1:10:0",
        "--data . --size 64x48 --threads 0",
        "--data . --size 64x48 --threads many",
        "--data . --size 64x48 --out frame.png",
        "--data . --size 64x48 --out '%s.png'",
        "--data . --size 64x48 --out '%d-%d.png'",
        "--data . --size 64x48 --frobnicate",
        "--data . --size 64x48 --out",
        "--data . --size 64x48 --device vulkan",
        "--data . --size 64x48 --device",
        "--data missing --size 64x48",
        "--data empty --size 64x48",
        "--data noscene --size 64x48",
    };
    for (const char* arguments : cases) {
        const Result r = RunTool(arguments);
        EXPECT_EQ(r.code, 2) << arguments;
        EXPECT_EQ(Lines(r.err), 1u) << arguments << ": " << r.err;
        EXPECT_EQ(r.err.rfind("kelvarn-render: ", 0), 0u) << r.err;
    }
    const Result help = RunTool("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--dump-textures"), std::string::npos);
}

TEST(RenderTool, FramesCameraTexturesAndBench) {
    ScratchFolder folder;
    folder.writeRoom();
    // The range is first:last:step with the last tick included, so 190:210:10 renders 190, 200 and
    // 210. Neither shots nor dump exists beforehand.
    const Result frames = RunTool("--data . --size 96x64 --ticks 190:210:10 --out shots/%04d.png "
                                  "--camera --dump-textures dump --threads 2");
    ASSERT_EQ(frames.code, 0) << frames.err;
    for (const char* name : {"shots/0190.png", "shots/0200.png", "shots/0210.png"}) {
        EXPECT_EQ(PngSize(name), (std::pair<uint32_t, uint32_t>{96, 64})) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("shots/0191.png"));
    for (const char* name :
         {"dump/noise0.png", "dump/noise1.png", "dump/noise2.png", "dump/cloud.png"}) {
        EXPECT_EQ(PngSize(name), (std::pair<uint32_t, uint32_t>{256, 256})) << name;
    }
    // One line per rendered tick; the fixture's camera circles at radius 400, height 200.
    ASSERT_EQ(Lines(frames.out), 3u) << frames.out;
    float x = 0, y = 0, z = 0;
    unsigned tick = 0;
    ASSERT_EQ(
        std::sscanf(frames.out.c_str(), "{\"tick\": %u, \"eye\": [%f, %f, %f]", &tick, &x, &y, &z),
        4)
        << frames.out;
    EXPECT_EQ(tick, 190u);
    // On a circle the distance from the centre is the same at every angle, so the check needs no
    // expected x and y for tick 190.
    EXPECT_NEAR(std::sqrt(x * x + y * y), 400.0f, 2.0f);
    EXPECT_NEAR(z, 200.0f, 0.01f);
    EXPECT_NE(frames.out.find("\"lookAt\": [0, 0, 120]"), std::string::npos) << frames.out;

    // Without a step, 1:40 renders every tick, hence the 40 frames looked for below.
    const Result bench = RunTool("--data . --size 64x48 --ticks 1:40 --bench --threads 2");
    ASSERT_EQ(bench.code, 0) << bench.err;
    for (const char* key :
         {"\"fps\"", "\"median\"", "\"p5\"", "\"p95\"", "\"pass_ms\"", "\"bsp\"", "\"mirrors\"",
          "\"particles\"", "\"threads\": 2", "\"frames\": 40", "\"pixels_shaded\""}) {
        EXPECT_NE(bench.out.find(key), std::string::npos) << key << " in " << bench.out;
    }
}

// The OpenGL device draws the frames where a driver is found; where none is (here: a vendor list
// that names no library), one line says why and the exit code is 1.
TEST(RenderTool, TheOpenGlDeviceOrOneLineSayingWhyThereIsNone) {
    ScratchFolder folder;
    folder.writeRoom();
    const Result none = RunTool("--data . --size 64x48 --ticks 1:2 --device gl",
                                "env __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(Lines(none.err), 1u) << none.err;
    EXPECT_EQ(none.err.rfind("kelvarn-render: --device gl: no usable OpenGL driver: ", 0), 0u)
        << none.err;

    std::string reason;
    if (!OpenGlAvailable(&reason)) {
        GTEST_SKIP() << "no usable OpenGL driver: " << reason;
    }
    const Result frames =
        RunTool("--data . --size 96x64 --ticks 199:200 --device gl --out gl/%04d.png --bench");
    ASSERT_EQ(frames.code, 0) << frames.err;
    for (const char* name : {"gl/0199.png", "gl/0200.png"}) {
        EXPECT_EQ(PngSize(name), (std::pair<uint32_t, uint32_t>{96, 64})) << name;
    }
    EXPECT_NE(frames.out.find("\"device\": \"gl\""), std::string::npos) << frames.out;
}

} // namespace
} // namespace kelvarn::rendertest
