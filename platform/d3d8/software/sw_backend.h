// The software backend: the rasterizer behind the device front. Owns the frame buffers (colour
// and D24S8 depth-stencil, rows padded to 8 pixels), the derived state it draws with, the tile
// bins of the pending batch with the arena they live in, the vertex scratch, the worker pool and
// the presenter.
//
// A frame flows through it stage by stage, one file each (see docs/software-device.md):
//   sw_derive.cpp    the front's state into VertexState and RasterState (sw_state.h, sw_raster.h)
//   sw_backend.cpp   draws cut into pieces, clears, flushes, present, read-back, threads
//   sw_vertex.cpp    transform and lighting: ClipVertex, and ScreenVertex for unclipped vertices
//   sw_clip.cpp      clipping in homogeneous space: ClipVertex polygons to ScreenVertex fans
//   sw_triangle.cpp  triangle setup: ScreenVertex triples to TriangleSetup (edges and planes)
//   sw_bin.cpp       binning into tiles (Command chunks) and publishing them to the workers
//   sw_tile.cpp      tile work: coverage, early depth and stencil, span calls (sw_span*.inc)
//   sw_workers.cpp   the pool the tiles run on; sw_present.cpp showing the frame
// The calling thread runs everything up to binning; the workers run the tiles.
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/software/sw_aligned.h"
#include "platform/d3d8/software/sw_arena.h"
#include "platform/d3d8/software/sw_create.h"
#include "platform/d3d8/software/sw_homes.h"
#include "platform/d3d8/software/sw_raster.h"
#include "platform/d3d8/software/sw_state.h"
#include "platform/d3d8/software/sw_texture.h"
#include "platform/d3d8/software/sw_workers.h"

#include <atomic>
#include <bit>
#include <memory>
#include <vector>

namespace kelvarn::sw {

constexpr DWORD kMaxClipPlanes = d3d8::kMaxClipPlanes;

struct Presenter;

// One vertex after transform and lighting, in clip space: what the vertex work hands the
// clipper.
struct ClipVertex {
    float x, y, z, w;
    float clip[kMaxClipPlanes]; // signed distances to the enabled user planes
    float var[kVaryingCount];   // not yet divided by w
};

// One vertex on the screen: position in pixels, depth, 1/w and varyings times 1/w; what the
// clipper (or the vertex work, for a vertex inside every plane) hands triangle setup.
struct ScreenVertex {
    float x, y, z, q;
    float var[kVaryingCount];
};

class SoftwareBackend final : public d3d8::Backend {
public:
    explicit SoftwareBackend(unsigned threads);
    ~SoftwareBackend() override;

    void resize(UINT width, UINT height) override;
    bool attachWindow(void* window, bool windowed, const D3DDISPLAYMODE* mode) override;
    void showCursor(bool shown) override;
    d3d8::TextureStorage* createTexture(const d3d8::TextureShape& shape) override;
    void destroyTexture(d3d8::TextureStorage* storage) override;
    void derive(const d3d8::DeviceState& state, d3d8::DerivedParts changed) override;
    void draw(const d3d8::DrawCall& call) override;
    void clear(const d3d8::ClearCall& call) override;
    void present() override;
    void finish() override { flush(); }
    void readBack(void* dst, size_t dstPitch) override;
    void setThreads(unsigned threads) override;
    unsigned threads() const override { return pool_.threads(); }
    void addCounters(DeviceCounters& c) const override;
    void resetCounters() override;

    uint64_t batchId() const { return batchId_; }
    // A texture that pending work reads is about to change: keep its old texels until the flush.
    void retireTexData(SwTexture* texture, TexData* data);

private:
    void flush();
    void allocateBuffers();
    void forgetTexture(SwTexture* texture);

    // derive() and the batch's snapshot (sw_derive.cpp).
    void deriveVertexState(const d3d8::DeviceState& s, d3d8::DerivedParts changed);
    void deriveRasterState(const d3d8::DeviceState& s);
    // The derived raster state as this batch's snapshot: made in the batch's arena with the
    // textures' level tables at the first draw of a batch after a change.
    const RasterState* batchState();
    // The batch's table of a texture's levels from level first on, with their texel pairs or
    // without.
    const LevelTable& levelTable(SwTexture* tex, DWORD first, bool pairs);
    // Drawing (sw_backend.cpp): one piece of a draw, its vertices contiguous from the piece's
    // first.
    void drawPiece(d3d8::Primitive type, UINT primitives, const uint8_t* vertices, UINT stride,
                   bool rhw, const RasterState* state);
    // The centre and the vertices of fan triangles first .. first + n - 1, side by side.
    const uint8_t* gatherFanPiece(const uint8_t* vertices, UINT stride, UINT size, UINT first,
                                  UINT n);
    // Vertex work (sw_vertex.cpp): transforms and lights a piece's vertices into transformed_,
    // screen_ and outcodes_; false when no triangle of them can leave a pixel.
    bool processVertices(const uint8_t* vertices, UINT stride, UINT count,
                         const RasterState& state);
    // Whether every tile under the transformed vertices' screen box holds only stencil values 0
    // after the commands binned so far (a state whose test rejects 0 draws nothing there).
    bool stencilHidesAll(UINT count) const;
    // Clipping (sw_clip.cpp). The planes clipAndEmit cuts at, for the viewport and user planes.
    struct ClipPlanes {
        float gx, gy;   // the guard band's sides, in units of w
        DWORD userBits; // the enabled user planes
        float distance(const ClipVertex& v, int plane) const;
        // The planes a vertex is outside of (a NaN distance counts as outside): the six of the
        // frustum and the guard band without a branch, then only the user planes that are on.
        // The expressions are distance()'s.
        uint32_t outcode(const ClipVertex& v) const {
            uint32_t code = (uint32_t) !(v.z >= 0.f) | (uint32_t) !(v.w - v.z >= 0.f) << 1 |
                            (uint32_t) !(gx * v.w + v.x >= 0.f) << 2 |
                            (uint32_t) !(gx * v.w - v.x >= 0.f) << 3 |
                            (uint32_t) !(gy * v.w + v.y >= 0.f) << 4 |
                            (uint32_t) !(gy * v.w - v.y >= 0.f) << 5;
            for (DWORD bits = userBits; bits != 0; bits &= bits - 1) {
                int k = std::countr_zero(bits);
                code |= (uint32_t) !(v.clip[k] >= 0.f) << (6 + k);
            }
            return code;
        }
    };
    ClipPlanes clipPlanes() const;
    void clipAndEmit(const ClipVertex* tri[3], const RasterState* state);
    void project(const ClipVertex& v, ScreenVertex& s) const;
    // Triangle setup (sw_triangle.cpp), then binning.
    // edges: bit k set when the edge from v[k] to v[(k + 1) % 3] is drawn in wireframe; the
    // pieces of a clipped triangle leave out the diagonals between them.
    void setupAndBin(const ScreenVertex* v[3], const RasterState* state, unsigned edges = 7);
    // Binning and the hand-over to the workers (sw_bin.cpp).
    void bin(const Command& cmd, int minX, int minY, int maxX, int maxY);
    void binToTile(const Command& cmd, size_t index);
    struct TileRect {
        int x0, y0, x1, y1; // x1 and y1 exclusive, cut to the frame
    };
    TileRect tileRect(size_t index) const;
    void publish();
    void publishIfDue();
    void renderQueuedTile(uint32_t index, unsigned slot);

    UINT width_ = 0, height_ = 0;
    UINT pitch_ = 0;

    // Derived state: the vertex work's, and the tiles' before it is snapshot for a batch.
    VertexState vx_{};
    RasterState raster_{};
    SwTexture* stageTextures_[kMaxStages] = {};
    DWORD stageFirst_[kMaxStages] = {};
    const RasterState* batchState_ = nullptr; // raster_ in this batch's arena, or not yet
    int stageSet_[kMaxStages] = {};           // texture coordinate set of each rasterizer stage
    int stagesInUse_ = 0;

    // Frame buffers.
    std::vector<uint32_t, CacheAligned<uint32_t>> color_;
    std::vector<uint32_t, CacheAligned<uint32_t>> depthStencil_;
    int tilesX_ = 0, tilesY_ = 0;
    std::vector<uint8_t> stencilZero_;       // a tile's stencil values are all 0 (see TileContext)
    std::vector<uint8_t> binnedStencilZero_; // the same after the commands binned so far

    // Pending work. While the calling thread bins, the tiles' commands are published to the
    // workers every so often (publish), so that rendering runs beside binning; a flush
    // publishes the rest and waits for it.
    Arena arena_;
    struct alignas(64) TileBin {
        // The calling thread's, written at every command it bins.
        CommandChunk* tail = nullptr;
        uint32_t total = 0; // commands binned in this batch
        bool dirty = false; // binned to since the last publish
        // Read by the rendering thread: on a line of their own, so that binning to a tile
        // while it is rendered does not take the line from the rendering thread's core.
        alignas(64) CommandChunk* head = nullptr;
        std::atomic<uint32_t> published{0}; // commands a worker may render
        std::atomic<bool> owned{false};     // queued, or being rendered by a worker
        // The rendering thread's: handed from one to the next through owned.
        alignas(64) TileCursor cursor;
    };
    std::vector<TileBin> bins_;   // sized with the buffers, never grown while binning
    std::vector<uint32_t> dirty_; // tiles binned to since the last publish
    uint32_t unpublished_ = 0;    // commands binned since the last publish
    std::vector<std::pair<SwTexture*, TexData*>> retired_;
    std::vector<SwTexture*> doomed_;   // destroyed by the front while pending work read them
    std::vector<SwTexture*> textures_; // every live storage this backend made
    uint64_t batchId_ = 1;
    bool pending_ = false;

    // Scratch for vertex work, kept across draws.
    static constexpr UINT kDrawPiece = 1024; // triangles; even, for strips
    static constexpr size_t kVertexReserve = 3 * kDrawPiece;
    std::vector<ClipVertex> transformed_;
    // Pretransformed vertices, or the projections of the transformed ones that lie inside every
    // clip plane (outcodes_[i] == 0).
    std::vector<ScreenVertex> screen_;
    std::vector<uint32_t> outcodes_;
    std::vector<uint8_t> fanPiece_;

    WorkerPool pool_;
    std::vector<RenderCounters> threadCounters_;
    TileHomes homes_;
    std::vector<OverwriteScratch> threadScratch_;
    DeviceCounters counters_; // the calling thread's: culling, clipping, binning

    Presenter* presenter_ = nullptr;
};

} // namespace kelvarn::sw
