// A texture's texels in the software backend: every level in one block, the texel pairs the
// bilinear row routines read, and the copies that keep pending work's texels while the front
// writes. Made and destroyed by SoftwareBackend; the tiles read it through the level tables
// a batch's snapshots carry (sw_raster.h), never through the front.
#pragma once

#include "platform/d3d8/backend.h"

#include <cstdint>
#include <vector>

namespace kelvarn::sw {

class SoftwareBackend;
struct LevelTable;

// The texels of every level of a texture, level 0 first, each level rows of width texels.
struct TexData {
    std::vector<uint32_t> texels;
    // Every texel paired with the one below it (the last row with the first), in rows of
    // width + 1 pairs whose last pair repeats the first: the 2 x 2 footprint that bilinear
    // filtering reads at (x, y), wrapping included, is the 16 bytes at pair (x, y). Made when a
    // span routine that reads pairs first needs them, remade after the texels change, by the
    // job that sets up the first draw that needs them (sw_jobs.cpp).
    std::vector<uint64_t> pairs;
    bool pairsCurrent = false;
};

struct TexLevel {
    UINT width;
    UINT height;
    size_t offset;     // in texels from the start of TexData::texels
    size_t pairOffset; // in pairs from the start of TexData::pairs
};

class SwTexture final : public d3d8::TextureStorage {
public:
    SwTexture(SoftwareBackend* owner, const d3d8::TextureShape& shape);
    ~SwTexture() override;

    d3d8::LockedLevel lock(UINT level, bool readOnly) override;
    void unlock(UINT level, bool written) override;

    // The live texels, and their pairs (see TexData): the pairs' storage, with fill set when
    // they are not current, in which case the caller has fillPairs(data()) run before anything
    // reads them (they count as current from now on).
    const TexData* data() const { return live_; }
    const uint64_t* pairs(bool& fill);
    // Any thread; writes nothing but the pairs.
    void fillPairs(TexData& d) const;
    const TexLevel& level(UINT i) const { return levels_[i]; }
    UINT levelCount() const { return levelCount_; }
    bool opaque() const { return opaque_; }

    // The backend's bookkeeping: the batch that last read the live texels (a write then
    // detaches them), the batch whose snapshots hold the texture (it must outlive that batch),
    // and the level table that batch's snapshots share.
    uint64_t lastUseBatch = ~0ull;
    uint64_t heldBatch = ~0ull;
    struct {
        const LevelTable* table = nullptr;
        uint64_t batch = ~0ull;
        const TexData* data = nullptr;
        DWORD first = 0;
        bool pairs = false;
    } levelTable;

    // Takes back texels pending work no longer reads.
    void recycle(TexData* old);
    // The backend is going: nothing is pending any more.
    void orphan() { owner_ = nullptr; }

private:
    // Gives pending work the current texels for keeps and carries on with a copy.
    void detachForWriting();

    SoftwareBackend* owner_;
    UINT levelCount_;
    bool opaque_;
    TexLevel levels_[d3d8::kMaxLevels] = {};
    TexData* live_ = nullptr;
    std::vector<TexData*> spares_; // copies pending work gave back, reused by later locks
};

} // namespace kelvarn::sw
