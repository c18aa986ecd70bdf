// A job through the stages before the tiles, on the thread that took it: each item in order,
// a clear binned as it is, a texture's pairs made, a piece of a draw through vertex work, then
// triangle by triangle through clipping or straight to setup and binning. What a job produces
// depends on its items alone, never on the thread that ran it.
#include "platform/d3d8/software/sw_frontend.h"

#include "platform/d3d8/software/sw_texture.h"

#include <algorithm>
#include <cstring>

namespace kelvarn::sw {

namespace {

// Vertex scratch for the largest piece, so that a growing scene does not allocate frame after
// frame.
constexpr size_t kVertexReserve = 3 * kPieceTriangles;

} // namespace

void FrontEnd::resize(const FrameShape& shape) {
    shape_ = shape;
    lists_.assign((size_t)shape.tilesX * shape.tilesY, TileList{});
    touched_.clear();
    touched_.reserve(lists_.size());
    screen_.reserve(kVertexReserve);
    transformed_.reserve(kVertexReserve);
    outcodes_.reserve(kVertexReserve);
    fanPiece_.reserve(kVertexReserve * 64);
}

void FrontEnd::run(FrontJob& job) {
    for (uint32_t i = 0; i < job.count; ++i) {
        const DrawItem& item = job.items[i];
        if (item.kind == DrawItem::kTriangles) {
            drawItem(item);
        } else if (item.kind == DrawItem::kClear) {
            clearItem(*item.clear);
        } else {
            item.pairs.texture->fillPairs(*item.pairs.data);
        }
    }
    closeLists(job);
}

void FrontEnd::clearItem(const ClearCommand& c) {
    bin(Command{Command::kClear, &c}, c.x0, c.y0, c.x1 - 1, c.y1 - 1);
}

const uint8_t* FrontEnd::gatherFanPiece(const uint8_t* vertices, UINT stride, UINT size, UINT first,
                                        UINT n) {
    fanPiece_.resize((size_t)(n + 2) * size);
    std::memcpy(fanPiece_.data(), vertices, size);
    for (UINT k = 1; k < n + 2; ++k) {
        std::memcpy(fanPiece_.data() + (size_t)k * size, vertices + (size_t)(first + k) * stride,
                    size);
    }
    return fanPiece_.data();
}

void FrontEnd::drawItem(const DrawItem& item) {
    item_ = &item;
    vx_ = item.state->vertex;
    raster_ = item.state->raster;
    stageSet_ = item.state->stageSet;
    stagesInUse_ = item.state->stagesInUse;
    const d3d8::Primitive type = item.primitive;
    const UINT primitives = item.primitives;
    const uint8_t* vertices = item.vertices;
    UINT stride = item.stride;
    if (type == d3d8::Primitive::TriangleFan && item.first > 0) {
        vertices = gatherFanPiece(vertices, stride, vx_->layout.size, item.first, primitives);
        stride = vx_->layout.size;
    }
    UINT count = d3d8::VertexCount(type, primitives);
    if (!processVertices(vertices, stride, count)) {
        culled += primitives;
        return;
    }
    const bool flat = vx_->flat;
    const bool rhw = vx_->layout.rhw;
    for (UINT p = 0; p < primitives; ++p) {
        UINT i0, i1, i2;
        if (type == d3d8::Primitive::TriangleList) {
            i0 = 3 * p, i1 = 3 * p + 1, i2 = 3 * p + 2;
        } else if (type == d3d8::Primitive::TriangleStrip) {
            // Odd triangles of a strip are turned round so all keep the strip's winding; the
            // first vertex of each stays the one that colours a flat triangle.
            i0 = p, i1 = p & 1 ? p + 2 : p + 1, i2 = p & 1 ? p + 1 : p + 2;
        } else {
            i0 = p + 1, i1 = p + 2, i2 = 0;
        }
        if (rhw) {
            if (flat) {
                // A flat triangle takes the colours of its first vertex (for a fan, the
                // first after the centre).
                ScreenVertex v[3] = {screen_[i0], screen_[i1], screen_[i2]};
                for (int k = 1; k < 3; ++k) {
                    for (int c = kVarR; c <= kVarSB; ++c) {
                        v[k].var[c] = v[0].var[c] / v[0].q * v[k].q;
                    }
                }
                const ScreenVertex* tri[3] = {&v[0], &v[1], &v[2]};
                setupAndBin(tri);
            } else {
                const ScreenVertex* tri[3] = {&screen_[i0], &screen_[i1], &screen_[i2]};
                setupAndBin(tri);
            }
            continue;
        }
        if (flat) {
            ClipVertex v[3] = {transformed_[i0], transformed_[i1], transformed_[i2]};
            for (int k = 1; k < 3; ++k) {
                std::memcpy(&v[k].var[kVarR], &v[0].var[kVarR], sizeof(float) * 7);
            }
            const ClipVertex* tri[3] = {&v[0], &v[1], &v[2]};
            clipAndEmit(tri);
        } else if ((outcodes_[i0] | outcodes_[i1] | outcodes_[i2]) == 0) {
            const ScreenVertex* tri[3] = {&screen_[i0], &screen_[i1], &screen_[i2]};
            setupAndBin(tri);
        } else {
            const ClipVertex* tri[3] = {&transformed_[i0], &transformed_[i1], &transformed_[i2]};
            clipAndEmit(tri);
        }
    }
}

} // namespace kelvarn::sw
