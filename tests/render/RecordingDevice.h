// A device that records every call made on it, for checking what the drawing passes issue.
//
// With a target it forwards each call to it (so resources are real and the picture is drawn);
// without one it only records, returns D3D_OK for every setter and draw, and never looks at the
// pointers it is given, so tests may pass stand-in textures and buffers.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstring>
#include <string>
#include <vector>

namespace kelvarn::rendertest {

// The note beside each kind says which DeviceCall fields carry its arguments; the other fields
// keep their defaults. Describe prints some kinds by number, so reordering the list changes that
// text.
enum class Call {
    SetRenderState,       // a = state, b = value
    SetTransform,         // a = transform state, matrix
    SetTextureStageState, // a = stage, b = type, c = value
    SetTexture,           // a = stage, object
    SetMaterial,          // material
    SetStreamSource,      // a = stream, b = stride, object
    SetVertexShader,      // a = handle (vertex format)
    DrawPrimitive,        // a = type, b = start vertex, c = primitive count
    Clear,                // a = flags, b = colour, c = stencil, z
    SetClipPlane,         // a = index, plane
    SetViewport,          // viewport
    SetLight,             // a = index
    LightEnable,          // a = index, b = enable
    BeginScene,
    EndScene,
    Present,
    Other, // anything else: a creation, a query
};

// One flat record serves all kinds. Everything starts at zero, so fields a kind leaves alone
// compare equal. Matrices, materials, planes and viewports are copied in and outlive the caller's
// arguments, but object is a bare address: it holds no reference and may outlast the resource it
// names.
struct DeviceCall {
    Call call = Call::Other;
    DWORD a = 0, b = 0, c = 0;
    const void* object = nullptr;
    D3DMATRIX matrix{};
    D3DMATERIAL8 material{};
    float plane[4] = {};
    float z = 0;
    D3DVIEWPORT8 viewport{};
};

// Short constructors for expected calls.
DeviceCall Rs(D3DRENDERSTATETYPE state, DWORD value);
DeviceCall Transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
DeviceCall Tss(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
DeviceCall Texture(DWORD stage, const void* texture);
DeviceCall MaterialCall(const D3DMATERIAL8& material);
DeviceCall Stream(const void* buffer, DWORD stride);
DeviceCall Fvf(DWORD fvf);
DeviceCall Draw(DWORD primitives);
DeviceCall ClearCall(DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
DeviceCall ClipPlane(DWORD index, const float plane[4]);

// Equal in kind and in every field the kind uses (matrices, materials and planes exactly).
bool SameCall(const DeviceCall& a, const DeviceCall& b);
std::string Describe(const DeviceCall& c);
std::string Describe(const std::vector<DeviceCall>& calls, size_t from = 0, size_t to = ~size_t{0});

// Passed to drawing code in place of a real device. Setters, draws and scene calls are appended to
// the list first and forwarded second, so a call is on record even when the target fails it.
// Getters of single states are forwarded without a record, and without a target they fail and
// leave their out pointers unwritten.
class RecordingDevice final : public IDirect3DDevice8 {
public:
    // The target is neither counted nor released here, so it must outlive this object.
    explicit RecordingDevice(IDirect3DDevice8* target = nullptr) : target_(target) {
        // Reserves 65536 entries, so up to that length the list grows without moving and
        // references into it stay valid.
        calls.reserve(1 << 16);
    }
    ~RecordingDevice() override = default;

    // Calls in the order they were made. It is public so that a test can read it, or clear it
    // between two passes; clearing keeps the reserved room.
    std::vector<DeviceCall> calls;
    HRESULT presentResult = D3D_OK; // what Present returns (after forwarding)
    IDirect3DDevice8* target() const { return target_; }

    // Refuses every interface, so a caller cannot get round the recorder to the target this way.
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) {
            *out = nullptr;
        }
        return E_NOINTERFACE;
    }
    // Lives on the test's stack: the counts are kept only for the interface's sake.
    ULONG AddRef() override { return ++refs_; }
    // The count stops at 1 and nothing is ever deleted: after one AddRef, the first Release
    // returns 1 and so does each one after it.
    ULONG Release() override { return refs_ > 1 ? --refs_ : 1; }

    HRESULT TestCooperativeLevel() override {
        // Not recorded, so polling the device state adds no entries. Without a target the device
        // always reports that it is ready.
        return target_ ? target_->TestCooperativeLevel() : D3D_OK;
    }
    UINT GetAvailableTextureMem() override {
        return target_ ? target_->GetAvailableTextureMem() : 0;
    }
    HRESULT GetDirect3D(IDirect3D8** p) override {
        // Without a target the out pointer is not written, so the caller has to look at the result
        // first. The same holds for the three queries that follow.
        return other(target_ ? target_->GetDirect3D(p) : D3DERR_INVALIDCALL);
    }
    HRESULT GetDeviceCaps(D3DCAPS8* p) override {
        return other(target_ ? target_->GetDeviceCaps(p) : D3DERR_INVALIDCALL);
    }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* p) override {
        return other(target_ ? target_->GetDisplayMode(p) : D3DERR_INVALIDCALL);
    }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
        return other(target_ ? target_->GetCreationParameters(p) : D3DERR_INVALIDCALL);
    }
    BOOL ShowCursor(BOOL show) override {
        // The result here is a BOOL, not an HRESULT, so the entry is made separately and the value
        // other() returns is dropped.
        other(D3D_OK);
        return target_ ? target_->ShowCursor(show) : TRUE;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override {
        // A reset is one more Other entry; the calls recorded before it stay in the list.
        return other(target_ ? target_->Reset(p) : D3D_OK);
    }
    HRESULT Present(const RECT* a, const RECT* b, HWND w, const RGNDATA* r) override {
        record({.call = Call::Present});
        const HRESULT hr = target_ ? target_->Present(a, b, w, r) : D3D_OK;
        // A failing presentResult wins over the target's answer, which lets a test play a lost
        // device although the target did present. A succeeding one does not hide a failure of the
        // target.
        return FAILED(presentResult) ? presentResult : hr;
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** out) override {
        if (!target_) {
            if (out) {
                *out = nullptr;
            }
            return other(D3DERR_INVALIDCALL);
        }
        return other(target_->CreateTexture(w, h, levels, usage, format, pool, out));
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override {
        // Fails the same way as CreateTexture when there is no target.
        if (!target_) {
            if (out) {
                *out = nullptr;
            }
            return other(D3DERR_INVALIDCALL);
        }
        return other(target_->CreateVertexBuffer(length, usage, fvf, pool, out));
    }
    HRESULT BeginScene() override {
        record({.call = Call::BeginScene});
        return target_ ? target_->BeginScene() : D3D_OK;
    }
    HRESULT EndScene() override {
        record({.call = Call::EndScene});
        return target_ ? target_->EndScene() : D3D_OK;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override {
        // The rectangles are forwarded but not kept, so a clear of part of the target has the same
        // record as a full one with equal values.
        DeviceCall c = ClearCall(flags, colour, z, stencil);
        record(c);
        return target_ ? target_->Clear(count, rects, flags, colour, z, stencil) : D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override {
        // A null matrix is recorded as all zeros, not as identity, while the target still receives
        // the null itself.
        record(Transform(state, m ? *m : D3DMATRIX{}));
        return target_ ? target_->SetTransform(state, m) : D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) override {
        // Since reading state leaves no entry, code that saves and restores states shows up only
        // through its setters.
        return target_ ? target_->GetTransform(state, m) : D3DERR_INVALIDCALL;
    }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override {
        // Goes down as Other, so neither the state nor the matrix can be checked from the
        // recording.
        return other(target_ ? target_->MultiplyTransform(state, m) : D3D_OK);
    }
    HRESULT SetViewport(const D3DVIEWPORT8* v) override {
        DeviceCall c{.call = Call::SetViewport};
        if (v) {
            c.viewport = *v;
        }
        record(c);
        return target_ ? target_->SetViewport(v) : D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT8* v) override {
        return target_ ? target_->GetViewport(v) : D3DERR_INVALIDCALL;
    }
    HRESULT SetMaterial(const D3DMATERIAL8* m) override {
        record(MaterialCall(m ? *m : D3DMATERIAL8{}));
        return target_ ? target_->SetMaterial(m) : D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL8* m) override {
        return target_ ? target_->GetMaterial(m) : D3DERR_INVALIDCALL;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT8* l) override {
        // Only the index is kept; the light's own values go to the target alone.
        record({.call = Call::SetLight, .a = index});
        return target_ ? target_->SetLight(index, l) : D3D_OK;
    }
    HRESULT GetLight(DWORD index, D3DLIGHT8* l) override {
        return target_ ? target_->GetLight(index, l) : D3DERR_INVALIDCALL;
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        // The flag is kept as passed, so TRUE is 1 and another nonzero value would compare as a
        // different call.
        record({.call = Call::LightEnable, .a = index, .b = static_cast<DWORD>(enable)});
        return target_ ? target_->LightEnable(index, enable) : D3D_OK;
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
        return target_ ? target_->GetLightEnable(index, enable) : D3DERR_INVALIDCALL;
    }
    HRESULT SetClipPlane(DWORD index, const float* p) override {
        record(ClipPlane(index, p));
        return target_ ? target_->SetClipPlane(index, p) : D3D_OK;
    }
    HRESULT GetClipPlane(DWORD index, float* p) override {
        return target_ ? target_->GetClipPlane(index, p) : D3DERR_INVALIDCALL;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        record(Rs(state, value));
        return target_ ? target_->SetRenderState(state, value) : D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return target_ ? target_->GetRenderState(state, value) : D3DERR_INVALIDCALL;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** t) override {
        return target_ ? target_->GetTexture(stage, t) : D3DERR_INVALIDCALL;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override {
        record(Texture(stage, t));
        return target_ ? target_->SetTexture(stage, t) : D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD* value) override {
        return target_ ? target_->GetTextureStageState(stage, type, value) : D3DERR_INVALIDCALL;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        record(Tss(stage, type, value));
        return target_ ? target_->SetTextureStageState(stage, type, value) : D3D_OK;
    }
    HRESULT ValidateDevice(DWORD* passes) override {
        return other(target_ ? target_->ValidateDevice(passes) : D3D_OK);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        // Filled in by hand because Draw() is fixed to triangle lists from vertex 0, and a
        // recording has to show the real type and start.
        record(
            {.call = Call::DrawPrimitive, .a = static_cast<DWORD>(type), .b = start, .c = count});
        return target_ ? target_->DrawPrimitive(type, start, count) : D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                            UINT stride) override {
        return other(target_ ? target_->DrawPrimitiveUP(type, count, data, stride) : D3D_OK);
    }
    HRESULT SetVertexShader(DWORD handle) override {
        record(Fvf(handle));
        return target_ ? target_->SetVertexShader(handle) : D3D_OK;
    }
    HRESULT GetVertexShader(DWORD* handle) override {
        return target_ ? target_->GetVertexShader(handle) : D3DERR_INVALIDCALL;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override {
        DeviceCall c = Stream(buffer, stride);
        // Stream() put 0 here. With the real index, a buffer bound to stream 1 does not pass for
        // an expected Stream() call.
        c.a = stream;
        record(c);
        return target_ ? target_->SetStreamSource(stream, buffer, stride) : D3D_OK;
    }
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override {
        return target_ ? target_->GetStreamSource(stream, buffer, stride) : D3DERR_INVALIDCALL;
    }

private:
    void record(const DeviceCall& c) { calls.push_back(c); }
    // The argument is evaluated before the body runs, so calls passed through here reach the
    // target before they are recorded, the reverse of the setters. The entry holds no arguments,
    // but it keeps its place in the order of calls.
    HRESULT other(HRESULT hr) {
        record({.call = Call::Other});
        return hr;
    }

    IDirect3DDevice8* target_;
    ULONG refs_ = 1;
};

} // namespace kelvarn::rendertest
