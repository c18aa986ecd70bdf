// The demo's own frames on the OpenGL device against the software device's, at a dozen ticks
// across the whole demo (the open sky with the clouds, flares, the mirror pool, the braziers'
// particles, the sculptures, the scroller over them): each within 30 dB of PSNR, and no 32 x 32
// block with a mean absolute difference above 24. Needs the demo's data (the build makes it
// unless KELVARN_DATA is off) and an OpenGL driver; skipped, with the reason, without either.
#include "tools/render/FrameDiff.h"
#include "tools/render/OffscreenEngine.h"

#include "platform/d3dx/dxtrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace kelvarn::rendertest {
namespace {

constexpr UINT kWidth = 480, kHeight = 270;
constexpr uint32_t kTicks[] = {1, 401, 801, 1001, 1201, 1501, 1901, 2201, 2701, 3201, 3801, 4301};

std::vector<std::vector<uint32_t>> DemoFrames(DeviceKind device) {
    auto e = std::make_unique<Engine>();
    render::OffscreenEngine run(*e, kWidth, kHeight, 0, device);
    std::vector<std::vector<uint32_t>> frames;
    if (!run.hasDevice()) {
        ADD_FAILURE() << "no device";
        return frames;
    }
    size_t next = 0;
    for (uint32_t tick = 1; next < std::size(kTicks); ++tick) {
        run.advanceTick();
        if (tick != kTicks[next]) {
            continue;
        }
        run.renderFrame();
        std::vector<uint32_t> pixels;
        EXPECT_EQ(ReadBackBuffer(e->device, pixels, nullptr, nullptr), D3D_OK);
        frames.push_back(std::move(pixels));
        ++next;
    }
    return frames;
}

TEST(DeviceFrames, OpenGlFramesMatchTheSoftwareDevicesAcrossTheDemo) {
    std::string reason;
    if (!OpenGlAvailable(&reason)) {
        GTEST_SKIP() << "no usable OpenGL driver: " << reason;
    }
    const std::filesystem::path data = KELVARN_DEMO_DATA;
    if (!std::filesystem::exists(data / "Scene.dat") ||
        !std::filesystem::exists(data / "Textures.dat")) {
        GTEST_SKIP() << "no demo data in " << data;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(data);
    ScopedTraceCapture traces;
    std::vector<std::vector<uint32_t>> sw = DemoFrames(DeviceKind::Software);
    std::vector<std::vector<uint32_t>> gl = DemoFrames(DeviceKind::OpenGL);
    std::filesystem::current_path(previous);
    ASSERT_EQ(sw.size(), std::size(kTicks));
    ASSERT_EQ(gl.size(), std::size(kTicks));
    for (size_t i = 0; i < std::size(kTicks); ++i) {
        render::FrameDiff d = render::CompareFrames(sw[i], gl[i], kWidth, kHeight);
        std::printf("tick %4u: PSNR %.2f dB, worst 32x32 block MAD %.2f at (%d, %d)\n", kTicks[i],
                    d.psnr, d.worstBlockMad, d.worstBlockX, d.worstBlockY);
        EXPECT_GE(d.psnr, 30.0) << "tick " << kTicks[i];
        EXPECT_LE(d.worstBlockMad, 24.0) << "tick " << kTicks[i];
    }
    for (const TraceRecord& r : traces.records()) {
        ADD_FAILURE() << "trace: " << r.file << ":" << r.line << " " << r.message;
    }
}

} // namespace
} // namespace kelvarn::rendertest
