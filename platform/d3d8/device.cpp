// The device front: state setters and getters, resources, the scene bracket, and the hand-off
// of draws, clears and presents to the backend.
#include "platform/d3d8/device.h"

#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/state_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvarn::d3d8 {

namespace {

template <class T> HRESULT copyOut(const T& value, T* out) {
    if (!out) {
        return D3DERR_INVALIDCALL;
    }
    *out = value;
    return D3D_OK;
}

} // namespace

DeviceImpl::DeviceImpl(std::unique_ptr<Backend> backend, Direct3D8Impl* d3d, UINT adapter,
                       HWND focus, DWORD behavior, UINT width, UINT height, bool autoDepthStencil)
    : backend_(std::move(backend)), d3d_(d3d), adapter_(adapter), focus_(focus),
      behavior_(behavior), autoDepth_(autoDepthStencil) {
    if (d3d_) {
        d3d_->AddRef();
    }
    state_.lights.resize(8);
    std::fill(std::begin(state_.textures), std::end(state_.textures), nullptr);
    state_.fvf = 0;
    state_.layout = LayoutOf(0);
    state_.setDefaults(width, height, autoDepth_);
    backend_->resize(width, height);
}

DeviceImpl::~DeviceImpl() {
    backend_->finish();
    for (DWORD s = 0; s < kStages; ++s) {
        if (textures_[s]) {
            textures_[s]->Release();
        }
    }
    if (stream_) {
        stream_->Release();
    }
    for (ResourceLink* r : resources_) {
        r->orphan();
    }
    backend_.reset();
    if (d3d_) {
        d3d_->Release();
    }
}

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
    *pMode = D3DDISPLAYMODE{state_.width, state_.height, 0, D3DFMT_X8R8G8B8};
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
    backend_->showCursor(cursorShown_ != FALSE);
    return old;
}

HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp) {
        return D3DERR_INVALIDCALL;
    }
    backend_->finish();
    if (pp->BackBufferWidth && pp->BackBufferHeight &&
        (pp->BackBufferWidth > kMaxTextureSize || pp->BackBufferHeight > kMaxTextureSize)) {
        return D3DERR_INVALIDCALL;
    }
    UINT width = state_.width, height = state_.height;
    if (pp->BackBufferWidth && pp->BackBufferHeight) {
        width = pp->BackBufferWidth;
        height = pp->BackBufferHeight;
    }
    autoDepth_ = pp->EnableAutoDepthStencil != FALSE;
    state_.setDefaults(width, height, autoDepth_);
    changed(kPartsAll);
    backend_->resize(width, height);
    return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
    if (inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
    if (!inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = false;
    return D3D_OK;
}

HRESULT DeviceImpl::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    ++counters_.frames;
    backend_->present();
    return D3D_OK;
}

bool DeviceImpl::attachWindow(void* sdlWindow, bool windowed, const D3DDISPLAYMODE* mode) {
    return backend_->attachWindow(sdlWindow, windowed, mode);
}

HRESULT DeviceImpl::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                  D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
    if (!ppTexture) {
        return D3DERR_INVALIDCALL;
    }
    TextureImpl* t = nullptr;
    HRESULT hr =
        TextureImpl::create(this, *backend_, Width, Height, Levels, Usage, Format, Pool, &t);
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

void DeviceImpl::unregisterResource(ResourceLink* r) {
    auto it = std::find(resources_.begin(), resources_.end(), r);
    if (it != resources_.end()) {
        resources_.erase(it);
    }
}

void DeviceImpl::textureChanged(const TextureImpl* texture) {
    for (const TextureImpl* bound : state_.textures) {
        if (bound == texture) {
            changed(kPartStages);
            return;
        }
    }
}

DeviceCounters DeviceImpl::counters() const {
    DeviceCounters c = counters_;
    backend_->addCounters(c);
    return c;
}

void DeviceImpl::resetCounters() {
    counters_ = DeviceCounters{};
    backend_->resetCounters();
}

HRESULT DeviceImpl::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                          DWORD Stencil) {
    if ((Count && !pRects) || (Flags & ~7u)) {
        return D3DERR_INVALIDCALL;
    }
    if (!(Flags & 7u)) {
        return D3D_OK;
    }
    const D3DVIEWPORT8& vp = state_.viewport;
    int vx0 = (int)vp.X, vy0 = (int)vp.Y;
    int vx1 = (int)std::min<UINT>(vp.X + vp.Width, state_.width);
    int vy1 = (int)std::min<UINT>(vp.Y + vp.Height, state_.height);
    ClearCall call;
    call.color = (Flags & D3DCLEAR_TARGET) != 0;
    call.depth = (Flags & D3DCLEAR_ZBUFFER) != 0;
    call.stencil = (Flags & D3DCLEAR_STENCIL) != 0;
    call.argb = Color;
    call.z = std::isnan(Z) ? 1.f : std::clamp(Z, 0.f, 1.f);
    call.stencilValue = (uint8_t)Stencil;
    // The rectangles in groups, so that a long list needs no allocation.
    constexpr UINT kGroup = 64;
    ClearRect group[kGroup];
    UINT n = 0;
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
        group[n++] = ClearRect{x0, y0, x1, y1};
        if (n == kGroup) {
            call.rects = group;
            call.rectCount = n;
            backend_->clear(call);
            n = 0;
        }
    }
    if (n > 0) {
        call.rects = group;
        call.rectCount = n;
        backend_->clear(call);
    }
    return D3D_OK;
}

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                  UINT PrimitiveCount) {
    if (!stream_ || streamStride_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    uint64_t length = stream_->length();
    uint64_t start = (uint64_t)StartVertex * streamStride_;
    if (start > length) {
        return D3DERR_INVALIDCALL;
    }
    return draw(PrimitiveType, PrimitiveCount, stream_->bytes() + start, streamStride_,
                (UINT)(length - start), stream_, (UINT)start);
}

HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                    const void* pVertexStreamZeroData,
                                    UINT VertexStreamZeroStride) {
    if (!pVertexStreamZeroData || VertexStreamZeroStride == 0) {
        return D3DERR_INVALIDCALL;
    }
    // As on the platform, drawing from user memory unbinds stream 0.
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
        streamStride_ = 0;
    }
    return draw(PrimitiveType, PrimitiveCount, static_cast<const uint8_t*>(pVertexStreamZeroData),
                VertexStreamZeroStride, 0xffffffffu, nullptr, 0);
}

HRESULT DeviceImpl::draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* vertices,
                         UINT stride, UINT available, const VertexBufferImpl* buffer, UINT offset) {
    if (state_.fvf == 0) {
        return D3DERR_INVALIDCALL;
    }
    const VertexLayout& layout = state_.layout;
    if (stride < layout.size) {
        return D3DERR_INVALIDCALL;
    }
    Primitive primitive;
    switch (type) {
    case D3DPT_TRIANGLELIST:
        primitive = Primitive::TriangleList;
        break;
    case D3DPT_TRIANGLESTRIP:
        primitive = Primitive::TriangleStrip;
        break;
    case D3DPT_TRIANGLEFAN:
        primitive = Primitive::TriangleFan;
        break;
    default:
        return D3DERR_INVALIDCALL; // points and lines are not drawn by this device
    }
    if (primitives == 0) {
        return D3D_OK;
    }
    if (primitives > 0xffffff) {
        return D3DERR_INVALIDCALL;
    }
    const uint64_t count = VertexCount(primitive, primitives);
    if ((count - 1) * stride + layout.size > available) {
        return D3DERR_INVALIDCALL;
    }
    ++counters_.draws;
    counters_.trianglesSubmitted += primitives;
    // Derived state is made here and only here, once for all the draws until the next change.
    if (changed_) {
        backend_->derive(state_, changed_);
        changed_ = 0;
    }
    backend_->draw(DrawCall{primitive, primitives, vertices, stride, buffer,
                            buffer ? buffer->version() : 0, offset});
    return D3D_OK;
}

D3DMATRIX* DeviceImpl::transformSlot(DWORD s) {
    if (s == D3DTS_WORLD) {
        return &state_.world;
    }
    if (s == D3DTS_VIEW) {
        return &state_.view;
    }
    if (s == D3DTS_PROJECTION) {
        return &state_.projection;
    }
    if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        return &state_.textureTransforms[s - D3DTS_TEXTURE0];
    }
    return nullptr;
}

// Further world matrices (257 to 511) serve vertex blending, which no device does: they are
// taken and read back as the identity.
static bool blendMatrix(DWORD s) {
    return s > 256 && s < 512;
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    D3DMATRIX* slot = transformSlot((DWORD)State);
    if (!pMatrix || (!slot && !blendMatrix((DWORD)State))) {
        return D3DERR_INVALIDCALL;
    }
    if (slot) {
        assign(*slot, *pMatrix, TransformFeeds((DWORD)State));
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    D3DMATRIX* slot = transformSlot((DWORD)State);
    if (!pMatrix || (!slot && !blendMatrix((DWORD)State))) {
        return D3DERR_INVALIDCALL;
    }
    *pMatrix = slot ? *slot : identity();
    return D3D_OK;
}

HRESULT DeviceImpl::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    D3DMATRIX current;
    if (!pMatrix || FAILED(GetTransform(State, &current))) {
        return D3DERR_INVALIDCALL;
    }
    const D3DMATRIX product = multiply(*pMatrix, current);
    return SetTransform(State, &product);
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT8* vp) {
    if (!vp || vp->Width == 0 || vp->Height == 0 || (uint64_t)vp->X + vp->Width > state_.width ||
        (uint64_t)vp->Y + vp->Height > state_.height || !(vp->MinZ >= 0.f && vp->MinZ <= 1.f) ||
        !(vp->MaxZ >= 0.f && vp->MaxZ <= 1.f)) {
        return D3DERR_INVALIDCALL;
    }
    assign(state_.viewport, *vp, kPartClipping);
    return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT8* vp) {
    return copyOut(state_.viewport, vp);
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL8* m) {
    if (!m) {
        return D3DERR_INVALIDCALL;
    }
    assign(state_.material, *m, kPartLighting);
    return D3D_OK;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL8* m) {
    return copyOut(state_.material, m);
}

HRESULT DeviceImpl::SetLight(DWORD Index, const D3DLIGHT8* l) {
    std::vector<LightSlot>& lights = state_.lights;
    if (!l || Index >= kMaxLights || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    if (Index >= lights.size()) {
        lights.resize(Index + 1);
    }
    LightSlot& slot = lights[Index];
    if (!slot.set || std::memcmp(&slot.light, l, sizeof *l) != 0) {
        slot.light = *l;
        slot.set = true;
        // Only a light that is on lights anything.
        if (slot.enabled) {
            changed(kPartLighting);
        }
    }
    return D3D_OK;
}

const LightSlot* DeviceImpl::lightSet(DWORD index) const {
    const std::vector<LightSlot>& lights = state_.lights;
    return index < lights.size() && lights[index].set ? &lights[index] : nullptr;
}

HRESULT DeviceImpl::GetLight(DWORD Index, D3DLIGHT8* l) {
    const LightSlot* slot = lightSet(Index);
    return slot ? copyOut(slot->light, l) : D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::LightEnable(DWORD Index, BOOL Enable) {
    std::vector<LightSlot>& lights = state_.lights;
    if (Index >= kMaxLights) {
        return D3DERR_INVALIDCALL;
    }
    if (Index >= lights.size()) {
        lights.resize(Index + 1);
    }
    LightSlot& slot = lights[Index];
    if (!slot.set) {
        // Enabling a light never set gives the platform's default: white, directional, +Z.
        slot.light = D3DLIGHT8{};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1.f, 1.f, 1.f, 0.f};
        slot.light.Direction = D3DVECTOR{0.f, 0.f, 1.f};
        slot.set = true;
    }
    if (slot.enabled != (Enable != FALSE)) {
        slot.enabled = Enable != FALSE;
        changed(kPartLighting);
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetLightEnable(DWORD Index, BOOL* pEnable) {
    const LightSlot* slot = lightSet(Index);
    return slot ? copyOut(slot->enabled ? TRUE : FALSE, pEnable) : D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::SetClipPlane(DWORD Index, const float* p) {
    if (!p || Index >= kMaxClipPlanes) {
        return D3DERR_INVALIDCALL;
    }
    float* plane = state_.clipPlanes[Index];
    if (std::memcmp(plane, p, 4 * sizeof(float)) != 0) {
        std::memcpy(plane, p, 4 * sizeof(float));
        // A plane that is off clips nothing.
        if (state_.rs(D3DRS_CLIPPLANEENABLE) >> Index & 1) {
            changed(kPartClipping);
        }
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetClipPlane(DWORD Index, float* p) {
    if (!p || Index >= kMaxClipPlanes) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(p, state_.clipPlanes[Index], 4 * sizeof(float));
    return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if ((DWORD)State >= D3DRS_MAX_VALUE) {
        return D3DERR_INVALIDCALL;
    }
    if (state_.renderStates[State] != Value) {
        state_.renderStates[State] = Value;
        changed(RenderStateFeeds(State));
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (!pValue || (DWORD)State >= D3DRS_MAX_VALUE) {
        return D3DERR_INVALIDCALL;
    }
    *pValue = state_.renderStates[State];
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
    state_.textures[Stage] = static_cast<TextureImpl*>(static_cast<IDirect3DTexture8*>(pTexture));
    changed(kPartStages);
    return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                         DWORD* pValue) {
    if (!pValue || Stage >= kStages || (DWORD)Type >= D3DTSS_MAX_VALUE) {
        return D3DERR_INVALIDCALL;
    }
    *pValue = state_.stageStates[Stage][Type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    if (Stage >= kStages || (DWORD)Type >= D3DTSS_MAX_VALUE || Type == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (state_.stageStates[Stage][Type] != Value) {
        state_.stageStates[Stage][Type] = Value;
        changed(StageStateFeeds(Type));
    }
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
    for (DWORD s = 0; s < kStages; ++s) {
        DWORD op = state_.tss(s, D3DTSS_COLOROP);
        if (op == D3DTOP_DISABLE) {
            break;
        }
        if (s >= kMaxBlendStages) {
            return D3DERR_TOOMANYOPERATIONS;
        }
        if (unsupported(op)) {
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        }
        DWORD alpha = state_.tss(s, D3DTSS_ALPHAOP);
        if (alpha != D3DTOP_DISABLE && unsupported(alpha)) {
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        }
    }
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShader(DWORD Handle) {
    // Fixed-function formats only: a position, optional normal, colours and 2D coordinates.
    DWORD pos = Handle & D3DFVF_POSITION_MASK;
    if ((pos != D3DFVF_XYZ && pos != D3DFVF_XYZRHW) ||
        (Handle & ~(DWORD)(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                           D3DFVF_TEXCOUNT_MASK)) ||
        ((Handle & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8) {
        return D3DERR_INVALIDCALL;
    }
    if (state_.fvf != Handle) {
        state_.fvf = Handle;
        state_.layout = LayoutOf(Handle);
        changed(kPartVertexFormat);
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexShader(DWORD* pHandle) {
    if (!pHandle) {
        return D3DERR_INVALIDCALL;
    }
    *pHandle = state_.fvf;
    return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData,
                                    UINT Stride) {
    if (StreamNumber != 0 || (pStreamData && Stride == 0) || Stride > 255) {
        return D3DERR_INVALIDCALL;
    }
    auto* vb = static_cast<VertexBufferImpl*>(pStreamData);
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

} // namespace kelvarn::d3d8
