// The part the D3DX font and sprite share: the reference count, the device they hold a reference
// to, and the Begin/End bracket that saves the device states once and puts them back at the
// outermost End.
//
// Purpose: one implementation of IUnknown, GetDevice, Begin, End and the device-loss hooks for
//          both screen-space drawers.
// Use: class Font final : public ScreenDrawer<ID3DXFont> { ... }; the derived class draws with
//      device_ and, outside a Begin/End bracket, calls applyStates() before and
//      states_.restore() after its own draw.
// Limits: QueryInterface hands out no other interface; the object is deleted by its last Release,
//         after the derived destructor has run, which restores the states and releases the device.
#pragma once

#include "platform/d3d8/ref_counted.h"
#include "platform/d3dx/DrawStates.h"

#include <utility>
#include <vector>

namespace kelvarn::d3dx {

// The reference count and QueryInterface are the device's own (d3d8::RefCounted).
template <class Interface> class ScreenDrawer : public d3d8::RefCounted<Interface> {
public:
    HRESULT GetDevice(LPDIRECT3DDEVICE8* ppDevice) override {
        if (!ppDevice) {
            return D3DERR_INVALIDCALL;
        }
        device_->AddRef();
        *ppDevice = device_;
        return D3D_OK;
    }
    HRESULT Begin() override {
        if (depth_++ == 0) {
            applyStates();
        }
        return D3D_OK;
    }
    HRESULT End() override {
        if (depth_ == 0) {
            return D3DERR_INVALIDCALL;
        }
        if (--depth_ == 0) {
            states_.restore();
        }
        return D3D_OK;
    }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

protected:
    ScreenDrawer(IDirect3DDevice8* device, std::vector<StageSetting> stageSettings)
        : device_(device), stageSettings_(std::move(stageSettings)) {
        device_->AddRef();
    }
    ~ScreenDrawer() override {
        states_.restore();
        device_->Release();
    }
    ScreenDrawer(const ScreenDrawer&) = delete;
    ScreenDrawer& operator=(const ScreenDrawer&) = delete;

    void applyStates() {
        states_.apply(device_, ScreenRenderSettings(), stageSettings_, kScreenVertexFvf);
    }

    IDirect3DDevice8* const device_;
    // Made once, so that drawing every frame allocates nothing.
    const std::vector<StageSetting> stageSettings_;
    int depth_ = 0;
    SavedStates states_;
};

} // namespace kelvarn::d3dx
