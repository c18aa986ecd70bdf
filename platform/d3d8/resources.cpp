#include "platform/d3d8/resources.h"

#include "platform/d3d8/device.h"

#include <cstring>

namespace kelvarn::d3d8 {

template <class Interface> Resource<Interface>::Resource(DeviceImpl* device) {
    device_ = device;
    if (device_) {
        device_->registerResource(this);
    }
}

template <class Interface> Resource<Interface>::~Resource() {
    if (device_) {
        device_->unregisterResource(this);
    }
}

template <class Interface> HRESULT Resource<Interface>::GetDevice(IDirect3DDevice8** ppDevice) {
    if (!ppDevice) {
        return D3DERR_INVALIDCALL;
    }
    *ppDevice = device_;
    if (!device_) {
        return D3DERR_INVALIDCALL;
    }
    device_->AddRef();
    return D3D_OK;
}

template class Resource<IDirect3DTexture8>;
template class Resource<IDirect3DVertexBuffer8>;

// ---- textures

namespace {

struct LevelDims {
    UINT width, height;
};

} // namespace

HRESULT TextureImpl::create(DeviceImpl* device, Backend& backend, UINT width, UINT height,
                            UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            TextureImpl** out) {
    *out = nullptr;
    // Sizes are checked before anything is allocated.
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        return D3DERR_INVALIDCALL;
    }
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) {
        return D3DERR_INVALIDCALL;
    }
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        ++full;
    }
    if (levels == 0 || levels > full) {
        levels = full;
    }
    auto* t = new TextureImpl(device);
    t->shape_ = TextureShape{width, height, levels, format == D3DFMT_X8R8G8B8};
    t->usage_ = usage;
    t->format_ = format;
    t->pool_ = pool;
    t->backend_ = &backend;
    t->storage_ = backend.createTexture(t->shape_);
    *out = t;
    return D3D_OK;
}

TextureImpl::~TextureImpl() {
    if (backend_) {
        backend_->destroyTexture(storage_);
    } else {
        delete storage_;
    }
}

void TextureImpl::orphan() {
    ResourceLink::orphan();
    backend_ = nullptr;
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= shape_.levels) {
        return D3DERR_INVALIDCALL;
    }
    UINT w = LevelSide(shape_.width, level), h = LevelSide(shape_.height, level);
    *desc = D3DSURFACE_DESC{format_,   D3DRTYPE_SURFACE,    usage_, pool_,
                            w * h * 4, D3DMULTISAMPLE_NONE, w,      h};
    return D3D_OK;
}

DWORD TextureImpl::SetLOD(DWORD lod) {
    DWORD old = lod_;
    lod_ = lod < shape_.levels ? lod : shape_.levels - 1;
    // The next draw samples from the new first level, even with every device state the same.
    if (device_ && lod_ != old) {
        device_->textureChanged(this);
    }
    return old;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || level >= shape_.levels || (lockedMask_ & (1u << level))) {
        return D3DERR_INVALIDCALL;
    }
    UINT w = LevelSide(shape_.width, level), h = LevelSide(shape_.height, level);
    LONG x = 0, y = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || (UINT)rect->right > w || (UINT)rect->bottom > h) {
            return D3DERR_INVALIDCALL;
        }
        x = rect->left;
        y = rect->top;
    }
    const bool readOnly = (flags & D3DLOCK_READONLY) != 0;
    if (readOnly) {
        readOnlyMask_ |= 1u << level;
    }
    LockedLevel l = storage_->lock(level, readOnly);
    if (!readOnly && device_) {
        device_->textureChanged(this);
    }
    lockedMask_ |= 1u << level;
    locked->Pitch = (INT)l.pitch;
    locked->pBits = reinterpret_cast<uint8_t*>(l.texels) + (size_t)y * l.pitch + (size_t)x * 4;
    return D3D_OK;
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    if (level >= shape_.levels || !(lockedMask_ & (1u << level))) {
        return D3DERR_INVALIDCALL;
    }
    lockedMask_ &= ~(1u << level);
    const bool readOnly = (readOnlyMask_ & (1u << level)) != 0;
    readOnlyMask_ &= ~(1u << level);
    storage_->unlock(level, !readOnly);
    if (readOnly) {
        return D3D_OK;
    }
    if (level == 0) {
        rebuildMips();
    }
    if (device_) {
        device_->textureChanged(this);
    }
    return D3D_OK;
}

// Each texel of a smaller level is the rounded mean of the 2 x 2 (or 2 x 1 on a thin level)
// texels above it, channel by channel.
void TextureImpl::rebuildMips() {
    for (UINT i = 1; i < shape_.levels; ++i) {
        const LevelDims src{LevelSide(shape_.width, i - 1), LevelSide(shape_.height, i - 1)};
        const LevelDims dst{LevelSide(shape_.width, i), LevelSide(shape_.height, i)};
        // The storage keeps its levels' rows packed, a row of width texels after another.
        const uint32_t* s = storage_->lock(i - 1, true).texels;
        uint32_t* d = storage_->lock(i, false).texels;
        UINT fx = src.width > 1 ? 2 : 1, fy = src.height > 1 ? 2 : 1;
        UINT n = fx * fy;
        if (n == 4) {
            // 2 x 2: all four channels at once in two 16-bit lanes each, same rounding.
            for (UINT y = 0; y < dst.height; ++y) {
                const uint32_t* r0 = s + (size_t)(2 * y) * src.width;
                const uint32_t* r1 = r0 + src.width;
                for (UINT x = 0; x < dst.width; ++x) {
                    const uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x],
                                   e = r1[2 * x + 1];
                    const uint32_t lo = (a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) +
                                        (e & 0x00FF00FF) + 0x00020002;
                    const uint32_t hi = ((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) +
                                        ((c >> 8) & 0x00FF00FF) + ((e >> 8) & 0x00FF00FF) +
                                        0x00020002;
                    d[(size_t)y * dst.width + x] =
                        ((lo >> 2) & 0x00FF00FF) | (((hi >> 2) & 0x00FF00FF) << 8);
                }
            }
            storage_->unlock(i, true);
            storage_->unlock(i - 1, false);
            continue;
        }
        for (UINT y = 0; y < dst.height; ++y) {
            for (UINT x = 0; x < dst.width; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (UINT j = 0; j < fy; ++j) {
                    for (UINT k = 0; k < fx; ++k) {
                        uint32_t t = s[(size_t)(y * fy + j) * src.width + x * fx + k];
                        for (int c = 0; c < 4; ++c) {
                            sum[c] += (t >> (8 * c)) & 0xff;
                        }
                    }
                }
                uint32_t out = 0;
                for (int c = 0; c < 4; ++c) {
                    out |= ((sum[c] + n / 2) / n) << (8 * c);
                }
                d[(size_t)y * dst.width + x] = out;
            }
        }
        storage_->unlock(i, true);
        storage_->unlock(i - 1, false);
    }
}

// ---- vertex buffers

HRESULT VertexBufferImpl::create(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf,
                                 D3DPOOL pool, VertexBufferImpl** out) {
    *out = nullptr;
    constexpr UINT kMaxBuffer = 256u << 20;
    if (length == 0 || length > kMaxBuffer) {
        return D3DERR_INVALIDCALL;
    }
    auto* vb = new VertexBufferImpl(device);
    vb->data_.assign(length, 0);
    vb->usage_ = usage;
    vb->fvf_ = fvf;
    vb->pool_ = pool;
    *out = vb;
    return D3D_OK;
}

VertexBufferImpl::~VertexBufferImpl() {
    if (device_) {
        device_->backend().vertexBufferChanging(this);
    }
}

HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data) {
        return D3DERR_INVALIDCALL;
    }
    *data = nullptr;
    UINT length = (UINT)data_.size();
    if (offset > length || (size && (uint64_t)offset + size > length)) {
        return D3DERR_INVALIDCALL;
    }
    // A backend may still read the bytes for draws it has not run yet.
    if (device_ && !(flags & D3DLOCK_READONLY)) {
        device_->backend().vertexBufferChanging(this);
    }
    ++locks_;
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT VertexBufferImpl::Unlock() {
    if (locks_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    --locks_;
    // Versions are unique across buffers: a buffer made where a released one was, at the same
    // address, never looks like the old one's bytes to a backend that keeps copies.
    static std::atomic<uint64_t> versions{0};
    version_ = ++versions;
    return D3D_OK;
}

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = D3DVERTEXBUFFER_DESC{
        D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, (UINT)data_.size(), fvf_};
    return D3D_OK;
}

} // namespace kelvarn::d3d8
