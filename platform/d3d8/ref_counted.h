// IUnknown as every object of the device has it: no interface but its own, and a reference
// count; the object deletes itself with its last reference.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <atomic>

namespace kelvarn::d3d8 {

template <class Interface> class RefCounted : public Interface {
public:
    HRESULT QueryInterface(REFIID, void** ppvObj) override {
        if (ppvObj) {
            *ppvObj = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ~RefCounted() override = default;

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace kelvarn::d3d8
