/*
 * Keeps textures and vertex buffers in system memory and hands out pointers into it when they are
 * locked. A texture's levels lie one after another in a single block, from which the texel pairs
 * for the rasterizer are built on demand. A write lock on a texture that the current batch has
 * used first moves the texture to a fresh copy, so the pending work keeps the old texels; the
 * device holds that old copy until it is recycled. Unlocking level 0 after a write derives the
 * smaller levels again. Vertex buffers need none of this and only count their locks.
 */
#include "platform/d3d8/sw_resources.h"

#include "platform/d3d8/sw_device.h"

#include <bit>
#include <cstring>

namespace kelvarn::sw {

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
    // The caller gets a reference of its own and has to release it, as COM requires.
    device_->AddRef();
    return D3D_OK;
}

// The template's members are defined in this source file, so both uses are instantiated here for
// other files to link against.
template class Resource<IDirect3DTexture8>;
template class Resource<IDirect3DVertexBuffer8>;

// ---- textures

HRESULT TextureImpl::create(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage,
                            D3DFORMAT format, D3DPOOL pool, TextureImpl** out) {
    *out = nullptr;
    // Sizes are checked before anything is allocated.
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        return D3DERR_INVALIDCALL;
    }
    // Both formats take 4 bytes a texel, which the level sizes, lock pitches and mip code rely on.
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) {
        return D3DERR_INVALIDCALL;
    }
    // Counts the levels down to 1 x 1: 256 x 64 takes 8 halvings, so full is 9. A request for 0
    // levels, or for more than full, gets the whole chain.
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        ++full;
    }
    if (levels == 0 || levels > full) {
        levels = full;
    }
    auto* t = new TextureImpl(device);
    t->width_ = width;
    t->height_ = height;
    t->levelCount_ = levels;
    t->usage_ = usage;
    t->format_ = format;
    t->pool_ = pool;
    // Offsets count texels and pairs, not bytes. A pair row is one entry longer than a texel row,
    // so the two drift apart: for 4 x 2, level 1 starts at texel 8 but pair 10, and level 2 at
    // texel 10 but pair 13.
    size_t offset = 0, pairOffset = 0;
    UINT w = width, h = height;
    for (UINT i = 0; i < levels; ++i) {
        t->levels_[i] = TexLevel{w, h, offset, pairOffset};
        offset += (size_t)w * h;
        pairOffset += (size_t)(w + 1) * h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    t->live_ = new TexData;
    t->live_->texels.assign(offset, format == D3DFMT_X8R8G8B8 ? 0xff000000u : 0u);
    *out = t;
    return D3D_OK;
}

// A copy given to retireTexData is in neither place until recycle brings it back, so it is not
// freed here.
TextureImpl::~TextureImpl() {
    delete live_;
    for (TexData* d : spares_) {
        delete d;
    }
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levelCount_) {
        return D3DERR_INVALIDCALL;
    }
    const TexLevel& l = levels_[level];
    *desc = D3DSURFACE_DESC{
        format_, D3DRTYPE_SURFACE, usage_, pool_, l.width * l.height * 4, D3DMULTISAMPLE_NONE,
        l.width, l.height};
    return D3D_OK;
}

DWORD TextureImpl::SetLOD(DWORD lod) {
    DWORD old = lod_;
    lod_ = lod < levelCount_ ? lod : levelCount_ - 1;
    // The next draw samples from the new first level, even with every device state the same.
    if (device_ && lod_ != old) {
        device_->stateChanged();
    }
    return old;
}

namespace {

// Four texels each paired with the one below it: the two rows' values interleaved.
void pairFour(const uint32_t* row, const uint32_t* below, uint64_t* out) {
    using Words4 = uint32_t __attribute__((vector_size(16)));
    // Copied in and out with memcpy because a row need not start on a 16-byte boundary.
    Words4 r, b;
    std::memcpy(&r, row, sizeof r);
    std::memcpy(&b, below, sizeof b);
    Words4 lo = __builtin_shufflevector(r, b, 0, 4, 1, 5);
    Words4 hi = __builtin_shufflevector(r, b, 2, 6, 3, 7);
    static_assert(std::endian::native == std::endian::little, "a pair's low half is the texel");
    std::memcpy(out, &lo, sizeof lo);
    std::memcpy(out + 2, &hi, sizeof hi);
}

} // namespace

// Builds the pairs of all levels at the first call after a write and returns the same array until
// the next one. The array belongs to the TexData, so a copy retired by detachForWriting keeps the
// pairs that pending work may be reading.
const uint64_t* TextureImpl::pairs() {
    TexData& d = *live_;
    if (!d.pairsCurrent) {
        const TexLevel& last = levels_[levelCount_ - 1];
        d.pairs.resize(last.pairOffset + (size_t)(last.width + 1) * last.height);
        for (UINT i = 0; i < levelCount_; ++i) {
            const TexLevel& l = levels_[i];
            for (UINT y = 0; y < l.height; ++y) {
                const uint32_t* row = d.texels.data() + l.offset + (size_t)y * l.width;
                // The row below the last one is row 0, so vertical wrapping is already in the
                // pairs.
                const uint32_t* below =
                    d.texels.data() + l.offset + (size_t)((y + 1) % l.height) * l.width;
                uint64_t* out = d.pairs.data() + l.pairOffset + (size_t)y * (l.width + 1);
                UINT x = 0;
                for (; x + 4 <= l.width; x += 4) {
                    pairFour(row + x, below + x, out + x);
                }
                // Takes the texels that do not fill a group of four, which is the whole row on
                // levels 1 or 2 wide.
                for (; x < l.width; ++x) {
                    out[x] = row[x] | (uint64_t)below[x] << 32;
                }
                // The extra entry repeats the first pair, so a reader at the last column finds its
                // right neighbour at x + 1 without wrapping.
                out[l.width] = out[0];
            }
        }
        d.pairsCurrent = true;
    }
    return d.pairs.data();
}

// Needs a device, which LockRect checks before calling. The whole texture is copied, not just the
// level being locked, because the other levels and the texels outside the lock must survive the
// switch.
void TextureImpl::detachForWriting() {
    TexData* fresh;
    if (!spares_.empty()) {
        fresh = spares_.back();
        spares_.pop_back();
    } else {
        fresh = new TexData;
    }
    fresh->texels = live_->texels; // keeps the capacity of a recycled copy
    // A recycled copy may still hold pairs made from its earlier texels.
    fresh->pairsCurrent = false;
    device_->retireTexData(this, live_);
    live_ = fresh;
}

// The copy must no longer be read by any pending work, since the next detachForWriting overwrites
// it.
void TextureImpl::recycle(TexData* old) {
    // Up to 8 copies are kept, as many as a batch needed, so the next frame like it allocates
    // nothing.
    if (spares_.size() < 8) {
        spares_.push_back(old);
    } else {
        delete old;
    }
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // One bit per level: a level can be locked once at a time, while different levels may be
    // locked together.
    if (!locked || level >= levelCount_ || (lockedMask_ & (1u << level))) {
        return D3DERR_INVALIDCALL;
    }
    const TexLevel& l = levels_[level];
    LONG x = 0, y = 0;
    if (rect) {
        // The signs and the order of the edges are checked first, so right and bottom are positive
        // by the time they are cast to unsigned.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || (UINT)rect->right > l.width ||
            (UINT)rect->bottom > l.height) {
            return D3DERR_INVALIDCALL;
        }
        x = rect->left;
        y = rect->top;
    }
    // Pending work of this batch still samples the texels: let it keep them.
    const bool readOnly = (flags & D3DLOCK_READONLY) != 0;
    if (readOnly) {
        readOnlyMask_ |= 1u << level;
    } else if (device_ && lastUseBatch == device_->batchId()) {
        detachForWriting();
        // No longer matches the current batch, so further locks write to the fresh copy instead of
        // detaching again.
        lastUseBatch = ~0ull;
    }
    if (!readOnly) {
        live_->pairsCurrent = false;
    }
    lockedMask_ |= 1u << level;
    // The pitch is that of the whole level even for a part of it. On a level 256 wide, a rect at
    // left 8, top 2 starts 2 * 256 + 8 = 520 texels in, with a pitch of 1024 bytes.
    locked->Pitch = (INT)(l.width * 4);
    locked->pBits = live_->texels.data() + l.offset + (size_t)y * l.width + x;
    return D3D_OK;
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    if (level >= levelCount_ || !(lockedMask_ & (1u << level))) {
        return D3DERR_INVALIDCALL;
    }
    lockedMask_ &= ~(1u << level);
    const bool readOnly = (readOnlyMask_ & (1u << level)) != 0;
    readOnlyMask_ &= ~(1u << level);
    if (!readOnly) {
        // Cleared here as well as in LockRect, because a call to pairs() during the lock would
        // have marked half-written texels as current.
        live_->pairsCurrent = false; // written through the pointer while locked
    }
    // This replaces whatever the smaller levels held, so a caller with its own mip levels has to
    // write them after unlocking level 0.
    if (level == 0 && !readOnly) {
        rebuildMips();
    }
    return D3D_OK;
}

// Each texel of a smaller level is the rounded mean of the 2 x 2 (or 2 x 1 on a thin level)
// texels above it, channel by channel.
void TextureImpl::rebuildMips() {
    for (UINT i = 1; i < levelCount_; ++i) {
        const TexLevel& src = levels_[i - 1];
        const TexLevel& dst = levels_[i];
        const uint32_t* s = live_->texels.data() + src.offset;
        uint32_t* d = live_->texels.data() + dst.offset;
        // A level is only followed by another while one side is above 1, so n is 2 or 4. On an odd
        // side the last column or row is left out: 5 texels give 2, made from the first 4.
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
                    // A lane's sum is at most 4 * 255 + 2 = 1022, so it never carries into its
                    // neighbour. The added 2 rounds: 1, 2, 2, 2 sum to 7, and 9 >> 2 is 2. The
                    // shift pushes low bits of the upper lane into the lower one, which the mask
                    // then removes.
                    const uint32_t lo = (a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) +
                                        (e & 0x00FF00FF) + 0x00020002;
                    const uint32_t hi = ((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) +
                                        ((c >> 8) & 0x00FF00FF) + ((e >> 8) & 0x00FF00FF) +
                                        0x00020002;
                    d[(size_t)y * dst.width + x] =
                        ((lo >> 2) & 0x00FF00FF) | (((hi >> 2) & 0x00FF00FF) << 8);
                }
            }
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
                    // Adding half of n rounds halves up: 10 and 11 give (21 + 1) / 2 = 11.
                    out |= ((sum[c] + n / 2) / n) << (8 * c);
                }
                d[(size_t)y * dst.width + x] = out;
            }
        }
    }
}

// ---- vertex buffers

HRESULT VertexBufferImpl::create(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf,
                                 D3DPOOL pool, VertexBufferImpl** out) {
    *out = nullptr;
    // 256 MiB, checked before the memory is allocated.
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

HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    if (!data) {
        return D3DERR_INVALIDCALL;
    }
    *data = nullptr;
    UINT length = (UINT)data_.size();
    // The sum is taken in 64 bits, since offset 16 with size 0xFFFFFFF8 would wrap to 8 in 32 bits
    // and pass. Size 0 skips the range check, so an offset equal to the length is accepted and
    // gives the end of the data.
    if (offset > length || (size && (uint64_t)offset + size > length)) {
        return D3DERR_INVALIDCALL;
    }
    // Draws read their vertices when they are issued, so pending work never sees a lock.
    ++locks_;
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT VertexBufferImpl::Unlock() {
    // Locks may overlap and are only counted, so each successful Lock needs its own Unlock; one
    // too many is refused rather than wrapping the count.
    if (locks_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    --locks_;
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

} // namespace kelvarn::sw
