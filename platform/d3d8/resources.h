// The front's resources: textures and vertex buffers with their lock rules and reference counts.
// A texture's texels live in its backend's TextureStorage; the front checks every lock, keeps the
// levels' sizes and rebuilds the smaller levels when level 0 was written. A vertex buffer's
// bytes live here; the backend hears of it before they may change or go.
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/ref_counted.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kelvarn::d3d8 {

class DeviceImpl;

// The link from a resource to the device that made it; cut when the device goes first.
class ResourceLink {
public:
    virtual void orphan() { device_ = nullptr; }
    bool madeBy(const DeviceImpl* device) const { return device_ == device; }

protected:
    DeviceImpl* device_ = nullptr;
};

// Shared reference count of every resource.
template <class Interface> class Resource : public RefCounted<Interface>, public ResourceLink {
public:
    explicit Resource(DeviceImpl* device);
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD p) override {
        DWORD old = priority_;
        priority_ = p;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}

protected:
    ~Resource() override;

private:
    DWORD priority_ = 0;
};

class TextureImpl final : public Resource<IDirect3DTexture8> {
public:
    static HRESULT create(DeviceImpl* device, Backend& backend, UINT width, UINT height,
                          UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          TextureImpl** out);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return shape_.levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    // For the backends.
    TextureStorage* storage() const { return storage_; }
    const TextureShape& shape() const { return shape_; }
    DWORD lod() const { return lod_; }
    void orphan() override;

private:
    explicit TextureImpl(DeviceImpl* device) : Resource(device) {}
    ~TextureImpl() override;
    void rebuildMips();

    TextureShape shape_{};
    DWORD lod_ = 0, usage_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DPOOL pool_ = D3DPOOL_MANAGED;
    uint32_t lockedMask_ = 0;
    uint32_t readOnlyMask_ = 0; // levels locked with D3DLOCK_READONLY: no mip rebuild
    TextureStorage* storage_ = nullptr;
    Backend* backend_ = nullptr; // nullptr once the device is gone
};

class VertexBufferImpl final : public Resource<IDirect3DVertexBuffer8> {
public:
    static HRESULT create(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                          VertexBufferImpl** out);
    ~VertexBufferImpl() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const uint8_t* bytes() const { return data_.data(); }
    UINT length() const { return (UINT)data_.size(); }
    // Moves at every unlock, to a value no buffer of the process had before (0 until the first).
    uint64_t version() const { return version_; }

private:
    explicit VertexBufferImpl(DeviceImpl* device) : Resource(device) {}
    std::vector<uint8_t> data_;
    DWORD usage_ = 0, fvf_ = 0;
    D3DPOOL pool_ = D3DPOOL_MANAGED;
    int locks_ = 0;
    uint64_t version_ = 0;
};

} // namespace kelvarn::d3d8
