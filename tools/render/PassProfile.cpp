/*
 * Draws one frame in separately timed passes and adds the times to running totals. ProfileFrame
 * sets the render state for each pass itself, and a Stopwatch lap after the pass waits for the
 * device, so work still queued is not charged to the next one. Dividing a total by times.frames
 * gives the mean per frame.
 */
#include "tools/render/PassProfile.h"

#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/d3dx8.h"
#include "tools/render/OffscreenEngine.h"

#include <chrono>

namespace kelvarn::render {

namespace {

class Stopwatch {
public:
    explicit Stopwatch(IDirect3DDevice8* device) : device_(device) {}
    // Drains the device and returns the milliseconds since the last call.
    double lap() {
        // Without the wait the clock would measure only the queuing of the draw calls.
        FinishDevice(device_);
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
        return ms;
    }

private:
    IDirect3DDevice8* device_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace

void ProfileFrame(Engine& e, PassTimes& times) {
    IDirect3DDevice8* d = e.device;
    // Without a device or a loaded scene nothing is added, and the frame is not counted either.
    if (!d || !e.bspRoot || !e.sceneRoot) {
        return;
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    Stopwatch watch(d);
    // Discards the time of work left over from before this frame, which would otherwise count as
    // clearing.
    watch.lap();

    e.beginFrame();
    times.clear += watch.lap();

    d->SetTransform(D3DTS_VIEW, &e.viewMatrix);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Every pixel passes but still writes its depth, so drawing order decides between the BSP
    // polygons, and the meshes are then tested against the depth they leave.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    e.drawBspNode(e.bspRoot);
    times.bsp += watch.lap();

    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    e.drawMeshNodes(e.sceneRoot);
    times.meshes += watch.lap();

    d->SetRenderState(D3DRS_STENCILREF, 1);
    e.drawMirrorNodes(e.sceneRoot);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    times.mirrors += watch.lap();

    d->SetTransform(D3DTS_VIEW, &identity);
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    e.drawFlareNodes(e.sceneRoot);
    times.flares += watch.lap();
    e.drawEmitterNodes(e.sceneRoot);
    // The flares and particles drew with an identity view; the camera's view goes back before
    // finishScene.
    d->SetTransform(D3DTS_VIEW, &e.viewMatrix);
    times.particles += watch.lap();

    e.finishScene();
    times.present += watch.lap();
    if (e.tickCount >= kScrollerStartTick) {
        e.drawScroller(static_cast<int>(e.tickCount - kScrollerStartTick));
        times.scroller += watch.lap();
    }
    e.endFrame();
    times.present += watch.lap();
    ++times.frames;
}

} // namespace kelvarn::render
