// The stages before the tiles, as one thread runs them. The calling thread records each draw
// and clear as items of a job (sw_jobs.cpp); a job runs on one thread, which takes its draws
// through vertex work (sw_vertex.cpp), clipping (sw_clip.cpp) and triangle setup
// (sw_triangle.cpp) and bins them (sw_bin.cpp) into command lists of the job's own, one per tile
// it touches. Every render thread has a FrontEnd, and so has the calling thread. A job's lists
// reach the tiles once every earlier job's have (publishing, sw_jobs.cpp), so each tile sees
// its commands in submission order whichever thread set them up.
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/software/sw_arena.h"
#include "platform/d3d8/software/sw_raster.h"
#include "platform/d3d8/software/sw_state.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>

namespace kelvarn::sw {

constexpr DWORD kMaxClipPlanes = d3d8::kMaxClipPlanes;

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

// Triangles a job takes before it is handed over: enough that its hand-over costs little beside
// it, few enough that the frame's first tiles start early and that every thread gets some of a
// frame of a few thousand triangles. A draw is cut into pieces of at most as many, so that a
// long draw is spread over the threads too; the vertex scratch is sized for such a piece.
constexpr uint32_t kPieceTriangles = 128;

// The derived state a recorded draw is drawn with: made in the batch's arena for the first
// draw after a change and shared by the draws up to the next one.
struct DrawState {
    const VertexState* vertex;
    const RasterState* raster;
    int stageSet[kMaxStages]; // texture coordinate set of each rasterizer stage
    int stagesInUse;
};

class SwTexture;
struct TexData;

// One piece of a recorded draw, a clear, or the texel pairs of a texture that the draws after
// it sample (see TexData), which the tiles read only once the job that makes them is done.
struct DrawItem {
    enum Kind : uint8_t { kTriangles, kClear, kPairs } kind;
    d3d8::Primitive primitive;
    uint32_t primitives;
    // The piece's first vertex; for a fan, the draw's centre, the piece's triangles being
    // first .. first + primitives - 1 of the draw.
    const uint8_t* vertices;
    uint32_t stride;
    uint32_t first;
    union {
        const DrawState* state;
        const ClearCommand* clear;
        struct {
            const SwTexture* texture;
            TexData* data;
        } pairs;
    };
    // With a state whose stencil test rejects 0: which tiles held only stencil values 0 after
    // the items recorded before this one (see noteStencilDraw); else null.
    const uint8_t* stencilZero;
};

// A job's commands in one tile: a chain of full chunks and a last one, linked into the tile's
// list of segments when the job is published.
struct Segment {
    const Segment* next;
    const CommandChunk* head;
    uint32_t count;
    uint32_t tile;
};

struct FrontJob {
    // Written by the calling thread before the job is handed over.
    DrawItem* items;
    uint32_t count, triangles;
    std::atomic<FrontJob*> next{nullptr}; // the job recorded after this one, once there is one
    // Written by the thread that ran it, read by the one that publishes it.
    Segment* segments = nullptr;
    uint32_t segmentCount = 0;
    std::atomic<bool> done{false};
};

// The frame's size in pixels and tiles, as the stages before the tiles need it.
struct FrameShape {
    UINT width = 0, height = 0;
    int tilesX = 0, tilesY = 0;
};

class FrontEnd {
public:
    explicit FrontEnd(BlockPool* blocks) : arena_(blocks) {}
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Before any job, and whenever the frame changes size.
    void resize(const FrameShape& shape);
    // Sets up and bins every item of the job, in order, into lists in this front end's arena,
    // and leaves them in job.segments.
    void run(FrontJob& job);
    // At the end of a batch, when nothing reads the lists any more.
    void reset() { arena_.reset(); }

    // Culling, clipping and binning so far.
    uint64_t culled = 0, clipped = 0, binned = 0;

private:
    void drawItem(const DrawItem& item);
    void clearItem(const ClearCommand& clear);
    // The centre and the vertices of fan triangles first .. first + n - 1, side by side.
    const uint8_t* gatherFanPiece(const uint8_t* vertices, UINT stride, UINT size, UINT first,
                                  UINT n);
    // Vertex work (sw_vertex.cpp): transforms and lights a piece's vertices into transformed_,
    // screen_ and outcodes_; false when no triangle of them can leave a pixel.
    bool processVertices(const uint8_t* vertices, UINT stride, UINT count);
    // Whether every tile under the transformed vertices' screen box held only stencil values 0
    // when the draw was recorded (a state whose test rejects 0 draws nothing there).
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
    void clipAndEmit(const ClipVertex* tri[3]);
    void project(const ClipVertex& v, ScreenVertex& s) const;
    // Triangle setup (sw_triangle.cpp), then binning.
    // edges: bit k set when the edge from v[k] to v[(k + 1) % 3] is drawn in wireframe; the
    // pieces of a clipped triangle leave out the diagonals between them.
    void setupAndBin(const ScreenVertex* v[3], unsigned edges = 7);
    // Binning into this job's lists (sw_bin.cpp).
    void bin(const Command& cmd, int minX, int minY, int maxX, int maxY);
    void binToTile(const Command& cmd, uint32_t tile);
    void closeLists(FrontJob& job);

    FrameShape shape_;
    Arena arena_;

    // The item being set up: its state, as the stages read it.
    const DrawItem* item_ = nullptr;
    const VertexState* vx_ = nullptr;
    const RasterState* raster_ = nullptr;
    const int* stageSet_ = nullptr;
    int stagesInUse_ = 0;

    // This job's list in each tile, and the tiles it has binned to.
    struct TileList {
        CommandChunk* head = nullptr;
        CommandChunk* tail = nullptr;
        uint32_t count = 0;
        uint32_t inTail = 0; // commands in tail
    };
    std::vector<TileList> lists_;
    std::vector<uint32_t> touched_;

    // Scratch for vertex work, kept across jobs.
    std::vector<ClipVertex> transformed_;
    // Pretransformed vertices, or the projections of the transformed ones that lie inside every
    // clip plane (outcodes_[i] == 0).
    std::vector<ScreenVertex> screen_;
    std::vector<uint32_t> outcodes_;
    std::vector<uint8_t> fanPiece_;
};

} // namespace kelvarn::sw
