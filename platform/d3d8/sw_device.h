// The software IDirect3DDevice8: device state, resources and the frame's work. The calling
// thread transforms, lights, clips and sets up triangles and bins them into tiles
// (sw_setup.cpp); the worker pool renders the tiles' commands as they are published, while
// binning goes on (sw_tile.cpp); a flush waits for the rest, and Present shows the back buffer
// (sw_present.cpp).
#pragma once

#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3d8/sw_aligned.h"
#include "platform/d3d8/sw_arena.h"
#include "platform/d3d8/sw_homes.h"
#include "platform/d3d8/sw_raster.h"
#include "platform/d3d8/sw_resources.h"
#include "platform/d3d8/sw_workers.h"

#include <atomic>
#include <bit>
#include <vector>

namespace kelvarn::sw {

constexpr DWORD kMaxLights = 256;
constexpr DWORD kMaxClipPlanes = 6;
constexpr DWORD kStages = D3DTSS_MAX_STAGES;

class Direct3D8Impl;
struct Presenter;

struct LightSlot {
    D3DLIGHT8 light;
    bool set = false;
    bool enabled = false;
};

// One vertex after transform and lighting, in clip space.
struct ClipVertex {
    float x, y, z, w;
    float clip[kMaxClipPlanes]; // signed distances to the enabled user planes
    float var[kVaryingCount];   // not yet divided by w
};

// One vertex on the screen: position in pixels, depth, 1/w and varyings times 1/w.
struct ScreenVertex {
    float x, y, z, q;
    float var[kVaryingCount];
};

class DeviceImpl final : public IDirect3DDevice8 {
public:
    DeviceImpl(Direct3D8Impl* d3d, UINT adapter, HWND focus, DWORD behavior, UINT width,
               UINT height, unsigned threads);

    // IUnknown
    HRESULT QueryInterface(REFIID, void** ppvObj) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    // IDirect3DDevice8
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override { return 512u << 20; }
    HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                          D3DPOOL Pool, IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT GetClipPlane(DWORD Index, float* pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                 DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                          UINT PrimitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT GetVertexShader(DWORD* pHandle) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData,
                            UINT* pStride) override;

    // Extensions and resource bookkeeping.
    void flush();
    void setThreads(unsigned threads);
    unsigned threads() const { return pool_.threads(); }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    UINT pitch() const { return pitch_; } // pixels per buffer row, a multiple of 8
    const uint32_t* colorBuffer() const { return color_.data(); }
    DeviceCounters counters() const;
    void resetCounters();
    uint64_t batchId() const { return batchId_; }
    // A texture that pending work reads is about to change: keep its old texels until the flush.
    void retireTexData(TextureImpl* texture, TexData* data);
    void stateChanged() { snapshot_ = nullptr; }
    // Whether the present parameters asked for an automatic depth-stencil buffer: ZENABLE
    // starts TRUE only then.
    void setAutoDepthStencil(bool on);
    void registerResource(ResourceLink* r);
    void unregisterResource(ResourceLink* r);
    bool attachWindow(void* sdlWindow, bool windowed, const D3DDISPLAYMODE* fullscreenMode);

private:
    ~DeviceImpl() override;
    void setDefaults();
    void allocateBuffers();
    const RasterState* snapshot();
    // The batch's table of a texture's levels from level first on, with their texel pairs or
    // without.
    const LevelTable& levelTable(TextureImpl* tex, DWORD first, bool pairs);
    HRESULT draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* vertices, UINT stride,
                 UINT available);
    // One piece of a draw, its vertices contiguous from the piece's first.
    void drawPiece(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* vertices, UINT stride,
                   bool rhw, const RasterState* state);
    // The centre and the vertices of fan triangles first .. first + n - 1, side by side.
    const uint8_t* gatherFanPiece(const uint8_t* vertices, UINT stride, UINT size, UINT first,
                                  UINT n);
    // Transforms and lights a piece's vertices; false when no triangle of them can leave a pixel.
    bool processVertices(const uint8_t* vertices, UINT stride, UINT count, DWORD fvf,
                         const RasterState& state);
    // Whether every tile under the transformed vertices' screen box holds only stencil values 0
    // after the commands binned so far (a state whose test rejects 0 draws nothing there).
    bool stencilHidesAll(UINT count) const;
    // The planes clipAndEmit cuts at, for the current viewport and user planes.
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
    // edges: bit k set when the edge from v[k] to v[(k + 1) % 3] is drawn in wireframe; the
    // pieces of a clipped triangle leave out the diagonals between them.
    void setupAndBin(const ScreenVertex* v[3], const RasterState* state, unsigned edges = 7);
    void bin(const Command& cmd, int minX, int minY, int maxX, int maxY);
    void binToTile(const Command& cmd, size_t index);
    struct TileRect {
        int x0, y0, x1, y1; // x1 and y1 exclusive, cut to the frame
    };
    TileRect tileRect(size_t index) const;
    void publish();
    void publishIfDue();
    void renderQueuedTile(uint32_t index, unsigned slot);

    std::atomic<ULONG> refs_{1};
    Direct3D8Impl* d3d_;
    UINT adapter_;
    HWND focus_;
    DWORD behavior_;
    UINT width_, height_;
    UINT pitch_ = 0;

    // Fixed-function state.
    DWORD rs_[D3DRS_MAX_VALUE];
    DWORD tss_[kStages][D3DTSS_MAX_VALUE];
    D3DMATRIX world_, view_, proj_, texm_[kStages];
    D3DVIEWPORT8 viewport_;
    D3DMATERIAL8 material_;
    std::vector<LightSlot> lights_;
    float planes_[kMaxClipPlanes][4];
    IDirect3DBaseTexture8* textures_[kStages] = {};
    VertexBufferImpl* stream_ = nullptr;
    UINT streamStride_ = 0;
    DWORD fvf_ = 0;
    BOOL cursorShown_ = TRUE;
    bool inScene_ = false;
    bool autoDepth_ = true;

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
    std::vector<IUnknown*> held_;
    std::vector<std::pair<TextureImpl*, TexData*>> retired_;
    const RasterState* snapshot_ = nullptr;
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
    int stageSet_[kMaxStages] = {}; // texture coordinate set of each rasterizer stage
    int stagesInUse_ = 0;

    WorkerPool pool_;
    std::vector<RenderCounters> threadCounters_;
    TileHomes homes_;
    std::vector<OverwriteScratch> threadScratch_;
    DeviceCounters counters_;

    std::vector<ResourceLink*> resources_;
    Presenter* presenter_ = nullptr;
};

} // namespace kelvarn::sw
