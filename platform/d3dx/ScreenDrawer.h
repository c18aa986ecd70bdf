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

#include "platform/d3dx/DrawStates.h"

#include <atomic>
#include <utility>
#include <vector>

namespace kelvarn::d3dx {

template <class Interface> class ScreenDrawer : public Interface {
public:
    HRESULT QueryInterface(REFIID, void** ppvObj) override {
        if (ppvObj) {
            *ppvObj = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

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

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace kelvarn::d3dx
