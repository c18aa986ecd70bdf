// Tile work: each tile's commands in submission order.
#include "platform/d3d8/sw_raster.h"

#include <algorithm>

namespace kelvarn::sw {

static void clearTile(TileContext& ctx, const ClearCommand& c) {
    int x0 = std::max(c.x0, ctx.tileX0), x1 = std::min(c.x1, ctx.tileX1);
    int y0 = std::max(c.y0, ctx.tileY0), y1 = std::min(c.y1, ctx.tileY1);
    uint32_t keep = 0, set = 0;
    if (c.flags & 2) {
        set |= c.depth << 8;
    } else {
        keep |= 0xffffff00u;
    }
    if (c.flags & 4) {
        set |= c.stencil;
    } else {
        keep |= 0xffu;
    }
    for (int y = y0; y < y1; ++y) {
        if (c.flags & 1) {
            std::fill(ctx.color + (size_t)y * ctx.pitch + x0,
                      ctx.color + (size_t)y * ctx.pitch + x1, c.color);
        }
        if (c.flags & 6) {
            uint32_t* ds = ctx.depthStencil + (size_t)y * ctx.pitch;
            for (int x = x0; x < x1; ++x) {
                ds[x] = (ds[x] & keep) | set;
            }
        }
    }
}

void renderTile(TileContext& ctx, const Command* commands, uint32_t count) {
    ++ctx.counters->tiles;
    for (uint32_t i = 0; i < count; ++i) {
        if (commands[i].kind == Command::kClear) {
            clearTile(ctx, *static_cast<const ClearCommand*>(commands[i].data));
        }
    }
}

SpanFunction chooseSpanFunction(const RasterState&) {
    return nullptr;
}

} // namespace kelvarn::sw
