// The device front: the IDirect3DDevice8 the engine draws through, whatever backend renders.
// Owns the state store (device_state.h) with its changed parts, the bound textures and stream,
// the scene bracket, the resources' registry and the backend. Every call is checked here and
// answered with the platform's result codes; what passes is handed to the backend (backend.h),
// with derive() called once before the first draw after a state change.
#pragma once

#include "platform/d3d8/backend.h"
#include "platform/d3d8/kelvarn_d3d8.h"
#include "platform/d3d8/ref_counted.h"
#include "platform/d3d8/resources.h"

#include <cstring>
#include <memory>
#include <vector>

namespace kelvarn::d3d8 {

class Direct3D8Impl;

class DeviceImpl final : public RefCounted<IDirect3DDevice8> {
public:
    // d3d may be nullptr (an offscreen device); the device holds a reference to it otherwise.
    DeviceImpl(std::unique_ptr<Backend> backend, Direct3D8Impl* d3d, UINT adapter, HWND focus,
               DWORD behavior, UINT width, UINT height, bool autoDepthStencil);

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

    // For the extensions, the resources and the tests.
    Backend& backend() { return *backend_; }
    const DeviceState& state() const { return state_; }
    UINT width() const { return state_.width; }
    UINT height() const { return state_.height; }
    DeviceCounters counters() const;
    void resetCounters();
    // A texture's texels or first level changed: a stage it is bound to feeds derived state.
    void textureChanged(const TextureImpl* texture);
    void registerResource(ResourceLink* r);
    void unregisterResource(ResourceLink* r);
    bool attachWindow(void* sdlWindow, bool windowed, const D3DDISPLAYMODE* fullscreenMode);

private:
    ~DeviceImpl() override;
    void changed(DerivedParts parts) { changed_ |= parts; }
    // Stores value and marks the parts it feeds, unless slot holds it already.
    template <class T> void assign(T& slot, const T& value, DerivedParts parts) {
        if (std::memcmp(&slot, &value, sizeof slot) != 0) {
            slot = value;
            changed(parts);
        }
    }
    // The light at index if SetLight or LightEnable gave it one, else nullptr.
    const LightSlot* lightSet(DWORD index) const;
    // The stored matrix a transform number names, or nullptr.
    D3DMATRIX* transformSlot(DWORD transform);
    HRESULT draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* vertices, UINT stride,
                 UINT available, const VertexBufferImpl* buffer, UINT offset);

    std::unique_ptr<Backend> backend_;
    Direct3D8Impl* d3d_;
    UINT adapter_;
    HWND focus_;
    DWORD behavior_;

    DeviceState state_;
    DerivedParts changed_ = kPartsAll; // since the last derive
    IDirect3DBaseTexture8* textures_[kStages] = {};
    VertexBufferImpl* stream_ = nullptr;
    UINT streamStride_ = 0;
    BOOL cursorShown_ = TRUE;
    bool inScene_ = false;
    bool autoDepth_ = true;

    DeviceCounters counters_; // the front's own: draws, submitted triangles, frames
    std::vector<ResourceLink*> resources_;
};

} // namespace kelvarn::d3d8
