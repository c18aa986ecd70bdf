// The null backend: records what the front hands it and draws nothing. Tests run the front's
// validation, state tracking and resource rules on it without rasterising, and a new device
// starts from it: every Backend call is here, each doing the least that keeps its contract.
//
// What it keeps: each derive() with the parts that changed and a copy of the state it saw; each
// draw with the index of the derive it draws with; each clear with its rectangles; the number of
// presents. Textures are plain texels in memory. The back buffer reads back as zeros.
#pragma once

#include "platform/d3d8/backend.h"

#include <memory>
#include <vector>

namespace kelvarn::null {

struct DeriveRecord {
    d3d8::DerivedParts changed;
    d3d8::DeviceState state;
};

struct DrawRecord {
    d3d8::Primitive primitive;
    UINT primitives, stride;
    const void* buffer;
    uint64_t bufferVersion;
    UINT bufferOffset;
    size_t derive; // index into NullBackend::Log::derives of the state it draws with
};

struct ClearRecord {
    std::vector<d3d8::ClearRect> rects;
    bool color, depth, stencil;
    uint32_t argb;
    float z;
    uint8_t stencilValue;
};

class NullBackend final : public d3d8::Backend {
public:
    struct Log {
        std::vector<DeriveRecord> derives;
        std::vector<DrawRecord> draws;
        std::vector<ClearRecord> clears;
        unsigned presents = 0;
        unsigned texturesAlive = 0;
    };
    // The log outlives the backend (the device owns the backend; a test keeps the log).
    explicit NullBackend(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    void resize(UINT width, UINT height) override;
    bool attachWindow(void*, bool, const D3DDISPLAYMODE*) override { return true; }
    void showCursor(bool) override {}
    d3d8::TextureStorage* createTexture(const d3d8::TextureShape& shape) override;
    void destroyTexture(d3d8::TextureStorage* storage) override;
    void derive(const d3d8::DeviceState& state, d3d8::DerivedParts changed) override;
    void draw(const d3d8::DrawCall& call) override;
    void clear(const d3d8::ClearCall& call) override;
    void present() override { ++log_->presents; }
    void finish() override {}
    void readBack(void* dst, size_t dstPitch) override;
    void setThreads(unsigned) override {}
    unsigned threads() const override { return 1; }
    void addCounters(DeviceCounters&) const override {}
    void resetCounters() override {}

private:
    std::shared_ptr<Log> log_;
    UINT width_ = 0, height_ = 0;
};

// An offscreen device on a null backend that writes to log.
IDirect3DDevice8* CreateNullDevice(UINT width, UINT height, std::shared_ptr<NullBackend::Log> log);

} // namespace kelvarn::null
