// The software backend: the rasterizer behind the device front. Owns the frame buffers (colour
// and D24S8 depth-stencil, rows padded to 8 pixels), the derived state it draws with, the tile
// bins of the pending batch with the arena they live in, the vertex scratch, the worker pool and
// the presenter.
//
// A frame flows through it stage by stage, one file each (see docs/software-device.md):
//   sw_derive.cpp    the front's state into VertexState and RasterState (sw_state.h, sw_raster.h)
//   sw_backend.cpp   buffers, threads, textures, flushes, present, read-back
//   sw_jobs.cpp      draws and clears recorded into jobs; finished jobs handed to the tiles
//   sw_vertex.cpp    transform and lighting: ClipVertex, and ScreenVertex for unclipped vertices
//   sw_clip.cpp      clipping in homogeneous space: ClipVertex polygons to ScreenVertex fans
//   sw_triangle.cpp  triangle setup: ScreenVertex triples to TriangleSetup (edges and planes)
//   sw_bin.cpp       binning a job's commands into its own lists per tile; rendering a tile
//   sw_tile.cpp      tile work: coverage, early depth and stencil, span calls (sw_span*.inc)
//   sw_workers.cpp   the pool the jobs and tiles run on; sw_present.cpp showing the frame
// The calling thread records; jobs (vertex work to binning, sw_frontend.h) and tiles run on
// the render threads, and on the calling thread when it waits for them or has no others.
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/software/sw_aligned.h"
#include "platform/d3d8/software/sw_arena.h"
#include "platform/d3d8/software/sw_clock.h"
#include "platform/d3d8/software/sw_create.h"
#include "platform/d3d8/software/sw_frontend.h"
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

struct Presenter;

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
    void vertexBufferChanging(const void* buffer) override;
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

    // derive() and the batch's snapshots (sw_derive.cpp).
    void deriveVertexState(const d3d8::DeviceState& s, d3d8::DerivedParts changed);
    void deriveRasterState(const d3d8::DeviceState& s);
    // The derived raster state as this batch's snapshot: made in the batch's arena with the
    // textures' level tables at the first draw of a batch after a change.
    const RasterState* batchState();
    // The derived state of a draw, in the batch's arena: made at the first draw after a change.
    const DrawState* drawState();
    // The batch's table of a texture's levels from level first on, with their texel pairs or
    // without.
    const LevelTable& levelTable(SwTexture* tex, DWORD first, bool pairs);

    // Recording (sw_jobs.cpp). Items go into the open job, which is handed over once it holds
    // enough work: to the render threads, or run at once where there are none.
    DrawItem& addItem(DrawItem::Kind kind, uint32_t triangles);
    void closeJob();
    // A texture's pairs made by a job of their own, so that the draws before and after it are
    // set up meanwhile (a texture written every tick has them made every frame).
    void fillPairsLater(SwTexture* texture);
    void runJob(FrontJob& job, unsigned slot);
    // A finished job: its lists, and those of the finished jobs after it, go to the tiles if
    // every job before it has gone.
    void jobDone(FrontJob& job);
    void publish(const FrontJob& job);
    // The tiles' stencil knowledge at the point of recording (see DrawItem::stencilZero), and
    // what a draw that writes stencil values does to it: the tiles under its vertices' box.
    const uint8_t* stencilSnapshot();
    void noteStencilWrites(const uint8_t* vertices, UINT count, UINT stride,
                           const DrawState& state);
    void forgetStencilZero(int x0, int y0, int x1, int y1, const RasterState& state);
    void renderQueuedTile(uint32_t index, unsigned slot);
    struct TileRect {
        int x0, y0, x1, y1; // x1 and y1 exclusive, cut to the frame
    };
    TileRect tileRect(size_t index) const;

    UINT width_ = 0, height_ = 0;
    UINT pitch_ = 0;

    // Derived state: the vertex work's, and the tiles' before it is snapshot for a batch.
    VertexState vx_{};
    ViewLight lights_[kMaxViewLights] = {};
    RasterState raster_{};
    SwTexture* stageTextures_[kMaxStages] = {};
    DWORD stageFirst_[kMaxStages] = {};
    const RasterState* batchState_ = nullptr; // raster_ in this batch's arena, or not yet
    const DrawState* drawState_ = nullptr;    // the same for the draw's whole state
    const VertexState* vertexState_ = nullptr;
    int stageSet_[kMaxStages] = {}; // texture coordinate set of each rasterizer stage
    int stagesInUse_ = 0;

    // Frame buffers.
    std::vector<uint32_t, CacheAligned<uint32_t>> color_;
    std::vector<uint32_t, CacheAligned<uint32_t>> depthStencil_;
    FrameShape shape_;
    std::vector<uint8_t> stencilZero_; // a tile's stencil values are all 0 (see TileContext)

    // Pending work. The calling thread's arena holds the batch's snapshots, items and clears;
    // each front end's, the commands of the jobs it ran.
    Arena arena_;
    FrontJob* openJob_ = nullptr;
    FrontJob* lastJob_;                   // the last handed over, or jobs_
    FrontJob jobs_;                       // before the batch's first job
    FrontJob* published_;                 // the last job whose lists went to the tiles, or jobs_
    std::atomic<bool> publishing_{false}; // a thread is publishing
    bool readsBuffers_ = false;           // some pending draw reads a vertex buffer's bytes
    // What the calling thread knows of the tiles' stencil values after what it recorded: as the
    // tiles know it (noteStencilClear) for clears, and at most as much for draws.
    std::vector<uint8_t> recordedStencilZero_;
    const uint8_t* stencilView_ = nullptr; // recordedStencilZero_ in the arena, or not yet
    struct alignas(64) TileBin {
        // The publishing thread's.
        const Segment* last = nullptr;
        uint32_t total = 0; // commands published in this batch
        // Read by the rendering thread: on a line of their own, so that publishing to a tile
        // while it is rendered does not take the line from the rendering thread's core.
        alignas(64) const Segment* first = nullptr;
        std::atomic<uint32_t> published{0}; // commands a worker may render
        std::atomic<bool> owned{false};     // queued, or being rendered by a worker
        // The rendering thread's: handed from one to the next through owned.
        alignas(64) TileCursor cursor;
    };
    std::vector<TileBin> bins_; // sized with the buffers, never grown while binning
    std::vector<std::pair<SwTexture*, TexData*>> retired_;
    std::vector<SwTexture*> doomed_;   // destroyed by the front while pending work read them
    std::vector<SwTexture*> textures_; // every live storage this backend made
    uint64_t batchId_ = 1;
    bool pending_ = false;

    WorkerPool pool_;
    BlockPool blocks_;                                 // the front ends' arenas'
    std::vector<std::unique_ptr<FrontEnd>> frontEnds_; // one a thread slot
    std::vector<RenderCounters> threadCounters_;
    TileHomes homes_;
    std::vector<OverwriteScratch> threadScratch_;
    DeviceCounters counters_;  // what the threads counted before a change of their number
    uint64_t waitTicks_ = 0;   // the calling thread's waits in flush()
    uint64_t recordTicks_ = 0; // its recording of draws and clears
    StageRate stageRate_;

    Presenter* presenter_ = nullptr;
};

} // namespace kelvarn::sw
