#include "platform/d3d8/software/sw_texture.h"

#include "platform/d3d8/software/sw_backend.h"

#include <bit>
#include <cstring>

namespace kelvarn::sw {

SwTexture::SwTexture(SoftwareBackend* owner, const d3d8::TextureShape& shape)
    : owner_(owner), levelCount_(shape.levels), opaque_(shape.opaque) {
    size_t offset = 0, pairOffset = 0;
    UINT w = shape.width, h = shape.height;
    for (UINT i = 0; i < levelCount_; ++i) {
        levels_[i] = TexLevel{w, h, offset, pairOffset};
        offset += (size_t)w * h;
        pairOffset += (size_t)(w + 1) * h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    live_ = new TexData;
    live_->texels.assign(offset, opaque_ ? 0xff000000u : 0u);
}

SwTexture::~SwTexture() {
    delete live_;
    for (TexData* d : spares_) {
        delete d;
    }
}

namespace {

// Four texels each paired with the one below it: the two rows' values interleaved.
void pairFour(const uint32_t* row, const uint32_t* below, uint64_t* out) {
    using Words4 = uint32_t __attribute__((vector_size(16)));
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

const uint64_t* SwTexture::pairs(bool& fill) {
    TexData& d = *live_;
    fill = !d.pairsCurrent;
    if (fill) {
        const TexLevel& last = levels_[levelCount_ - 1];
        d.pairs.resize(last.pairOffset + (size_t)(last.width + 1) * last.height);
        d.pairsCurrent = true;
    }
    return d.pairs.data();
}

void SwTexture::fillPairs(TexData& d) const {
    for (UINT i = 0; i < levelCount_; ++i) {
        const TexLevel& l = levels_[i];
        for (UINT y = 0; y < l.height; ++y) {
            const uint32_t* row = d.texels.data() + l.offset + (size_t)y * l.width;
            const uint32_t* below =
                d.texels.data() + l.offset + (size_t)((y + 1) % l.height) * l.width;
            uint64_t* out = d.pairs.data() + l.pairOffset + (size_t)y * (l.width + 1);
            UINT x = 0;
            for (; x + 4 <= l.width; x += 4) {
                pairFour(row + x, below + x, out + x);
            }
            for (; x < l.width; ++x) {
                out[x] = row[x] | (uint64_t)below[x] << 32;
            }
            out[l.width] = out[0];
        }
    }
}

void SwTexture::detachForWriting() {
    TexData* fresh;
    if (!spares_.empty()) {
        fresh = spares_.back();
        spares_.pop_back();
    } else {
        fresh = new TexData;
    }
    fresh->texels = live_->texels; // keeps the capacity of a recycled copy
    fresh->pairsCurrent = false;
    owner_->retireTexData(this, live_);
    live_ = fresh;
}

void SwTexture::recycle(TexData* old) {
    // Up to 8 copies are kept, as many as a batch needed, so the next frame like it allocates
    // nothing.
    if (spares_.size() < 8) {
        spares_.push_back(old);
    } else {
        delete old;
    }
}

d3d8::LockedLevel SwTexture::lock(UINT level, bool readOnly) {
    // Pending work of this batch still samples the texels: let it keep them.
    if (!readOnly && owner_ && lastUseBatch == owner_->batchId()) {
        detachForWriting();
        lastUseBatch = ~0ull;
    }
    if (!readOnly) {
        live_->pairsCurrent = false;
    }
    const TexLevel& l = levels_[level];
    return d3d8::LockedLevel{live_->texels.data() + l.offset, l.width * 4};
}

void SwTexture::unlock(UINT, bool written) {
    if (written) {
        live_->pairsCurrent = false; // written through the pointer while locked
    }
}

} // namespace kelvarn::sw
