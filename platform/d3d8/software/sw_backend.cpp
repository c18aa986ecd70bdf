// The software backend's calls from the front: buffers, threads, textures, flushes, present
// and read-back. Draws and clears are recorded in sw_jobs.cpp.
#include "platform/d3d8/software/sw_backend.h"

#include "platform/d3d8/software/sw_present.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace kelvarn::sw {

namespace {

unsigned defaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

} // namespace

std::unique_ptr<d3d8::Backend> CreateSoftwareBackend(unsigned threads) {
    return std::make_unique<SoftwareBackend>(threads);
}

SoftwareBackend::SoftwareBackend(unsigned threads) : lastJob_(&jobs_), published_(&jobs_) {
    pool_.setJobs([this](uint32_t tile, unsigned slot) { renderQueuedTile(tile, slot); },
                  [this](void* job, unsigned slot) { runJob(*static_cast<FrontJob*>(job), slot); });
    setThreads(threads);
}

SoftwareBackend::~SoftwareBackend() {
    flush();
    // Textures the front still has keep their texels on their own.
    for (SwTexture* t : textures_) {
        t->orphan();
    }
    destroyPresenter(presenter_);
}

void SoftwareBackend::resize(UINT width, UINT height) {
    flush();
    width_ = width;
    height_ = height;
    allocateBuffers();
}

void SoftwareBackend::allocateBuffers() {
    pitch_ = (width_ + 7) & ~7u;
    color_.assign((size_t)pitch_ * height_, 0);
    depthStencil_.assign((size_t)pitch_ * height_, 0xffffff00u);
    shape_.width = width_;
    shape_.height = height_;
    shape_.tilesX = ((int)width_ + kTileSize - 1) / kTileSize;
    shape_.tilesY = ((int)height_ + kTileSize - 1) / kTileSize;
    bins_ = std::vector<TileBin>((size_t)shape_.tilesX * shape_.tilesY);
    stencilZero_.assign(bins_.size(), 1);
    recordedStencilZero_.assign(bins_.size(), 1);
    for (auto& f : frontEnds_) {
        f->resize(shape_);
    }
    // A tile is queued at most once at a time.
    pool_.setCapacity((uint32_t)bins_.size());
    homes_.reset((uint32_t)bins_.size(), pool_.threads(), (uint64_t)width_ * height_);
}

void SoftwareBackend::setThreads(unsigned threads) {
    flush();
    // Keep what the old threads counted.
    DeviceCounters kept{};
    addCounters(kept);
    counters_ = kept;
    waitTicks_ = recordTicks_ = 0;
    pool_.resetIdleTicks();
    pool_.resize(threads ? threads : defaultThreads());
    threadCounters_.assign(pool_.threads(), RenderCounters{});
    threadScratch_.resize(pool_.threads());
    frontEnds_.resize(pool_.threads());
    for (auto& f : frontEnds_) {
        if (!f) {
            f = std::make_unique<FrontEnd>(&blocks_);
            f->resize(shape_);
        }
        f->culled = f->clipped = f->binned = 0;
    }
    homes_.reset((uint32_t)bins_.size(), pool_.threads(), (uint64_t)width_ * height_);
}

bool SoftwareBackend::attachWindow(void* window, bool windowed, const D3DDISPLAYMODE* mode) {
    presenter_ = createPresenter(window, windowed, mode);
    return presenter_ != nullptr;
}

void SoftwareBackend::showCursor(bool shown) {
    presenterShowCursor(presenter_, shown);
}

d3d8::TextureStorage* SoftwareBackend::createTexture(const d3d8::TextureShape& shape) {
    auto* t = new SwTexture(this, shape);
    textures_.push_back(t);
    return t;
}

void SoftwareBackend::forgetTexture(SwTexture* texture) {
    auto it = std::find(textures_.begin(), textures_.end(), texture);
    if (it != textures_.end()) {
        *it = textures_.back();
        textures_.pop_back();
    }
}

void SoftwareBackend::destroyTexture(d3d8::TextureStorage* storage) {
    auto* t = static_cast<SwTexture*>(storage);
    forgetTexture(t);
    // A snapshot of this batch may read its texels: it goes at the flush.
    if (t->heldBatch == batchId_) {
        doomed_.push_back(t);
    } else {
        delete t;
    }
}

void SoftwareBackend::retireTexData(SwTexture* texture, TexData* data) {
    retired_.emplace_back(texture, data);
}

void SoftwareBackend::flush() {
    if (pending_) {
        // Which thread renders which piece of a tile, or sets up which job, does not change a
        // pixel: each tile's commands run in submission order, on one thread at a time.
        const uint64_t start = StageTicks();
        const uint64_t ownWork = threadCounters_[0].tileTicks + threadCounters_[0].frontTicks;
        closeJob();
        pool_.setPhase(WorkerPool::Phase::kFlushing);
        pool_.finish();
        pool_.setPhase(WorkerPool::Phase::kOutside);
        // What the calling thread did itself meanwhile is work, not waiting.
        waitTicks_ += StageTicks() - start -
                      (threadCounters_[0].tileTicks + threadCounters_[0].frontTicks - ownWork);
        homes_.rebalance();
        for (TileBin& b : bins_) {
            b.first = b.last = nullptr;
            b.total = 0;
            b.published.store(0, std::memory_order_relaxed);
            b.cursor = TileCursor{};
        }
        for (auto& f : frontEnds_) {
            f->reset();
        }
        blocks_.keep(frontEnds_.size());
        jobs_.next.store(nullptr, std::memory_order_relaxed);
        lastJob_ = published_ = &jobs_;
    }
    pending_ = false;
    readsBuffers_ = false;
    // The batch's snapshots lived in its arena; the derived state they were made from stays.
    arena_.reset();
    batchState_ = nullptr;
    drawState_ = nullptr;
    vertexState_ = nullptr;
    stencilView_ = nullptr;
    ++batchId_;
    for (auto& [texture, data] : retired_) {
        texture->recycle(data);
    }
    retired_.clear();
    for (SwTexture* t : doomed_) {
        delete t;
    }
    doomed_.clear();
}

void SoftwareBackend::present() {
    flush();
    presentFrame(presenter_, color_.data(), width_, height_, pitch_);
}

void SoftwareBackend::readBack(void* dst, size_t dstPitch) {
    flush();
    const uint32_t* src = color_.data();
    for (UINT y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst) + y * dstPitch);
        for (UINT x = 0; x < width_; ++x) {
            row[x] = src[(size_t)y * pitch_ + x] | 0xff000000u;
        }
    }
}

void SoftwareBackend::addCounters(DeviceCounters& c) const {
    c.trianglesCulled += counters_.trianglesCulled;
    c.trianglesClipped += counters_.trianglesClipped;
    c.trianglesBinned += counters_.trianglesBinned;
    for (const auto& f : frontEnds_) {
        c.trianglesCulled += f->culled;
        c.trianglesClipped += f->clipped;
        c.trianglesBinned += f->binned;
    }
    c.tilesRendered += counters_.tilesRendered;
    c.tilesFullyCovered += counters_.tilesFullyCovered;
    c.pixelsShaded += counters_.pixelsShaded;
    c.frontEndNs += counters_.frontEndNs;
    c.tileNs += counters_.tileNs;
    c.waitNs += counters_.waitNs + stageRate_.nanoseconds(waitTicks_);
    c.callerNs += counters_.callerNs + stageRate_.nanoseconds(waitTicks_);
    c.tileVisits += counters_.tileVisits;
    c.tileVisitsAway += counters_.tileVisitsAway;
    c.recordNs += counters_.recordNs + stageRate_.nanoseconds(recordTicks_);
    const WorkerPool::IdleTicks idle = pool_.idleTicks();
    c.idleRecordingNs += counters_.idleRecordingNs + stageRate_.nanoseconds(idle.recording);
    c.idleFlushNs += counters_.idleFlushNs + stageRate_.nanoseconds(idle.flushing);
    for (const RenderCounters& r : threadCounters_) {
        c.tilesRendered += r.tiles;
        c.tilesFullyCovered += r.fullTiles;
        c.pixelsShaded += r.pixels;
        c.tileVisits += r.visits;
        c.tileVisitsAway += r.awayVisits;
        c.frontEndNs += stageRate_.nanoseconds(r.frontTicks);
        c.tileNs += stageRate_.nanoseconds(r.tileTicks);
    }
    if (!threadCounters_.empty()) {
        const RenderCounters& caller = threadCounters_[0];
        c.callerNs += stageRate_.nanoseconds(caller.frontTicks + caller.tileTicks);
    }
}

void SoftwareBackend::resetCounters() {
    counters_ = DeviceCounters{};
    waitTicks_ = recordTicks_ = 0;
    pool_.resetIdleTicks();
    for (auto& f : frontEnds_) {
        f->culled = f->clipped = f->binned = 0;
    }
    for (RenderCounters& r : threadCounters_) {
        r = RenderCounters{};
    }
}

} // namespace kelvarn::sw
