// The page's still and benchmark runs: the demo's start-up and frames on an offscreen device, as
// kelvarn-render makes them, shown in a canvas that fills the page.
//
// A still run takes ticks 1 to N without waiting for real time, draws tick N and sets the page
// title to "tick N". A benchmark run draws the ticks of a range the same way, each frame
// finished and shown, and reports the frame rate (the median of the frames' times) in the page.
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/web/WebLoop.h"
#include "platform/web/kelvarn_web.h"
#include "tools/render/OffscreenEngine.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using kelvarn::render::OffscreenEngine;

namespace {

constexpr int kStillCanvas = 0; // the canvas of a still run: kelvarn-window-0

// Draws the back buffer into the page's still canvas.
bool ShowBackBuffer(IDirect3DDevice8* device, UINT width, UINT height,
                    std::vector<uint32_t>& pixels) {
    UINT w = 0, h = 0;
    if (FAILED(kelvarn::ReadBackBuffer(device, pixels, &w, &h)) || w != width || h != height) {
        return false;
    }
    for (uint32_t& v : pixels) {
        // Bytes B, G, R, A become R, G, B, 255.
        v = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16) | 0xFF000000u;
    }
    kv_canvas_put(kStillCanvas, pixels.data(), (int)width, (int)height);
    return true;
}

void Report(const char* text) {
    EM_ASM(
        {
            if (Module.onStillStatus)
                Module.onStillStatus(UTF8ToString($0));
        },
        text);
}

} // namespace

// Runs ticks 1 to lastTick and shows the frame of every tick from firstTick on that is a
// multiple of step away from it; with bench, reports the frame rate of the frames shown. The
// still run is firstTick = lastTick. Returns 0, or 1 when the device cannot be made.
// openGl 0 draws with the software device instead of WebGL 2.
extern "C" EMSCRIPTEN_KEEPALIVE int kelvarn_still(int firstTick, int lastTick, int step, int width,
                                                  int height, int bench, int openGl) {
    if (chdir("/kelvarn") != 0) {
        Report("the data folder is missing");
        return 1;
    }
    kelvarn::web::SetUnpaced(true);
    kv_canvas_create(kStillCanvas, width, height);
    kv_canvas_show(kStillCanvas, 1);
    OffscreenEngine run(engine, (UINT)width, (UINT)height, 1,
                        openGl ? kelvarn::DeviceKind::OpenGL : kelvarn::DeviceKind::Software);
    if (!run.hasDevice()) {
        Report("the device could not be created");
        return 1;
    }
    std::vector<uint32_t> pixels;
    std::vector<double> frameMs;
    char text[160];
    for (int tick = 1; tick <= lastTick; ++tick) {
        run.advanceTick();
        if (tick >= firstTick && (tick - firstTick) % std::max(step, 1) == 0) {
            // A frame's time is its drawing until the device has finished it; showing it in the
            // page (a read back) is left out, and a benchmark shows only every tenth.
            const double start = emscripten_get_now();
            run.renderFrame();
            kelvarn::FinishDevice(engine.device);
            frameMs.push_back(emscripten_get_now() - start);
            if (!bench || frameMs.size() % 10 == 1 || tick + step > lastTick) {
                ShowBackBuffer(engine.device, (UINT)width, (UINT)height, pixels);
            }
            if (bench) {
                std::snprintf(text, sizeof text, "tick %d: %.1f ms", tick, frameMs.back());
                Report(text);
            }
        }
        kelvarn::web::YieldIfDue();
    }
    if (bench && !frameMs.empty()) {
        std::sort(frameMs.begin(), frameMs.end());
        const double median = frameMs[frameMs.size() / 2];
        std::snprintf(text, sizeof text,
                      "%dx%d: %.1f frames per second (median of %zu frames, %.1f ms)", width,
                      height, 1000.0 / median, frameMs.size(), median);
        EM_ASM(
            {
                if (Module.onBench)
                    Module.onBench(UTF8ToString($0), $1, $2);
            },
            text, 1000.0 / median, (int)frameMs.size());
    }
    std::snprintf(text, sizeof text, "tick %d", lastTick);
    kv_set_title(text);
    return 0;
}
