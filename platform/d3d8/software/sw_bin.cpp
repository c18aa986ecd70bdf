// Binning: each set-up triangle and each clear goes into the command list of every tile it may
// touch, in submission order. Receives Commands from triangle setup (sw_triangle.cpp) and from
// clear(); hands the tiles to the workers by publishing them (the only place where the calling
// thread and the render threads meet, through TileBin's atomics), and renders a queued tile on
// a worker (renderQueuedTile) through sw_tile.cpp.
#include "platform/d3d8/software/sw_backend.h"

#include <algorithm>

namespace kelvarn::sw {

namespace {

// Whether a filled triangle leaves no pixel in the rectangle of pixels x0..x1, y0..y1: some
// edge is negative at every corner, the test RowCoverage starts with.
bool missesRect(const TriangleSetup& t, int x0, int x1, int y0, int y1) {
    for (int e = 0; e < 3; ++e) {
        int64_t A = t.a[e] * kSubpixel, B = t.b[e] * kSubpixel;
        int64_t most = std::max(A * x0, A * x1) + std::max(B * y0 + t.c[e], B * y1 + t.c[e]);
        if (most < 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void SoftwareBackend::bin(const Command& cmd, int minX, int minY, int maxX, int maxY) {
    int tx0 = minX / kTileSize, ty0 = minY / kTileSize;
    int tx1 = maxX / kTileSize, ty1 = maxY / kTileSize;
    pending_ = true;
    if (tx0 == tx1 && ty0 == ty1) { // most triangles of a detailed scene
        binToTile(cmd, (size_t)ty0 * tilesX_ + tx0);
        ++unpublished_;
        return;
    }
    // A filled triangle that spans tiles skips those its edges pass by.
    const auto* tri =
        cmd.kind == Command::kTriangle ? static_cast<const TriangleSetup*>(cmd.data) : nullptr;
    tri = tri && !tri->wireframe ? tri : nullptr;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            if (tri && missesRect(*tri, std::max(minX, tx * kTileSize),
                                  std::min(maxX, tx * kTileSize + kTileSize - 1),
                                  std::max(minY, ty * kTileSize),
                                  std::min(maxY, ty * kTileSize + kTileSize - 1))) {
                continue;
            }
            binToTile(cmd, (size_t)ty * tilesX_ + tx);
            ++unpublished_;
        }
    }
}

void SoftwareBackend::binToTile(const Command& cmd, size_t index) {
    TileBin& b = bins_[index];
    if (cmd.kind == Command::kClear) {
        TileRect r = tileRect(index);
        noteStencilClear(binnedStencilZero_[index], *static_cast<const ClearCommand*>(cmd.data),
                         r.x0, r.y0, r.x1, r.y1);
    } else {
        noteStencilDraw(binnedStencilZero_[index],
                        *static_cast<const TriangleSetup*>(cmd.data)->state);
    }
    if (!b.dirty) {
        b.dirty = true;
        dirty_.push_back((uint32_t)index);
    }
    uint32_t slot = b.total % CommandChunk::kCapacity;
    if (slot == 0) {
        auto* chunk = static_cast<CommandChunk*>(
            arena_.allocate(sizeof(CommandChunk), alignof(CommandChunk)));
        chunk->next = nullptr;
        (b.tail ? b.tail->next : b.head) = chunk;
        b.tail = chunk;
    }
    b.tail->commands[slot] = cmd;
    ++b.total;
}

SoftwareBackend::TileRect SoftwareBackend::tileRect(size_t index) const {
    int x0 = (int)(index % (size_t)tilesX_) * kTileSize;
    int y0 = (int)(index / (size_t)tilesX_) * kTileSize;
    return {x0, y0, std::min(x0 + kTileSize, (int)width_), std::min(y0 + kTileSize, (int)height_)};
}

void SoftwareBackend::publish() {
    for (uint32_t index : dirty_) {
        TileBin& b = bins_[index];
        b.dirty = false;
        // Pairs with renderQueuedTile: either the tile's thread sees the new commands before it
        // lets go of the tile, or we see it gone and queue the tile again.
        b.published.store(b.total, std::memory_order_seq_cst);
        if (!b.owned.exchange(true, std::memory_order_seq_cst)) {
            pool_.push(index, homes_.home(index));
        }
    }
    dirty_.clear();
    unpublished_ = 0;
    pool_.wake();
}

void SoftwareBackend::publishIfDue() {
    // Enough to keep the workers busy for a while, few enough that they start soon.
    constexpr uint32_t kPublishCommands = 64;
    if (unpublished_ >= kPublishCommands && pool_.hasWorkers()) {
        publish();
    }
}

void SoftwareBackend::renderQueuedTile(uint32_t index, unsigned slot) {
    TileBin& b = bins_[index];
    TileRect r = tileRect(index);
    TileContext ctx;
    ctx.color = color_.data();
    ctx.depthStencil = depthStencil_.data();
    ctx.pitch = (int)pitch_;
    ctx.tileX0 = r.x0;
    ctx.tileY0 = r.y0;
    ctx.tileX1 = r.x1;
    ctx.tileY1 = r.y1;
    ctx.counters = &threadCounters_[slot];
    ctx.scratch = &threadScratch_[slot];
    ctx.stencilZero = &stencilZero_[index];
    for (;;) {
        uint32_t upTo = b.published.load(std::memory_order_acquire);
        uint32_t from = b.cursor.done;
        renderTile(ctx, b.cursor, b.head, upTo);
        if (upTo > from) {
            homes_.noteVisit(index, slot, ctx.pixels, upTo - from);
        }
        b.owned.store(false, std::memory_order_seq_cst);
        if (b.published.load(std::memory_order_seq_cst) == upTo ||
            b.owned.exchange(true, std::memory_order_seq_cst)) {
            return;
        }
    }
}

} // namespace kelvarn::sw
