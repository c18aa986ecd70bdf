// kelvarn-render: the demo's engine offscreen, tick by tick, writing frames, a film or
// frame-rate figures. See Options.cpp for the command line.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "tools/render/FilmCapture.h"
#include "tools/render/OffscreenEngine.h"
#include "tools/render/Options.h"
#include "tools/render/PassProfile.h"
#include "tools/render/Png.h"
#include "tools/render/StartupReports.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace kelvarn::render;

namespace {

// For what the caller supplied: the options, the folders and the data archives.
constexpr int kBadInput = 2;
// For what goes wrong after those checks: no device, or a picture that cannot be read back or
// written.
constexpr int kFailure = 1;
// In --bench, every this many rendered frames one more frame of the same tick is drawn pass by
// pass for the milliseconds per pass; it is not among the frame-rate samples.
constexpr uint32_t kProfileEvery = 4;

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "kelvarn-render: %s\n", message.c_str());
    return code;
}

// The p-th percentile (0 to 100) of sorted values, interpolated between neighbours.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0.0;
    }
    // With five values and p = 95, at is 3.8, so the result is 0.2 of the value at index 3 plus
    // 0.8 of the one at index 4. At p = 100 the upper index would run past the end, which the min
    // prevents. The values must already be sorted in ascending order.
    const double at = p / 100.0 * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double t = at - static_cast<double>(below);
    return sorted[below] * (1.0 - t) + sorted[above] * t;
}

void PrintCamera(const Engine& e) {
    // One JSON object per line and per drawn tick. Nine significant digits are enough to restore a
    // 32-bit float exactly.
    std::printf("{\"tick\": %u, \"eye\": [%.9g, %.9g, %.9g], \"lookAt\": [%.9g, %.9g, %.9g], "
                "\"viewDirection\": [%.9g, %.9g, %.9g]}\n",
                e.tickCount, e.eyePosition.x, e.eyePosition.y, e.eyePosition.z, e.lookAtPoint.x,
                e.lookAtPoint.y, e.lookAtPoint.z, e.viewDirection.x, e.viewDirection.y,
                e.viewDirection.z);
}

void PrintBench(const Options& o, UINT threads, const std::vector<double>& frameMs,
                const PassTimes& passes, const kelvarn::DeviceCounters& c) {
    std::vector<double> fps;
    fps.reserve(frameMs.size());
    for (double ms : frameMs) {
        fps.push_back(ms > 0.0 ? 1000.0 / ms : 0.0);
    }
    std::vector<double> ms = frameMs;
    std::sort(fps.begin(), fps.end());
    std::sort(ms.begin(), ms.end());
    const double n = passes.frames > 0 ? passes.frames : 1;
    const double frames = frameMs.empty() ? 1.0 : static_cast<double>(frameMs.size());
    std::printf("{\"device\": \"%s\", \"size\": \"%ux%u\", \"threads\": %u, \"frames\": %zu,\n",
                o.device == kelvarn::DeviceKind::OpenGL ? "gl" : "software", o.width, o.height,
                threads, frameMs.size());
    std::printf(" \"fps\": {\"median\": %.1f, \"p5\": %.1f, \"p95\": %.1f},\n", Percentile(fps, 50),
                Percentile(fps, 5), Percentile(fps, 95));
    std::printf(" \"frame_ms\": {\"median\": %.3f, \"p5\": %.3f, \"p95\": %.3f},\n",
                Percentile(ms, 50), Percentile(ms, 5), Percentile(ms, 95));
    std::printf(" \"pass_ms\": {\"clear\": %.3f, \"bsp\": %.3f, \"meshes\": %.3f, "
                "\"mirrors\": %.3f, \"flares\": %.3f, \"particles\": %.3f, \"scroller\": %.3f, "
                "\"present\": %.3f, \"profiled_frames\": %d},\n",
                passes.clear / n, passes.bsp / n, passes.meshes / n, passes.mirrors / n,
                passes.flares / n, passes.particles / n, passes.scroller / n, passes.present / n,
                passes.frames);
    // Where each frame's thread time went (threads x frame): the engine's own work and the
    // device front's checks on the calling thread, the device's stages, and idle render threads.
    const double wallMs = std::accumulate(frameMs.begin(), frameMs.end(), 0.0) / frames;
    const auto perFrameMs = [&](uint64_t ns) { return static_cast<double>(ns) / 1e6 / frames; };
    const double engineMs = std::max(0.0, wallMs - perFrameMs(c.callerNs));
    const double idleMs = std::max(0.0, threads * wallMs - engineMs - perFrameMs(c.frontEndNs) -
                                            perFrameMs(c.tileNs) - perFrameMs(c.waitNs));
    if (c.callerNs > 0) {
        std::printf(" \"stage_ms\": {\"frame\": %.3f, \"engine\": %.3f, \"front_end\": %.3f, "
                    "\"recording\": %.3f, \"tiles\": %.3f, \"wait\": %.3f, \"idle\": %.3f, "
                    "\"idle_recording\": %.3f, \"idle_flush\": %.3f, \"tile_visits\": %.1f, "
                    "\"tile_visits_away\": %.1f},\n",
                    wallMs, engineMs, perFrameMs(c.frontEndNs), perFrameMs(c.recordNs),
                    perFrameMs(c.tileNs), perFrameMs(c.waitNs), idleMs,
                    perFrameMs(c.idleRecordingNs), perFrameMs(c.idleFlushNs),
                    static_cast<double>(c.tileVisits) / frames,
                    static_cast<double>(c.tileVisitsAway) / frames);
    }
    std::printf(" \"per_frame\": {\"draws\": %.1f, \"triangles_submitted\": %.1f, "
                "\"triangles_culled\": %.1f, \"triangles_clipped\": %.1f, "
                "\"triangles_binned\": %.1f, \"tiles_rendered\": %.1f, "
                "\"tiles_fully_covered\": %.1f, \"pixels_shaded\": %.1f}}\n",
                static_cast<double>(c.draws) / frames,
                static_cast<double>(c.trianglesSubmitted) / frames,
                static_cast<double>(c.trianglesCulled) / frames,
                static_cast<double>(c.trianglesClipped) / frames,
                static_cast<double>(c.trianglesBinned) / frames,
                static_cast<double>(c.tilesRendered) / frames,
                static_cast<double>(c.tilesFullyCovered) / frames,
                static_cast<double>(c.pixelsShaded) / frames);
}

kelvarn::DeviceCounters Minus(const kelvarn::DeviceCounters& a, const kelvarn::DeviceCounters& b) {
    kelvarn::DeviceCounters d;
    d.draws = a.draws - b.draws;
    d.trianglesSubmitted = a.trianglesSubmitted - b.trianglesSubmitted;
    d.trianglesCulled = a.trianglesCulled - b.trianglesCulled;
    d.trianglesClipped = a.trianglesClipped - b.trianglesClipped;
    d.trianglesBinned = a.trianglesBinned - b.trianglesBinned;
    d.tilesRendered = a.tilesRendered - b.tilesRendered;
    d.tilesFullyCovered = a.tilesFullyCovered - b.tilesFullyCovered;
    d.pixelsShaded = a.pixelsShaded - b.pixelsShaded;
    d.frames = a.frames - b.frames;
    d.frontEndNs = a.frontEndNs - b.frontEndNs;
    d.tileNs = a.tileNs - b.tileNs;
    d.waitNs = a.waitNs - b.waitNs;
    d.callerNs = a.callerNs - b.callerNs;
    d.tileVisits = a.tileVisits - b.tileVisits;
    d.tileVisitsAway = a.tileVisitsAway - b.tileVisitsAway;
    d.recordNs = a.recordNs - b.recordNs;
    d.idleRecordingNs = a.idleRecordingNs - b.idleRecordingNs;
    d.idleFlushNs = a.idleFlushNs - b.idleFlushNs;
    return d;
}

kelvarn::DeviceCounters Plus(const kelvarn::DeviceCounters& a, const kelvarn::DeviceCounters& b) {
    kelvarn::DeviceCounters zero;
    // Adds by subtracting the negative, which saves a second list of fields: for 10 and 3 it
    // computes 10 - (0 - 3) = 13. Should the fields be unsigned, the two wraparounds cancel. It
    // relies on a default-made DeviceCounters being all zeros.
    return Minus(a, Minus(zero, b));
}

bool DumpTexture(IDirect3DTexture8* texture, const fs::path& file, std::string& error) {
    D3DLOCKED_RECT r{};
    D3DSURFACE_DESC desc{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) ||
        FAILED(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY))) {
        error = file.string() + ": the texture does not exist or cannot be read";
        return false;
    }
    // Every texel holds its value in all four bytes; the first one is written.
    const bool written = WriteGreyAsPng(file.string(), r.pBits, desc.Width, desc.Height,
                                        static_cast<uint32_t>(r.Pitch), 4, &error);
    texture->UnlockRect(0);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<Options> parsed = ParseOptions(argc, argv, error);
    if (!parsed) {
        return Fail(kBadInput, error);
    }
    Options o = *parsed;
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Every path is made absolute before the working directory becomes the data folder.
    std::error_code ec;
    const fs::path data = fs::absolute(o.dataDir, ec);
    if (ec || !fs::is_directory(data, ec)) {
        return Fail(kBadInput, o.dataDir + ": no such folder");
    }
    for (const char* name : {"Scene.dat", "Textures.dat"}) {
        if (!fs::is_regular_file(data / name, ec)) {
            return Fail(kBadInput, (data / name).string() + ": missing");
        }
    }
    if (!o.outPattern.empty()) {
        o.outPattern = fs::absolute(o.outPattern, ec).string();
        std::string first;
        FormatTickPath(o.outPattern, o.firstTick, first, error);
        fs::create_directories(fs::path(first).parent_path(), ec);
        if (ec) {
            return Fail(kBadInput, fs::path(first).parent_path().string() + ": " + ec.message());
        }
    }
    if (!o.videoPath.empty()) {
        o.videoPath = fs::absolute(o.videoPath, ec).string();
        fs::create_directories(fs::path(o.videoPath).parent_path(), ec);
        if (ec) {
            return Fail(kBadInput,
                        fs::path(o.videoPath).parent_path().string() + ": " + ec.message());
        }
    }
    fs::path dumpDir;
    if (!o.dumpTexturesDir.empty()) {
        dumpDir = fs::absolute(o.dumpTexturesDir, ec);
        fs::create_directories(dumpDir, ec);
        if (ec) {
            return Fail(kBadInput, o.dumpTexturesDir + ": " + ec.message());
        }
    }
    if (chdir(data.c_str()) != 0) {
        return Fail(kBadInput, data.string() + ": cannot enter the folder");
    }
    const bool openGl = o.device == kelvarn::DeviceKind::OpenGL;
    if (openGl) {
        // Mesa's llvmpipe takes its thread count from the environment when its context is made.
        if (o.threads > 0) {
            setenv("LP_NUM_THREADS", std::to_string(o.threads).c_str(), 0);
        }
        std::string reason;
        if (!kelvarn::OpenGlAvailable(&reason)) {
            return Fail(kFailure, "--device gl: no usable OpenGL driver: " + reason);
        }
    }
    // The film starts before the engine, so that a fault in the track, the file or the
    // encoder shows at once.
    std::unique_ptr<FilmCapture> film;
    if (!o.videoPath.empty()) {
        int code = kFailure;
        film = FilmCapture::Open(o, data, error, code);
        if (!film) {
            return Fail(code, error);
        }
    }
    auto failRun = [&](const std::string& message) {
        if (film) {
            film->abandon();
        }
        return Fail(kFailure, message);
    };

    StartupReports reports;
    OffscreenEngine run(engine, o.width, o.height,
                        o.threads == 0 && film ? FilmRenderThreads() : o.threads, o.device);
    reports.stop();
    if (!run.hasDevice()) {
        return failRun("the device could not be created");
    }
    if (!reports.empty()) {
        if (film) {
            film->abandon();
        }
        return Fail(kBadInput, data.string() + ": " + reports.summary());
    }
    IDirect3DDevice8* device = engine.device;
    // An OpenGL device's threads are its driver's: llvmpipe's count, where it was given.
    const char* driverThreads = std::getenv("LP_NUM_THREADS");
    const UINT threads = openGl ? (driverThreads ? (UINT)std::atoi(driverThreads) : 0)
                                : kelvarn::GetDeviceThreadCount(device);
    // Before tick 1 the back buffer holds the splash, as start-up presented it.
    if (film && film->timeline().splashFrames() > 0 &&
        !film->add(device, film->timeline().splashFrames(), error)) {
        return failRun(error);
    }

    std::vector<uint32_t> pixels;
    if (!o.outPattern.empty()) {
        pixels.resize(size_t{o.width} * o.height);
    }
    std::vector<double> frameMs;
    frameMs.reserve((o.lastTick - o.firstTick) / o.tickStep + 1);
    PassTimes passes;
    kelvarn::DeviceCounters counted;
    uint32_t rendered = 0;

    for (uint32_t tick = 1; tick <= o.lastTick; ++tick) {
        run.advanceTick();
        // The frames that show this tick: a film's timeline says; pictures and figures take
        // every STEP-th tick of the span once.
        const uint64_t frames =
            film ? film->timeline().framesOfTick(tick)
                 : (tick >= o.firstTick && (tick - o.firstTick) % o.tickStep == 0 ? 1 : 0);
        if (frames == 0) {
            continue;
        }
        if (o.camera) {
            PrintCamera(engine);
        }
        kelvarn::DeviceCounters before;
        kelvarn::GetDeviceCounters(device, &before);
        const auto start = std::chrono::steady_clock::now();
        run.renderFrame();
        kelvarn::FinishDevice(device);
        const auto end = std::chrono::steady_clock::now();
        kelvarn::DeviceCounters after;
        kelvarn::GetDeviceCounters(device, &after);
        counted = Plus(counted, Minus(after, before));
        frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());

        if (!o.outPattern.empty()) {
            std::string path;
            FormatTickPath(o.outPattern, tick, path, error);
            if (FAILED(kelvarn::ReadBackBuffer(device, pixels.data(), o.width * 4))) {
                return failRun(path + ": the frame cannot be read back");
            }
            if (!WriteBgraAsPng(path, pixels.data(), o.width, o.height, o.width * 4, &error)) {
                return failRun(error);
            }
        }
        if (film && !film->add(device, frames, error)) {
            return failRun(error);
        }
        if (o.bench && rendered % kProfileEvery == 0) {
            ProfileFrame(engine, passes);
        }
        ++rendered;
    }

    if (film && !film->finish(error)) {
        return Fail(kFailure, error);
    }
    if (o.bench) {
        PrintBench(o, threads, frameMs, passes, counted);
    }
    if (!dumpDir.empty()) {
        for (int i = 0; i < 3; ++i) {
            const fs::path file = dumpDir / ("noise" + std::to_string(i) + ".png");
            if (!DumpTexture(engine.noiseTextures[i], file, error)) {
                return Fail(kFailure, error);
            }
        }
        if (!DumpTexture(engine.cloudTexture, dumpDir / "cloud.png", error)) {
            return Fail(kFailure, error);
        }
    }
    // --camera and --bench print their results: output that was lost is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        return Fail(kFailure, std::string("standard output: ") + std::strerror(errno));
    }
    return 0;
}
