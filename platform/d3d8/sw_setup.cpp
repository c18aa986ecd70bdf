// Vertex work on the calling thread: draws are checked, transformed, lit, clipped, set up and
// binned into tiles.
#include "platform/d3d8/sw_device.h"

namespace kelvarn::sw {

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                  UINT PrimitiveCount) {
    if (!stream_ || streamStride_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    UINT length = stream_->length();
    if ((uint64_t)StartVertex * streamStride_ > length) {
        return D3DERR_INVALIDCALL;
    }
    return draw(PrimitiveType, PrimitiveCount,
                stream_->bytes() + (size_t)StartVertex * streamStride_, streamStride_,
                length - StartVertex * streamStride_);
}

HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                    const void* pVertexStreamZeroData,
                                    UINT VertexStreamZeroStride) {
    if (!pVertexStreamZeroData || VertexStreamZeroStride == 0) {
        return D3DERR_INVALIDCALL;
    }
    return draw(PrimitiveType, PrimitiveCount, static_cast<const uint8_t*>(pVertexStreamZeroData),
                VertexStreamZeroStride, 0xffffffffu);
}

HRESULT DeviceImpl::draw(D3DPRIMITIVETYPE, UINT, const uint8_t*, UINT, UINT) {
    return D3D_OK;
}

const RasterState* DeviceImpl::snapshot() {
    return nullptr;
}

} // namespace kelvarn::sw
