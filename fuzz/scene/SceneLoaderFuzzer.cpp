// The scene loader on the offscreen device: any input loads into a scene that animates and
// tears down without reading past the buffer.
#include "GFX/Engine.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3dx/dxtrace.h"

#include <cstdlib>
#include <memory>

namespace {

void DropTrace(const kelvarn::TraceRecord&, void*) {}

IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        IDirect3DDevice8* d = nullptr;
        kelvarn::CreateOffscreenDevice(32, 32, 1, &d);
        kelvarn::SetTraceRecorder(DropTrace, nullptr);
        return d;
    }();
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto e = std::make_unique<Engine>();
    e->device = Device();
    e->createSceneRoots();
    // The input lives in a buffer of exactly its size, so any read past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, copy.get());
    e->loadSceneFromMemory(copy.get(), size);
    for (uint32_t tick = 0; tick < 3000; tick += 997) {
        e->tickCount = tick;
        e->updateCamera();
        e->animateChildren(e->sceneRoot);
    }
    e->destroyScene();
    std::free(e->sceneRoot);
    std::free(e->bspRoot);
    return 0;
}
