// The software backend's calls from the front: buffers, threads, textures, draws cut into
// pieces, clears, flushes, present and read-back.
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

SoftwareBackend::SoftwareBackend(unsigned threads) {
    pool_.setJob([this](uint32_t tile, unsigned slot) { renderQueuedTile(tile, slot); });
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
    tilesX_ = ((int)width_ + kTileSize - 1) / kTileSize;
    tilesY_ = ((int)height_ + kTileSize - 1) / kTileSize;
    bins_ = std::vector<TileBin>((size_t)tilesX_ * tilesY_);
    stencilZero_.assign(bins_.size(), 1);
    binnedStencilZero_.assign(bins_.size(), 1);
    dirty_.clear();
    dirty_.reserve(bins_.size());
    // A tile is queued at most once at a time.
    pool_.setCapacity((uint32_t)bins_.size());
    homes_.reset((uint32_t)bins_.size(), pool_.threads(), (uint64_t)width_ * height_);
    // Vertex scratch for the draws of a usual frame (a text pass draws up to 6144 vertices at a
    // time), so that a growing scene does not allocate frame after frame.
    screen_.reserve(kVertexReserve);
    transformed_.reserve(kVertexReserve);
    outcodes_.reserve(kVertexReserve);
}

void SoftwareBackend::setThreads(unsigned threads) {
    flush();
    // Keep what the old threads counted.
    DeviceCounters kept{};
    addCounters(kept);
    counters_ = kept;
    pool_.resize(threads ? threads : defaultThreads());
    threadCounters_.assign(pool_.threads(), RenderCounters{});
    threadScratch_.resize(pool_.threads());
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

void SoftwareBackend::draw(const d3d8::DrawCall& call) {
    const RasterState* state = batchState();
    const d3d8::VertexLayout& layout = vx_.layout;
    // A draw goes in pieces of a bounded number of vertices, so that its scratch stays small
    // and in cache however long the draw is, and so that rendering starts while it is binned.
    // Pieces of a strip start at an even triangle, which keeps each triangle's turn; each piece
    // of a fan starts with the centre.
    const UINT primitives = call.primitives;
    for (UINT first = 0; first < primitives; first += kDrawPiece) {
        UINT n = std::min(kDrawPiece, primitives - first);
        const uint8_t* base = call.vertices;
        UINT pieceStride = call.stride;
        if (call.primitive == d3d8::Primitive::TriangleList) {
            base += (size_t)first * 3 * call.stride;
        } else if (call.primitive == d3d8::Primitive::TriangleStrip) {
            base += (size_t)first * call.stride;
        } else if (first > 0) {
            base = gatherFanPiece(call.vertices, call.stride, layout.size, first, n);
            pieceStride = layout.size;
        }
        drawPiece(call.primitive, n, base, pieceStride, layout.rhw, state);
        publishIfDue();
    }
}

const uint8_t* SoftwareBackend::gatherFanPiece(const uint8_t* vertices, UINT stride, UINT size,
                                               UINT first, UINT n) {
    fanPiece_.resize((size_t)(n + 2) * size);
    std::memcpy(fanPiece_.data(), vertices, size);
    for (UINT k = 1; k < n + 2; ++k) {
        std::memcpy(fanPiece_.data() + (size_t)k * size, vertices + (size_t)(first + k) * stride,
                    size);
    }
    return fanPiece_.data();
}

void SoftwareBackend::drawPiece(d3d8::Primitive type, UINT primitives, const uint8_t* vertices,
                                UINT stride, bool rhw, const RasterState* state) {
    UINT count = d3d8::VertexCount(type, primitives);
    if (!processVertices(vertices, stride, count, *state)) {
        counters_.trianglesCulled += primitives;
        return;
    }
    const bool flat = vx_.flat;
    for (UINT p = 0; p < primitives; ++p) {
        UINT i0, i1, i2;
        if (type == d3d8::Primitive::TriangleList) {
            i0 = 3 * p, i1 = 3 * p + 1, i2 = 3 * p + 2;
        } else if (type == d3d8::Primitive::TriangleStrip) {
            // Odd triangles of a strip are turned round so all keep the strip's winding; the
            // first vertex of each stays the one that colours a flat triangle.
            i0 = p, i1 = p & 1 ? p + 2 : p + 1, i2 = p & 1 ? p + 1 : p + 2;
        } else {
            i0 = p + 1, i1 = p + 2, i2 = 0;
        }
        if (rhw) {
            if (flat) {
                // A flat triangle takes the colours of its first vertex (for a fan, the
                // first after the centre).
                ScreenVertex v[3] = {screen_[i0], screen_[i1], screen_[i2]};
                for (int k = 1; k < 3; ++k) {
                    for (int c = kVarR; c <= kVarSB; ++c) {
                        v[k].var[c] = v[0].var[c] / v[0].q * v[k].q;
                    }
                }
                const ScreenVertex* tri[3] = {&v[0], &v[1], &v[2]};
                setupAndBin(tri, state);
            } else {
                const ScreenVertex* tri[3] = {&screen_[i0], &screen_[i1], &screen_[i2]};
                setupAndBin(tri, state);
            }
            continue;
        }
        if (flat) {
            ClipVertex v[3] = {transformed_[i0], transformed_[i1], transformed_[i2]};
            for (int k = 1; k < 3; ++k) {
                std::memcpy(&v[k].var[kVarR], &v[0].var[kVarR], sizeof(float) * 7);
            }
            const ClipVertex* tri[3] = {&v[0], &v[1], &v[2]};
            clipAndEmit(tri, state);
        } else if ((outcodes_[i0] | outcodes_[i1] | outcodes_[i2]) == 0) {
            const ScreenVertex* tri[3] = {&screen_[i0], &screen_[i1], &screen_[i2]};
            setupAndBin(tri, state);
        } else {
            const ClipVertex* tri[3] = {&transformed_[i0], &transformed_[i1], &transformed_[i2]};
            clipAndEmit(tri, state);
        }
    }
}

void SoftwareBackend::clear(const d3d8::ClearCall& call) {
    const uint32_t flags = (call.color ? kClearColor : 0u) | (call.depth ? kClearDepth : 0u) |
                           (call.stencil ? kClearStencil : 0u);
    const auto depth = (uint32_t)std::lround(call.z * 16777215.0);
    for (UINT i = 0; i < call.rectCount; ++i) {
        const d3d8::ClearRect& r = call.rects[i];
        auto* c = arena_.make<ClearCommand>();
        *c = ClearCommand{r.x0, r.y0, r.x1, r.y1, flags, call.argb, depth, call.stencilValue};
        bin(Command{Command::kClear, c}, r.x0, r.y0, r.x1 - 1, r.y1 - 1);
    }
    publishIfDue();
}

void SoftwareBackend::flush() {
    if (pending_) {
        // Which thread renders which piece of a tile does not change a pixel: each tile's
        // commands run in submission order, on one thread at a time.
        publish();
        pool_.finish();
        homes_.rebalance();
        for (TileBin& b : bins_) {
            b.head = b.tail = nullptr;
            b.total = 0;
            b.published.store(0, std::memory_order_relaxed);
            b.cursor = TileCursor{};
        }
    }
    pending_ = false;
    // The batch's snapshot lived in its arena; the derived state it was made from stays.
    arena_.reset();
    batchState_ = nullptr;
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
    c.tilesRendered += counters_.tilesRendered;
    c.tilesFullyCovered += counters_.tilesFullyCovered;
    c.pixelsShaded += counters_.pixelsShaded;
    for (const RenderCounters& r : threadCounters_) {
        c.tilesRendered += r.tiles;
        c.tilesFullyCovered += r.fullTiles;
        c.pixelsShaded += r.pixels;
    }
}

void SoftwareBackend::resetCounters() {
    counters_ = DeviceCounters{};
    for (RenderCounters& r : threadCounters_) {
        r = RenderCounters{};
    }
}

} // namespace kelvarn::sw
