// Textures and vertex buffers of the software device. Owned by the device that created them;
// the rasterizer reads texture levels through TexData, never through the interface.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace kelvarn::sw {

class DeviceImpl;
struct LevelTable;

constexpr UINT kMaxTextureSize = 8192;
constexpr UINT kMaxLevels = 14; // 8192 down to 1

// The texels of every level of a texture, level 0 first, each level rows of width texels.
struct TexData {
    std::vector<uint32_t> texels;
    // Every texel paired with the one below it (the last row with the first), in rows of
    // width + 1 pairs whose last pair repeats the first: the 2 x 2 footprint that bilinear
    // filtering reads at (x, y), wrapping included, is the 16 bytes at pair (x, y). Made when a
    // span routine that reads pairs first needs them, remade after the texels change.
    std::vector<uint64_t> pairs;
    bool pairsCurrent = false;
};

struct TexLevel {
    UINT width;
    UINT height;
    size_t offset;     // in texels from the start of TexData::texels
    size_t pairOffset; // in pairs from the start of TexData::pairs
};

// The link from a resource to the device that made it; cut when the device goes first.
class ResourceLink {
public:
    void orphan() { device_ = nullptr; }
    bool madeBy(const DeviceImpl* device) const { return device_ == device; }

protected:
    DeviceImpl* device_ = nullptr;
};

// Shared reference count of every resource.
template <class Interface> class Resource : public Interface, public ResourceLink {
public:
    explicit Resource(DeviceImpl* device);
    HRESULT QueryInterface(REFIID, void** ppvObj) override {
        if (ppvObj) {
            *ppvObj = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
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
    std::atomic<ULONG> refs_{1};
    DWORD priority_ = 0;
};

class TextureImpl final : public Resource<IDirect3DTexture8> {
public:
    static HRESULT create(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, TextureImpl** out);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levelCount_; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    // For the rasterizer: the live texels, and the batch that last read them.
    const TexData* data() const { return live_; }
    // The live texels' pairs (see TexData), made now if they are not current.
    const uint64_t* pairs();
    const TexLevel& level(UINT i) const { return levels_[i]; }
    bool opaque() const { return format_ == D3DFMT_X8R8G8B8; }
    uint64_t lastUseBatch = ~0ull;
    // The level table the snapshots of the batch share (see DeviceImpl::levelTable).
    struct {
        const LevelTable* table = nullptr;
        uint64_t batch = ~0ull;
        const TexData* data = nullptr;
        DWORD first = 0;
        bool pairs = false;
    } levelTable;

    // Gives pending work the current texels for keeps and carries on with a copy.
    void detachForWriting();
    // Takes back texels pending work no longer reads.
    void recycle(TexData* old);

private:
    explicit TextureImpl(DeviceImpl* device) : Resource(device) {}
    ~TextureImpl() override;
    void rebuildMips();

    UINT width_ = 0, height_ = 0;
    DWORD levelCount_ = 0, lod_ = 0, usage_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DPOOL pool_ = D3DPOOL_MANAGED;
    TexLevel levels_[kMaxLevels] = {};
    uint32_t lockedMask_ = 0;
    uint32_t readOnlyMask_ = 0; // levels locked with D3DLOCK_READONLY: no mip rebuild
    TexData* live_ = nullptr;
    std::vector<TexData*> spares_; // copies pending work gave back, reused by later locks
};

class VertexBufferImpl final : public Resource<IDirect3DVertexBuffer8> {
public:
    static HRESULT create(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                          VertexBufferImpl** out);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const uint8_t* bytes() const { return data_.data(); }
    UINT length() const { return (UINT)data_.size(); }

private:
    explicit VertexBufferImpl(DeviceImpl* device) : Resource(device) {}
    std::vector<uint8_t> data_;
    DWORD usage_ = 0, fvf_ = 0;
    D3DPOOL pool_ = D3DPOOL_MANAGED;
    int locks_ = 0;
};

} // namespace kelvarn::sw
