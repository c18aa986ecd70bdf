// Recording and handing over. The calling thread records each draw (cut into pieces of a
// bounded number of triangles) and each clear as items of the open job, with the derived state
// they are drawn with; a job holding enough work goes to the render threads, which run the
// stages before the tiles on it (sw_frontend.h). A finished job's command lists go to the tiles
// (publish) once every earlier job's have, which keeps each tile's commands in submission
// order: this is where the threads meet, through FrontJob::done, the publishing flag and
// TileBin's atomics.
#include "platform/d3d8/software/sw_backend.h"

#include "platform/d3d8/software/sw_math.h"
#include "platform/d3d8/software/sw_vertex_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvarn::sw {

namespace {

// Items a job holds at most (a frame of small draws fills a job with them before triangles).
constexpr uint32_t kJobItems = 256;

} // namespace

DrawItem& SoftwareBackend::addItem(DrawItem::Kind kind, uint32_t triangles) {
    if (!pending_ && pool_.hasWorkers()) {
        // Sleeping workers take longer to wake than the first job takes to record: they start
        // now, and spin until it comes.
        pool_.setPhase(WorkerPool::Phase::kRecording);
        pool_.wake();
    }
    if (!openJob_) {
        openJob_ = arena_.make<FrontJob>();
        openJob_->items = static_cast<DrawItem*>(
            arena_.allocate(sizeof(DrawItem) * kJobItems, alignof(DrawItem)));
    }
    pending_ = true;
    FrontJob& job = *openJob_;
    DrawItem& item = job.items[job.count++];
    item.kind = kind;
    job.triangles += triangles;
    return item;
}

void SoftwareBackend::closeJob() {
    FrontJob* job = openJob_;
    if (!job) {
        return;
    }
    openJob_ = nullptr;
    lastJob_->next.store(job, std::memory_order_release);
    lastJob_ = job;
    if (!pool_.hasWorkers() || !pool_.pushTask(job)) {
        runJob(*job, 0);
        return;
    }
    pool_.wake();
}

void SoftwareBackend::fillPairsLater(SwTexture* texture) {
    closeJob();
    DrawItem& item = addItem(DrawItem::kPairs, 0);
    item.pairs.texture = texture;
    item.pairs.data = const_cast<TexData*>(texture->data());
    item.stencilZero = nullptr;
    closeJob();
}

void SoftwareBackend::runJob(FrontJob& job, unsigned slot) {
    const uint64_t start = StageTicks();
    frontEnds_[slot]->run(job);
    threadCounters_[slot].frontTicks += StageTicks() - start;
    jobDone(job);
}

void SoftwareBackend::jobDone(FrontJob& job) {
    job.done.store(true, std::memory_order_seq_cst);
    for (;;) {
        // One thread at a time publishes; one that finds the flag taken leaves its job to the
        // thread that holds it, which looks again after letting go.
        if (publishing_.exchange(true, std::memory_order_seq_cst)) {
            return;
        }
        bool any = false;
        for (FrontJob* next; (next = published_->next.load(std::memory_order_acquire)) &&
                             next->done.load(std::memory_order_acquire);) {
            publish(*next);
            published_ = next;
            any = true;
        }
        if (any) {
            pool_.wake();
        }
        publishing_.store(false, std::memory_order_seq_cst);
        FrontJob* next = published_->next.load(std::memory_order_seq_cst);
        if (!next || !next->done.load(std::memory_order_seq_cst)) {
            return;
        }
    }
}

void SoftwareBackend::publish(const FrontJob& job) {
    for (uint32_t i = 0; i < job.segmentCount; ++i) {
        const Segment& segment = job.segments[i];
        TileBin& b = bins_[segment.tile];
        if (b.last) {
            const_cast<Segment*>(b.last)->next = &segment;
        } else {
            b.first = &segment;
        }
        b.last = &segment;
        b.total += segment.count;
        // Pairs with renderQueuedTile: either the tile's thread sees the new commands before it
        // lets go of the tile, or we see it gone and queue the tile again.
        b.published.store(b.total, std::memory_order_seq_cst);
        if (!b.owned.exchange(true, std::memory_order_seq_cst)) {
            pool_.push(segment.tile, homes_.home(segment.tile));
        }
    }
}

void SoftwareBackend::draw(const d3d8::DrawCall& call) {
    // Jobs this thread runs meanwhile count themselves; the draw's time holds them once.
    const uint64_t start = StageTicks(), counted = threadCounters_[0].frontTicks;
    const DrawState* state = drawState();
    const UINT count = d3d8::VertexCount(call.primitive, call.primitives);
    const uint8_t* vertices = call.vertices;
    if (call.buffer) {
        readsBuffers_ = true; // the bytes stay until vertexBufferChanging()
    } else {
        // The caller's memory is its own again once the call returns.
        size_t bytes = (size_t)(count - 1) * call.stride + state->vertex->layout.size;
        auto* copy = static_cast<uint8_t*>(arena_.allocate(bytes, 16));
        std::memcpy(copy, call.vertices, bytes);
        vertices = copy;
    }
    const uint8_t* stencilZero = state->raster->stencilRejectsZero ? stencilSnapshot() : nullptr;
    // Pieces of a strip start at an even triangle, which keeps each triangle's turn; each piece
    // of a fan starts with the centre.
    for (UINT first = 0; first < call.primitives; first += kPieceTriangles) {
        UINT n = std::min(kPieceTriangles, call.primitives - first);
        DrawItem& item = addItem(DrawItem::kTriangles, n);
        item.primitive = call.primitive;
        item.primitives = n;
        item.stride = call.stride;
        item.first = first;
        item.vertices = vertices;
        if (call.primitive == d3d8::Primitive::TriangleList) {
            item.vertices += (size_t)first * 3 * call.stride;
        } else if (call.primitive == d3d8::Primitive::TriangleStrip) {
            item.vertices += (size_t)first * call.stride;
        }
        item.state = state;
        item.stencilZero = stencilZero;
        // Without render threads a job runs as it closes and nothing waits for it: it closes
        // only when full, which keeps each tile's commands in fewer, longer lists.
        if ((pool_.hasWorkers() && openJob_->triangles >= kPieceTriangles) ||
            openJob_->count == kJobItems) {
            closeJob();
        }
    }
    if (state->raster->stencilWrites) {
        noteStencilWrites(vertices, count, call.stride, *state);
    }
    const uint64_t elapsed = StageTicks() - start;
    recordTicks_ += elapsed - (threadCounters_[0].frontTicks - counted);
    threadCounters_[0].frontTicks = counted + elapsed;
}

void SoftwareBackend::clear(const d3d8::ClearCall& call) {
    const uint64_t start = StageTicks(), counted = threadCounters_[0].frontTicks;
    const uint32_t flags = (call.color ? kClearColor : 0u) | (call.depth ? kClearDepth : 0u) |
                           (call.stencil ? kClearStencil : 0u);
    const auto depth = (uint32_t)std::lround(call.z * 16777215.0);
    for (UINT i = 0; i < call.rectCount; ++i) {
        const d3d8::ClearRect& r = call.rects[i];
        auto* c = arena_.make<ClearCommand>();
        *c = ClearCommand{r.x0, r.y0, r.x1, r.y1, flags, call.argb, depth, call.stencilValue};
        DrawItem& item = addItem(DrawItem::kClear, 0);
        item.clear = c;
        item.stencilZero = nullptr;
        if (call.stencil) {
            // The tiles the clear covers learn or forget as the tiles themselves will.
            for (int ty = r.y0 / kTileSize; ty <= (r.y1 - 1) / kTileSize; ++ty) {
                for (int tx = r.x0 / kTileSize; tx <= (r.x1 - 1) / kTileSize; ++tx) {
                    size_t index = (size_t)ty * shape_.tilesX + tx;
                    TileRect t = tileRect(index);
                    noteStencilClear(recordedStencilZero_[index], *c, t.x0, t.y0, t.x1, t.y1);
                }
            }
            stencilView_ = nullptr;
        }
        if (openJob_->count == kJobItems) {
            closeJob();
        }
    }
    const uint64_t elapsed = StageTicks() - start;
    recordTicks_ += elapsed - (threadCounters_[0].frontTicks - counted);
    threadCounters_[0].frontTicks = counted + elapsed;
}

void SoftwareBackend::vertexBufferChanging(const void*) {
    // Rare (the demo writes its buffers while it loads): pending draws finish with the bytes.
    if (readsBuffers_) {
        flush();
    }
}

const uint8_t* SoftwareBackend::stencilSnapshot() {
    if (!stencilView_) {
        auto* copy = static_cast<uint8_t*>(arena_.allocate(recordedStencilZero_.size(), 16));
        std::memcpy(copy, recordedStencilZero_.data(), recordedStencilZero_.size());
        stencilView_ = copy;
    }
    return stencilView_;
}

void SoftwareBackend::noteStencilWrites(const uint8_t* vertices, UINT count, UINT stride,
                                        const DrawState& state) {
    // The pixels of every triangle, and of every piece the clipper cuts from it, lie inside the
    // box of its vertices on the screen when they are all in front of the eye; a pixel of margin
    // covers rounding and snapping. Otherwise every tile may change.
    const VertexState& vx = *state.vertex;
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    const float hw = (float)vx.viewport.width * 0.5f, hh = (float)vx.viewport.height * 0.5f;
    bool everywhere = false;
    for (UINT i = 0; i < count && !everywhere; ++i) {
        const uint8_t* v = vertices + (size_t)i * stride;
        float sx, sy;
        if (vx.layout.rhw) {
            float pos[2];
            std::memcpy(pos, v, sizeof pos);
            sx = pos[0], sy = pos[1];
        } else {
            const D3DMATRIX& m = vx.worldViewProjection;
            Vec3 p = readVec3(v);
            float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
            float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
            float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
            if (!(w > 0.f)) {
                everywhere = true;
                break;
            }
            sx = (float)vx.viewport.x + (1.f + x / w) * hw;
            sy = (float)vx.viewport.y + (1.f - y / w) * hh;
        }
        if (!std::isfinite(sx) || !std::isfinite(sy)) {
            everywhere = true;
            break;
        }
        lo[0] = std::min(lo[0], sx), hi[0] = std::max(hi[0], sx);
        lo[1] = std::min(lo[1], sy), hi[1] = std::max(hi[1], sy);
    }
    if (everywhere) {
        forgetStencilZero(0, 0, (int)width_ - 1, (int)height_ - 1, *state.raster);
        return;
    }
    int x0 = std::max((int)std::floor(std::max(lo[0], -1e6f)) - 1, 0);
    int y0 = std::max((int)std::floor(std::max(lo[1], -1e6f)) - 1, 0);
    int x1 = std::min((int)std::ceil(std::min(hi[0], 1e6f)) + 1, (int)width_ - 1);
    int y1 = std::min((int)std::ceil(std::min(hi[1], 1e6f)) + 1, (int)height_ - 1);
    if (x0 <= x1 && y0 <= y1) {
        forgetStencilZero(x0, y0, x1, y1, *state.raster);
    }
}

void SoftwareBackend::forgetStencilZero(int x0, int y0, int x1, int y1, const RasterState& state) {
    for (int ty = y0 / kTileSize; ty <= y1 / kTileSize; ++ty) {
        for (int tx = x0 / kTileSize; tx <= x1 / kTileSize; ++tx) {
            noteStencilDraw(recordedStencilZero_[(size_t)ty * shape_.tilesX + tx], state);
        }
    }
    stencilView_ = nullptr;
}

} // namespace kelvarn::sw
