// Device state: defaults, setters and getters, resources, clears and flushes.
#include "platform/d3d8/sw_device.h"

#include "platform/d3d8/sw_direct3d.h"
#include "platform/d3d8/sw_present.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace kelvarn::sw {

namespace {

D3DMATRIX identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
}

// Float-valued render states are stored in DWORD slots as raw bit patterns, so 1.f becomes
// 0x3f800000 and not 1. The memcpy reads those bits without breaking the aliasing rules.
DWORD floatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// hardware_concurrency() may return 0 when the count is unknown; that becomes one thread.
unsigned defaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// Render states whose change alters what the tiles do (the others only affect vertex work).
bool rasterRenderState(DWORD s) {
    // SetRenderState drops snapshot_ only for the states listed here. A state that tile rendering
    // starts to read has to join the list, or draws after a change to it would keep using the old
    // snapshot.
    switch (s) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_SPECULARENABLE:
        return true;
    default:
        return false;
    }
}

} // namespace

// The order of the body matters: setDefaults() takes the viewport from width_ and height_, and
// setThreads() comes last because it needs the bins from allocateBuffers() to hand out tile homes
// for the final thread count.
DeviceImpl::DeviceImpl(Direct3D8Impl* d3d, UINT adapter, HWND focus, DWORD behavior, UINT width,
                       UINT height, unsigned threads)
    : d3d_(d3d), adapter_(adapter), focus_(focus), behavior_(behavior), width_(width),
      height_(height) {
    if (d3d_) {
        d3d_->AddRef();
    }
    lights_.resize(8);
    setDefaults();
    allocateBuffers();
    // The job captures this, so the device must stay at one address for as long as the pool can
    // run it. It is set before setThreads() gives the pool its size.
    pool_.setJob([this](uint32_t tile, unsigned slot) { renderQueuedTile(tile, slot); });
    setThreads(threads);
}

// flush() comes first because binned commands may still read the textures and buffers released
// below. The parent object goes last.
DeviceImpl::~DeviceImpl() {
    flush();
    for (DWORD s = 0; s < kStages; ++s) {
        if (textures_[s]) {
            textures_[s]->Release();
        }
    }
    if (stream_) {
        stream_->Release();
    }
    // What is still registered here outlives the device, so each link is told that its device is
    // gone. The loop walks resources_ itself, so orphan() must not call unregisterResource(),
    // which would erase from the vector being walked.
    for (ResourceLink* r : resources_) {
        r->orphan();
    }
    destroyPresenter(presenter_);
    if (d3d_) {
        d3d_->Release();
    }
}

HRESULT DeviceImpl::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj) {
        *ppvObj = nullptr;
    }
    return E_NOINTERFACE;
}

// The count is copied to a local first, because no member may be read after delete this.
ULONG DeviceImpl::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

// Remembers the choice in autoDepth_ so that a later setDefaults() arrives at the same ZENABLE. It
// writes rs_ without going through SetRenderState, so it has to drop the snapshot itself.
void DeviceImpl::setAutoDepthStencil(bool on) {
    autoDepth_ = on;
    rs_[D3DRS_ZENABLE] = on ? D3DZB_TRUE : D3DZB_FALSE;
    snapshot_ = nullptr;
}

// Shared by the constructor and Reset. autoDepth_, width_ and height_ must hold their new values
// before the call. Bound textures, the vertex stream and the vertex format are left as they are.
void DeviceImpl::setDefaults() {
    // Clearing first means that a state not named below reads back as 0.
    std::memset(rs_, 0, sizeof rs_);
    rs_[D3DRS_ZENABLE] = autoDepth_ ? D3DZB_TRUE : D3DZB_FALSE;
    rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs_[D3DRS_ZWRITEENABLE] = TRUE;
    rs_[D3DRS_LASTPIXEL] = TRUE;
    rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_FOGSTART] = floatBits(0.f);
    rs_[D3DRS_FOGEND] = floatBits(1.f);
    rs_[D3DRS_FOGDENSITY] = floatBits(1.f);
    rs_[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_STENCILMASK] = 0xffffffff;
    rs_[D3DRS_STENCILWRITEMASK] = 0xffffffff;
    rs_[D3DRS_TEXTUREFACTOR] = 0xffffffff;
    rs_[D3DRS_CLIPPING] = TRUE;
    rs_[D3DRS_LIGHTING] = TRUE;
    rs_[D3DRS_COLORVERTEX] = TRUE;
    rs_[D3DRS_LOCALVIEWER] = TRUE;
    rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs_[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs_[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs_[D3DRS_POINTSIZE] = floatBits(1.f);
    rs_[D3DRS_POINTSIZE_MAX] = floatBits(64.f);
    rs_[D3DRS_POINTSCALE_A] = floatBits(1.f);
    rs_[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs_[D3DRS_MULTISAMPLEMASK] = 0xffffffff;
    rs_[D3DRS_COLORWRITEENABLE] = 0xf;
    rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs_[D3DRS_PATCHSEGMENTS] = floatBits(1.f);
    rs_[D3DRS_POSITIONORDER] = 3; // cubic
    rs_[D3DRS_NORMALORDER] = 1;   // linear

    std::memset(tss_, 0, sizeof tss_);
    for (DWORD s = 0; s < kStages; ++s) {
        DWORD* t = tss_[s];
        // Stages 1 and 2 modulate by their texture so that a lightmap bound there lights the
        // surface without further set-up; their alpha passes the current alpha through.
        bool modulating = s < 3;
        t[D3DTSS_COLOROP] = modulating ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        // Alpha by stage: stage 0 takes the texture's alpha, stages 1 and 2 select argument 2,
        // which is the current alpha, and from stage 3 on the stage is off.
        t[D3DTSS_ALPHAOP] = s == 0       ? D3DTOP_SELECTARG1
                            : modulating ? D3DTOP_SELECTARG2
                                         : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // By default a stage reads the texture coordinate set of its own number.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        texm_[s] = identity();
    }
    world_ = view_ = proj_ = identity();
    viewport_ = D3DVIEWPORT8{0, 0, width_, height_, 0.f, 1.f};
    std::memset(&material_, 0, sizeof material_);
    std::memset(planes_, 0, sizeof planes_);
    for (LightSlot& l : lights_) {
        l = LightSlot{};
    }
    snapshot_ = nullptr;
}

// Sizes everything that depends on width_ and height_. The old bins are thrown away with whatever
// they hold, so no work may be pending: Reset flushes first, and in the constructor nothing has
// been binned yet.
void DeviceImpl::allocateBuffers() {
    // Rounds the row length up to a multiple of 8 pixels: 1366 gives 1373 & ~7 = 1368, while 640
    // stays 640. Code that walks color_ or depthStencil_ has to step by pitch_, not width_.
    pitch_ = (width_ + 7) & ~7u;
    color_.assign((size_t)pitch_ * height_, 0);
    // The low byte of each entry starts at zero, in step with the stencil-zero flags set to 1
    // below.
    depthStencil_.assign((size_t)pitch_ * height_, 0xffffff00u);
    // Rounds up, so a size that is not a multiple of kTileSize gets one more, partial tile;
    // tileRect() cuts it to the buffer.
    tilesX_ = ((int)width_ + kTileSize - 1) / kTileSize;
    tilesY_ = ((int)height_ + kTileSize - 1) / kTileSize;
    // A new vector is built in place of an assign() because a bin holds atomics, which cannot be
    // copied.
    bins_ = std::vector<TileBin>((size_t)tilesX_ * tilesY_);
    stencilZero_.assign(bins_.size(), 1);
    // Two sets of flags are kept because binning runs ahead of rendering: this one follows
    // commands as binToTile() files them, while stencilZero_ goes to the thread that renders the
    // tile.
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

// Passing 0 picks the default thread count. Per-thread counters and scratch are indexed by the
// pool's slot number, so both are resized together with the pool, and the tile homes are dealt out
// again for the new count.
void DeviceImpl::setThreads(unsigned threads) {
    // Finishes pending work before the pool and the per-thread arrays that its jobs point into are
    // replaced.
    flush();
    // Keep what the old threads counted.
    counters_ = counters();
    pool_.resize(threads ? threads : defaultThreads());
    threadCounters_.assign(pool_.threads(), RenderCounters{});
    threadScratch_.resize(pool_.threads());
    homes_.reset((uint32_t)bins_.size(), pool_.threads(), (uint64_t)width_ * height_);
}

// On success the caller receives a reference of its own and must release it. Without a parent
// object the result is null and the call fails.
HRESULT DeviceImpl::GetDirect3D(IDirect3D8** ppD3D8) {
    if (!ppD3D8) {
        return D3DERR_INVALIDCALL;
    }
    *ppD3D8 = d3d_;
    if (d3d_) {
        d3d_->AddRef();
    }
    return d3d_ ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS8* pCaps) {
    if (!pCaps) {
        return D3DERR_INVALIDCALL;
    }
    *pCaps = DefaultDeviceCaps(adapter_);
    return D3D_OK;
}

HRESULT DeviceImpl::GetDisplayMode(D3DDISPLAYMODE* pMode) {
    if (!pMode) {
        return D3DERR_INVALIDCALL;
    }
    *pMode = D3DDISPLAYMODE{width_, height_, 0, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT DeviceImpl::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
    if (!p) {
        return D3DERR_INVALIDCALL;
    }
    *p = D3DDEVICE_CREATION_PARAMETERS{adapter_, D3DDEVTYPE_HAL, focus_, behavior_};
    return D3D_OK;
}

BOOL DeviceImpl::ShowCursor(BOOL bShow) {
    BOOL old = cursorShown_;
    cursorShown_ = bShow ? TRUE : FALSE;
    presenterShowCursor(presenter_, cursorShown_ != FALSE);
    return old;
}

// Pending commands are finished against the old buffers before these are replaced. A width or
// height of 0 keeps the current size, and a size beyond kMaxTextureSize fails before any state is
// changed.
HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp) {
        return D3DERR_INVALIDCALL;
    }
    flush();
    if (pp->BackBufferWidth && pp->BackBufferHeight &&
        (pp->BackBufferWidth > kMaxTextureSize || pp->BackBufferHeight > kMaxTextureSize)) {
        return D3DERR_INVALIDCALL;
    }
    if (pp->BackBufferWidth && pp->BackBufferHeight) {
        width_ = pp->BackBufferWidth;
        height_ = pp->BackBufferHeight;
    }
    // Has to precede setDefaults(), which derives ZENABLE from it, just as the new size above has
    // to precede the viewport reset.
    autoDepth_ = pp->EnableAutoDepthStencil != FALSE;
    setDefaults();
    allocateBuffers();
    return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
    if (inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = true;
    return D3D_OK;
}

// Only clears the flag. Binned work is not waited for here; Present() does that through flush().
HRESULT DeviceImpl::EndScene() {
    if (!inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = false;
    return D3D_OK;
}

// The rectangles, window and region are ignored, and the whole buffer is shown. flush() must come
// first so that color_ holds the finished frame.
HRESULT DeviceImpl::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    flush();
    ++counters_.frames;
    presentFrame(presenter_, color_.data(), width_, height_, pitch_);
    return D3D_OK;
}

bool DeviceImpl::attachWindow(void* sdlWindow, bool windowed, const D3DDISPLAYMODE* mode) {
    presenter_ = createPresenter(sdlWindow, windowed, mode);
    return presenter_ != nullptr;
}

HRESULT DeviceImpl::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                  D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    if (!ppTexture) {
        return D3DERR_INVALIDCALL;
    }
    TextureImpl* t = nullptr;
    HRESULT hr = TextureImpl::create(this, Width, Height, Levels, Usage, Format, Pool, &t);
    *ppTexture = t;
    return hr;
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                       IDirect3DVertexBuffer8** ppVertexBuffer) {
    if (!ppVertexBuffer) {
        return D3DERR_INVALIDCALL;
    }
    VertexBufferImpl* vb = nullptr;
    HRESULT hr = VertexBufferImpl::create(this, Length, Usage, FVF, Pool, &vb);
    *ppVertexBuffer = vb;
    return hr;
}

void DeviceImpl::registerResource(ResourceLink* r) {
    resources_.push_back(r);
}

// A link that is not in the list is ignored.
void DeviceImpl::unregisterResource(ResourceLink* r) {
    auto it = std::find(resources_.begin(), resources_.end(), r);
    if (it != resources_.end()) {
        resources_.erase(it);
    }
}

// Nothing is written to the buffers here: each rectangle becomes a command in the bins of the
// tiles it touches, so a clear keeps its place among the draws around it.
HRESULT DeviceImpl::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                          DWORD Stencil) {
    // The three low bits are the target, depth and stencil flags; any other bit is refused, and so
    // is a count without rectangles.
    if ((Count && !pRects) || (Flags & ~7u)) {
        return D3DERR_INVALIDCALL;
    }
    if (!(Flags & 7u)) {
        return D3D_OK;
    }
    // NaN needs its own test because std::clamp would pass it through, and it would then reach
    // lround below.
    float z = std::isnan(Z) ? 1.f : std::clamp(Z, 0.f, 1.f);
    int vx0 = (int)viewport_.X, vy0 = (int)viewport_.Y;
    int vx1 = (int)std::min<UINT>(viewport_.X + viewport_.Width, width_);
    int vy1 = (int)std::min<UINT>(viewport_.Y + viewport_.Height, height_);
    // A count of 0 means one rectangle, the viewport itself. Given rectangles are cut to the
    // viewport: with a viewport of 0..640, columns 600..700 become 600..640.
    DWORD rects = Count ? Count : 1;
    for (DWORD i = 0; i < rects; ++i) {
        int x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
        if (Count) {
            x0 = std::max<LONG>(x0, pRects[i].x1);
            y0 = std::max<LONG>(y0, pRects[i].y1);
            x1 = std::min<LONG>(x1, pRects[i].x2);
            y1 = std::min<LONG>(y1, pRects[i].y2);
        }
        if (x0 >= x1 || y0 >= y1) {
            continue;
        }
        // The command lives in the arena, which stays valid until flush() resets it. Depth is
        // scaled to 24 bits: 0.5 gives 8388607.5, which rounds to 8388608. Only the low byte of
        // Stencil is kept.
        auto* c = arena_.make<ClearCommand>();
        *c = ClearCommand{
            x0, y0, x1, y1, Flags, Color, (uint32_t)std::lround(z * 16777215.0), (uint8_t)Stencil};
        // The clear's right and bottom edges are exclusive while bin() takes inclusive bounds,
        // hence the - 1.
        bin(Command{Command::kClear, c}, x0, y0, x1 - 1, y1 - 1);
    }
    publishIfDue();
    return D3D_OK;
}

namespace {

// Whether a filled triangle leaves no pixel in the rectangle of pixels x0..x1, y0..y1: some
// edge is negative at every corner, the test RowCoverage starts with.
bool missesRect(const TriangleSetup& t, int x0, int x1, int y0, int y1) {
    for (int e = 0; e < 3; ++e) {
        int64_t A = t.a[e] * kSubpixel, B = t.b[e] * kSubpixel;
        // An edge function is linear, so its greatest value lies at a corner, and x and y can be
        // maximised apart. With a = 1, b = 0, c = -1600 and columns 0..63 it is 16 * 63 - 1600 =
        // -592, a miss; columns 64..127 reach 432. A false result is no proof of a hit, since a
        // rectangle near a vertex can lie outside without any single edge failing on all of it.
        int64_t most = std::max(A * x0, A * x1) + std::max(B * y0 + t.c[e], B * y1 + t.c[e]);
        if (most < 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Bounds are inclusive pixels and must lie inside the buffer, because they are turned into bin
// indices unchecked. unpublished_ grows once for each tile a command lands in, so it measures tile
// work and not draws.
void DeviceImpl::bin(const Command& cmd, int minX, int minY, int maxX, int maxY) {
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
    // Wireframe triangles skip the edge test and go to every tile under their bounds.
    tri = tri && !tri->wireframe ? tri : nullptr;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            // The test uses the part of the tile inside the triangle's bounds; the smaller
            // rectangle lets more tiles be skipped than the full tile would.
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

// Appends to the tile's chunk list in submission order. A kind other than kClear is read as a
// triangle, so a new kind of command needs its own branch here.
void DeviceImpl::binToTile(const Command& cmd, size_t index) {
    TileBin& b = bins_[index];
    if (cmd.kind == Command::kClear) {
        TileRect r = tileRect(index);
        noteStencilClear(binnedStencilZero_[index], *static_cast<const ClearCommand*>(cmd.data),
                         r.x0, r.y0, r.x1, r.y1);
    } else {
        noteStencilDraw(binnedStencilZero_[index],
                        *static_cast<const TriangleSetup*>(cmd.data)->state);
    }
    // The flag keeps a tile from entering dirty_ twice between two calls of publish().
    if (!b.dirty) {
        b.dirty = true;
        dirty_.push_back((uint32_t)index);
    }
    // The slot wraps to 0 when total is a multiple of the chunk capacity, which also covers the
    // first command of an empty bin. A new chunk is then linked behind the tail, or becomes the
    // head if there is no tail.
    uint32_t slot = b.total % CommandChunk::kCapacity;
    if (slot == 0) {
        auto* chunk = static_cast<CommandChunk*>(
            arena_.allocate(sizeof(CommandChunk), alignof(CommandChunk)));
        // The chunk is raw arena memory that no constructor has run on, so the link must be
        // cleared by hand.
        chunk->next = nullptr;
        (b.tail ? b.tail->next : b.head) = chunk;
        b.tail = chunk;
    }
    b.tail->commands[slot] = cmd;
    // total belongs to the submitting side. The rendering thread goes by published, so it does not
    // count this command until publish() stores the new total.
    ++b.total;
}

// Right and bottom are exclusive and cut to the buffer. With 10 tiles a row, index 12 is column 2
// of row 1.
DeviceImpl::TileRect DeviceImpl::tileRect(size_t index) const {
    int x0 = (int)(index % (size_t)tilesX_) * kTileSize;
    int y0 = (int)(index / (size_t)tilesX_) * kTileSize;
    return {x0, y0, std::min(x0 + kTileSize, (int)width_), std::min(y0 + kTileSize, (int)height_)};
}

void DeviceImpl::publish() {
    for (uint32_t index : dirty_) {
        TileBin& b = bins_[index];
        b.dirty = false;
        // Pairs with renderQueuedTile: either the tile's thread sees the new commands before it
        // lets go of the tile, or we see it gone and queue the tile again.
        b.published.store(b.total, std::memory_order_seq_cst);
        // owned is true while a tile is queued or being rendered. Only the side that turns it from
        // false to true may queue or continue the tile, which keeps it in the queue at most once
        // and on one thread at a time.
        if (!b.owned.exchange(true, std::memory_order_seq_cst)) {
            pool_.push(index, homes_.home(index));
        }
    }
    dirty_.clear();
    unpublished_ = 0;
    pool_.wake();
}

void DeviceImpl::publishIfDue() {
    // Enough to keep the workers busy for a while, few enough that they start soon.
    constexpr uint32_t kPublishCommands = 64;
    // Without workers nobody would pick the tiles up early, so they wait for flush(). As the count
    // is per tile, a clear over 70 tiles is already enough to publish.
    if (unpublished_ >= kPublishCommands && pool_.hasWorkers()) {
        publish();
    }
}

// Runs on the thread that took the tile from the queue, with owned already true. Counters and
// scratch come from that thread's slot, so threads rendering different tiles do not share them.
void DeviceImpl::renderQueuedTile(uint32_t index, unsigned slot) {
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
        // The acquire load makes the commands and chunk links written before publish() stored this
        // count visible here.
        uint32_t upTo = b.published.load(std::memory_order_acquire);
        // The cursor stays in the bin between visits, so rendering resumes after the last command
        // done, on whichever thread comes next.
        uint32_t from = b.cursor.done;
        renderTile(ctx, b.cursor, b.head, upTo);
        // A visit can find nothing new: if publish() stores its count while this thread is
        // rendering, the thread may already take those commands in, yet the tile is queued again
        // once it is let go. Such visits are not noted.
        if (upTo > from) {
            homes_.noteVisit(index, slot, ctx.pixels, upTo - from);
        }
        // Let go first, then look again. If published is unchanged, the visit is over. If it grew
        // and the exchange returns false, this thread has the tile back and loops; if it returns
        // true, publish() has queued the tile. With weaker ordering the load could pass the store,
        // and both sides might leave new commands behind. The cursor must not be touched between
        // the store and a successful exchange.
        b.owned.store(false, std::memory_order_seq_cst);
        if (b.published.load(std::memory_order_seq_cst) == upTo ||
            b.owned.exchange(true, std::memory_order_seq_cst)) {
            return;
        }
    }
}

// Binned commands may still read the old data, so it is kept until flush() hands it back to the
// texture. The snapshot is dropped so that later draws do not go on using that data.
void DeviceImpl::retireTexData(TextureImpl* texture, TexData* data) {
    retired_.emplace_back(texture, data);
    snapshot_ = nullptr;
}

// Completes the binned work, then frees what that work was keeping alive. The second half runs
// even when nothing is pending, so retired data and held references are let go on each call.
void DeviceImpl::flush() {
    if (pending_) {
        // Which thread renders which piece of a tile does not change a pixel: each tile's
        // commands run in submission order, on one thread at a time.
        publish();
        // The resets below use plain writes and a relaxed store, so they rely on no thread working
        // on a tile after this call.
        pool_.finish();
        homes_.rebalance();
        for (TileBin& b : bins_) {
            // The chunks lie in the arena, so these pointers must be gone before it is reset.
            // total, published and the cursor go back to zero together; a cursor left behind would
            // skip the first commands of the next batch.
            b.head = b.tail = nullptr;
            b.total = 0;
            b.published.store(0, std::memory_order_relaxed);
            b.cursor = TileCursor{};
        }
    }
    pending_ = false;
    arena_.reset();
    snapshot_ = nullptr;
    ++batchId_;
    // Retired data goes back before held_ is released, because a reference in held_ could be the
    // last one to a texture that retired_ still names.
    for (auto& [texture, data] : retired_) {
        texture->recycle(data);
    }
    retired_.clear();
    for (IUnknown* r : held_) {
        r->Release();
    }
    held_.clear();
}

// Adds the per-thread counts to the base without clearing them. Call flush() first for full
// totals, as commands still in the bins have not been counted.
DeviceCounters DeviceImpl::counters() const {
    DeviceCounters c = counters_;
    for (const RenderCounters& r : threadCounters_) {
        c.tilesRendered += r.tiles;
        c.tilesFullyCovered += r.fullTiles;
        c.pixelsShaded += r.pixels;
    }
    return c;
}

// Both parts are cleared, since counters() would otherwise add the old per-thread counts again.
void DeviceImpl::resetCounters() {
    counters_ = DeviceCounters{};
    for (RenderCounters& r : threadCounters_) {
        r = RenderCounters{};
    }
}

// World matrices 257 to 511 are accepted and dropped, and GetTransform answers identity for them.
// The snapshot is kept, since no transform resets it.
HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    if (!pMatrix) {
        return D3DERR_INVALIDCALL;
    }
    DWORD s = (DWORD)State;
    if (s == D3DTS_WORLD) {
        world_ = *pMatrix;
    } else if (s == D3DTS_VIEW) {
        view_ = *pMatrix;
    } else if (s == D3DTS_PROJECTION) {
        proj_ = *pMatrix;
    } else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        texm_[s - D3DTS_TEXTURE0] = *pMatrix;
    } else if (s > 256 && s < 512) {
        // Further world matrices serve vertex blending, which this device does not do.
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    if (!pMatrix) {
        return D3DERR_INVALIDCALL;
    }
    DWORD s = (DWORD)State;
    if (s == D3DTS_WORLD) {
        *pMatrix = world_;
    } else if (s == D3DTS_VIEW) {
        *pMatrix = view_;
    } else if (s == D3DTS_PROJECTION) {
        *pMatrix = proj_;
    } else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        *pMatrix = texm_[s - D3DTS_TEXTURE0];
    } else if (s > 256 && s < 512) {
        *pMatrix = identity();
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT DeviceImpl::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    D3DMATRIX current;
    // GetTransform also checks State, so an unknown one fails before anything is computed.
    if (!pMatrix || FAILED(GetTransform(State, &current))) {
        return D3DERR_INVALIDCALL;
    }
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.f;
            for (int k = 0; k < 4; ++k) {
                // The given matrix stands on the left, and with row vectors it is applied first:
                // if the current matrix scales by 2 and the given one moves x by 5, x = 1 ends at
                // (1 + 5) * 2 = 12.
                sum += pMatrix->m[i][k] * current.m[k][j];
            }
            r.m[i][j] = sum;
        }
    }
    return SetTransform(State, &r);
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT8* vp) {
    // The sums are taken in 64 bits because X = 0xffffffff with Width = 2 would wrap to 1 and
    // pass. The depth tests are written as negated ranges so that NaN fails them. MinZ may be
    // greater than MaxZ.
    if (!vp || vp->Width == 0 || vp->Height == 0 || (uint64_t)vp->X + vp->Width > width_ ||
        (uint64_t)vp->Y + vp->Height > height_ || !(vp->MinZ >= 0.f && vp->MinZ <= 1.f) ||
        !(vp->MaxZ >= 0.f && vp->MaxZ <= 1.f)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = *vp;
    return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT8* vp) {
    if (!vp) {
        return D3DERR_INVALIDCALL;
    }
    *vp = viewport_;
    return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL8* m) {
    if (!m) {
        return D3DERR_INVALIDCALL;
    }
    material_ = *m;
    return D3D_OK;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL8* m) {
    if (!m) {
        return D3DERR_INVALIDCALL;
    }
    *m = material_;
    return D3D_OK;
}

HRESULT DeviceImpl::SetLight(DWORD Index, const D3DLIGHT8* l) {
    if (!l || Index >= kMaxLights || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    // The table grows on demand: index 20 with 8 slots makes 21. The kMaxLights check above bounds
    // the growth.
    if (Index >= lights_.size()) {
        lights_.resize(Index + 1);
    }
    // Whether the light is enabled is left unchanged; that is up to LightEnable().
    lights_[Index].light = *l;
    lights_[Index].set = true;
    return D3D_OK;
}

HRESULT DeviceImpl::GetLight(DWORD Index, D3DLIGHT8* l) {
    if (!l || Index >= lights_.size() || !lights_[Index].set) {
        return D3DERR_INVALIDCALL;
    }
    *l = lights_[Index].light;
    return D3D_OK;
}

HRESULT DeviceImpl::LightEnable(DWORD Index, BOOL Enable) {
    if (Index >= kMaxLights) {
        return D3DERR_INVALIDCALL;
    }
    if (Index >= lights_.size()) {
        lights_.resize(Index + 1);
    }
    // The reference is taken after the resize, which may move the slots.
    LightSlot& slot = lights_[Index];
    if (!slot.set) {
        // Enabling a light never set gives the platform's default: white, directional, +Z.
        slot.light = D3DLIGHT8{};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1.f, 1.f, 1.f, 0.f};
        slot.light.Direction = D3DVECTOR{0.f, 0.f, 1.f};
        slot.set = true;
    }
    slot.enabled = Enable != FALSE;
    return D3D_OK;
}

HRESULT DeviceImpl::GetLightEnable(DWORD Index, BOOL* pEnable) {
    if (!pEnable || Index >= lights_.size() || !lights_[Index].set) {
        return D3DERR_INVALIDCALL;
    }
    *pEnable = lights_[Index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT DeviceImpl::SetClipPlane(DWORD Index, const float* p) {
    if (!p || Index >= kMaxClipPlanes) {
        return D3DERR_INVALIDCALL;
    }
    // Copies a whole plane, so p must point to at least that many floats.
    std::memcpy(planes_[Index], p, sizeof planes_[Index]);
    return D3D_OK;
}

HRESULT DeviceImpl::GetClipPlane(DWORD Index, float* p) {
    if (!p || Index >= kMaxClipPlanes) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(p, planes_[Index], sizeof planes_[Index]);
    return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if ((DWORD)State >= D3DRS_MAX_VALUE) {
        return D3DERR_INVALIDCALL;
    }
    // Setting a state to the value it already has keeps the snapshot, so repeated set-up calls
    // cost no new one. The test must come before the assignment below, which overwrites the old
    // value.
    if (rs_[State] != Value && rasterRenderState(State)) {
        snapshot_ = nullptr;
    }
    rs_[State] = Value;
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (!pValue || (DWORD)State >= D3DRS_MAX_VALUE) {
        return D3DERR_INVALIDCALL;
    }
    *pValue = rs_[State];
    return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) {
    if (!ppTexture || Stage >= kStages) {
        return D3DERR_INVALIDCALL;
    }
    *ppTexture = textures_[Stage];
    if (*ppTexture) {
        (*ppTexture)->AddRef();
    }
    return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) {
    if (Stage >= kStages) {
        return D3DERR_INVALIDCALL;
    }
    // Only this device's own textures: the tracking of what its pending work still reads is
    // kept by the device that made a texture.
    if (pTexture && (pTexture->GetType() != D3DRTYPE_TEXTURE ||
                     !static_cast<TextureImpl*>(pTexture)->madeBy(this))) {
        return D3DERR_INVALIDCALL;
    }
    // Binding the same texture again changes no reference count and keeps the snapshot.
    if (pTexture == textures_[Stage]) {
        return D3D_OK;
    }
    if (pTexture) {
        pTexture->AddRef();
    }
    if (textures_[Stage]) {
        textures_[Stage]->Release();
    }
    textures_[Stage] = pTexture;
    snapshot_ = nullptr;
    return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                         DWORD* pValue) {
    if (!pValue || Stage >= kStages || (DWORD)Type >= D3DTSS_MAX_VALUE) {
        return D3DERR_INVALIDCALL;
    }
    *pValue = tss_[Stage][Type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    if (Stage >= kStages || (DWORD)Type >= D3DTSS_MAX_VALUE || Type == 0) {
        return D3DERR_INVALIDCALL;
    }
    // Unlike render states, a change to any stage state drops the snapshot.
    if (tss_[Stage][Type] != Value) {
        snapshot_ = nullptr;
    }
    tss_[Stage][Type] = Value;
    return D3D_OK;
}

HRESULT DeviceImpl::ValidateDevice(DWORD* pNumPasses) {
    if (pNumPasses) {
        *pNumPasses = 1;
    }
    // The operations the span routines do: 1 to BLENDCURRENTALPHA, but for these three.
    auto unsupported = [](DWORD op) {
        return op == 0 || op > D3DTOP_BLENDCURRENTALPHA || op == D3DTOP_ADDSIGNED2X ||
               op == D3DTOP_ADDSMOOTH || op == D3DTOP_BLENDTEXTUREALPHAPM;
    };
    // Stages are checked in order up to the first whose colour operation is disabled; what later
    // stages hold does not matter. An active stage at kMaxStages or beyond fails before its
    // operations are looked at.
    for (DWORD s = 0; s < kStages; ++s) {
        DWORD op = tss_[s][D3DTSS_COLOROP];
        if (op == D3DTOP_DISABLE) {
            break;
        }
        if (s >= (DWORD)kMaxStages) {
            return D3DERR_TOOMANYOPERATIONS;
        }
        if (unsupported(op)) {
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        }
        DWORD alpha = tss_[s][D3DTSS_ALPHAOP];
        // Alpha may be disabled on an active stage, so that value is let through before the
        // operation check.
        if (alpha != D3DTOP_DISABLE && unsupported(alpha)) {
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        }
    }
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShader(DWORD Handle) {
    // Fixed-function formats only: a position, optional normal, colours and 2D coordinates.
    DWORD pos = Handle & D3DFVF_POSITION_MASK;
    // Any bit outside the listed fields fails, which includes those that ask for coordinates other
    // than 2D. Position, normal and one coordinate set give 0x002 | 0x010 | 0x100 = 0x112 and
    // pass. The count field can hold up to 15, hence the separate limit of 8.
    if ((pos != D3DFVF_XYZ && pos != D3DFVF_XYZRHW) ||
        (Handle & ~(DWORD)(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                           D3DFVF_TEXCOUNT_MASK)) ||
        ((Handle & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8) {
        return D3DERR_INVALIDCALL;
    }
    fvf_ = Handle;
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexShader(DWORD* pHandle) {
    if (!pHandle) {
        return D3DERR_INVALIDCALL;
    }
    *pHandle = fvf_;
    return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                                    UINT Stride) {
    // A null buffer may come with stride 0, which unbinds the stream.
    if (StreamNumber != 0 || (pStreamData && Stride == 0) || Stride > 255) {
        return D3DERR_INVALIDCALL;
    }
    auto* vb = static_cast<VertexBufferImpl*>(pStreamData);
    // The new buffer is referenced before the old one is released: if both are the same and the
    // device holds the last reference, the other order would destroy it.
    if (vb) {
        vb->AddRef();
    }
    if (stream_) {
        stream_->Release();
    }
    stream_ = vb;
    streamStride_ = Stride;
    return D3D_OK;
}

// Succeeds with a null buffer when none is bound; otherwise the caller gets a reference it must
// release.
HRESULT DeviceImpl::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData,
                                    UINT* pStride) {
    if (StreamNumber != 0 || !ppStreamData || !pStride) {
        return D3DERR_INVALIDCALL;
    }
    *ppStreamData = stream_;
    if (stream_) {
        stream_->AddRef();
    }
    *pStride = streamStride_;
    return D3D_OK;
}

} // namespace kelvarn::sw
