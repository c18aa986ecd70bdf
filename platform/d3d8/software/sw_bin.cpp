// Binning: each set-up triangle and each clear of a job goes into the job's command list of
// every tile it may touch, in submission order. Receives Commands from triangle setup
// (sw_triangle.cpp) and from the job's clears; hands the job its lists as segments, which
// publishing (sw_jobs.cpp) links to the tiles. Also renders a queued tile on a worker
// (renderQueuedTile) through sw_tile.cpp.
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

void FrontEnd::bin(const Command& cmd, int minX, int minY, int maxX, int maxY) {
    int tx0 = minX / kTileSize, ty0 = minY / kTileSize;
    int tx1 = maxX / kTileSize, ty1 = maxY / kTileSize;
    if (tx0 == tx1 && ty0 == ty1) { // most triangles of a detailed scene
        binToTile(cmd, (uint32_t)(ty0 * shape_.tilesX + tx0));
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
            binToTile(cmd, (uint32_t)(ty * shape_.tilesX + tx));
        }
    }
}

void FrontEnd::binToTile(const Command& cmd, uint32_t tile) {
    TileList& list = lists_[tile];
    if (!list.tail || list.inTail == list.tail->capacity) {
        uint32_t capacity = list.tail
                                ? std::min(2 * list.tail->capacity, CommandChunk::kMaxCapacity)
                                : CommandChunk::kFirstCapacity;
        auto* chunk = static_cast<CommandChunk*>(arena_.allocate(
            sizeof(CommandChunk) + sizeof(Command) * capacity, alignof(CommandChunk)));
        chunk->next = nullptr;
        chunk->capacity = capacity;
        if (list.tail) {
            list.tail->next = chunk;
        } else {
            list.head = chunk;
            touched_.push_back(tile);
        }
        list.tail = chunk;
        list.inTail = 0;
    }
    list.tail->commands()[list.inTail++] = cmd;
    ++list.count;
}

void FrontEnd::closeLists(FrontJob& job) {
    job.segmentCount = (uint32_t)touched_.size();
    job.segments = static_cast<Segment*>(
        arena_.allocate(sizeof(Segment) * std::max<size_t>(touched_.size(), 1), alignof(Segment)));
    for (size_t i = 0; i < touched_.size(); ++i) {
        TileList& list = lists_[touched_[i]];
        job.segments[i] = Segment{nullptr, list.head, list.count, touched_[i]};
        list = TileList{};
    }
    touched_.clear();
}

SoftwareBackend::TileRect SoftwareBackend::tileRect(size_t index) const {
    int x0 = (int)(index % (size_t)shape_.tilesX) * kTileSize;
    int y0 = (int)(index / (size_t)shape_.tilesX) * kTileSize;
    return {x0, y0, std::min(x0 + kTileSize, (int)width_), std::min(y0 + kTileSize, (int)height_)};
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
    const uint64_t start = StageTicks();
    for (;;) {
        uint32_t upTo = b.published.load(std::memory_order_acquire);
        uint32_t from = b.cursor.done;
        renderTile(ctx, b.cursor, b.first, upTo);
        if (upTo > from) {
            homes_.noteVisit(index, slot, ctx.pixels, upTo - from);
        }
        b.owned.store(false, std::memory_order_seq_cst);
        if (b.published.load(std::memory_order_seq_cst) == upTo ||
            b.owned.exchange(true, std::memory_order_seq_cst)) {
            RenderCounters& counters = threadCounters_[slot];
            ++counters.visits;
            counters.awayVisits += homes_.home(index) != slot;
            counters.tileTicks += StageTicks() - start;
            return;
        }
    }
}

} // namespace kelvarn::sw
