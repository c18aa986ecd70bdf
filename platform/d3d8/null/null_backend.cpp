#include "platform/d3d8/null/null_backend.h"

#include "platform/d3d8/device.h"

#include <cstring>

namespace kelvarn::null {

namespace {

class NullTexture final : public d3d8::TextureStorage {
public:
    NullTexture(const d3d8::TextureShape& shape, unsigned* alive) : alive_(alive) {
        for (UINT i = 0; i < shape.levels; ++i) {
            UINT w = d3d8::LevelSide(shape.width, i), h = d3d8::LevelSide(shape.height, i);
            levels_.push_back({std::vector<uint32_t>((size_t)w * h), w});
        }
        ++*alive_;
    }
    ~NullTexture() override { --*alive_; }
    d3d8::LockedLevel lock(UINT level, bool) override {
        return {levels_[level].texels.data(), levels_[level].width * 4};
    }
    void unlock(UINT, bool) override {}

private:
    struct Level {
        std::vector<uint32_t> texels;
        UINT width;
    };
    std::vector<Level> levels_;
    unsigned* alive_;
};

} // namespace

void NullBackend::resize(UINT width, UINT height) {
    width_ = width;
    height_ = height;
}

d3d8::TextureStorage* NullBackend::createTexture(const d3d8::TextureShape& shape) {
    return new NullTexture(shape, &log_->texturesAlive);
}

void NullBackend::destroyTexture(d3d8::TextureStorage* storage) {
    delete storage;
}

void NullBackend::derive(const d3d8::DeviceState& state, d3d8::DerivedParts changed) {
    log_->derives.push_back(DeriveRecord{changed, state});
}

void NullBackend::draw(const d3d8::DrawCall& call) {
    log_->draws.push_back(DrawRecord{call.primitive, call.primitives, call.stride, call.buffer,
                                     call.bufferVersion, call.bufferOffset,
                                     log_->derives.size() - 1});
}

void NullBackend::clear(const d3d8::ClearCall& call) {
    log_->clears.push_back(ClearRecord{{call.rects, call.rects + call.rectCount},
                                       call.color,
                                       call.depth,
                                       call.stencil,
                                       call.argb,
                                       call.z,
                                       call.stencilValue});
}

void NullBackend::readBack(void* dst, size_t dstPitch) {
    for (UINT y = 0; y < height_; ++y) {
        std::memset(static_cast<uint8_t*>(dst) + y * dstPitch, 0, (size_t)width_ * 4);
    }
}

IDirect3DDevice8* CreateNullDevice(UINT width, UINT height, std::shared_ptr<NullBackend::Log> log) {
    return new d3d8::DeviceImpl(std::make_unique<NullBackend>(std::move(log)), nullptr, 0, nullptr,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, width, height, true);
}

} // namespace kelvarn::null
