// Tile work: a worker renders one tile's commands in submission order. Coverage is exact
// integer arithmetic on the set-up edge functions, so a pixel's fate never depends on the
// tile or thread that rendered it.
#include "platform/d3d8/software/sw_coverage.h"
#include "platform/d3d8/software/sw_frontend.h"
#include "platform/d3d8/software/sw_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvarn::sw {

namespace {

// p[i] = (p[i] & keep) | set for n pixels, four at a time: clears fill whole frames, and the
// compiler leaves a loop of unknown length scalar.
void clearRow(uint32_t* p, int n, uint32_t keep, uint32_t set) {
    using Quad = uint32_t __attribute__((vector_size(16)));
    const Quad k = {keep, keep, keep, keep}, s = {set, set, set, set};
    int i = 0;
    if (keep == 0) { // depth and stencil together, or colour: the old values are not read
        for (; i + 4 <= n; i += 4) {
            std::memcpy(p + i, &s, sizeof s);
        }
    } else {
        for (; i + 4 <= n; i += 4) {
            Quad q;
            std::memcpy(&q, p + i, sizeof q);
            q = (q & k) | s;
            std::memcpy(p + i, &q, sizeof q);
        }
    }
    for (; i < n; ++i) {
        p[i] = (p[i] & keep) | set;
    }
}

inline void prefetch(const uint32_t* p) {
#ifdef __x86_64__
    asm volatile("prefetcht0 %0" : : "m"(*(const char*)p));
#else
    __builtin_prefetch(p);
#endif
}

void clearTile(TileContext& ctx, const ClearCommand& c) {
    int x0 = std::max(c.x0, ctx.tileX0), x1 = std::min(c.x1, ctx.tileX1);
    int y0 = std::max(c.y0, ctx.tileY0), y1 = std::min(c.y1, ctx.tileY1);
    uint32_t keep = 0, set = 0;
    if (c.flags & kClearDepth) {
        set |= c.depth << 8;
    } else {
        keep |= 0xffffff00u;
    }
    if (c.flags & kClearStencil) {
        set |= c.stencil;
    } else {
        keep |= 0xffu;
    }
    // The tile's rows lie a frame's width apart and were last touched a frame ago: fetch the
    // rows a little ahead, which the hardware prefetcher does not do across rows.
    constexpr int kAhead = 3;
    auto prefetchRow = [&](int y) {
        for (int x = x0; x < x1; x += 16) {
            if (c.flags & kClearColor) {
                prefetch(ctx.color + (size_t)y * ctx.pitch + x);
            }
            if (c.flags & (kClearDepth | kClearStencil)) {
                prefetch(ctx.depthStencil + (size_t)y * ctx.pitch + x);
            }
        }
    };
    for (int y = y0; y < std::min(y0 + kAhead, y1); ++y) {
        prefetchRow(y);
    }
    for (int y = y0; y < y1; ++y) {
        if (y + kAhead < y1) {
            prefetchRow(y + kAhead);
        }
        if (c.flags & kClearColor) {
            clearRow(ctx.color + (size_t)y * ctx.pitch + x0, x1 - x0, 0, c.color);
        }
        if (c.flags & (kClearDepth | kClearStencil)) {
            clearRow(ctx.depthStencil + (size_t)y * ctx.pitch + x0, x1 - x0, keep, set);
        }
    }
}

// Runs the span routine over [xl, xr] of row y, 8-aligned spans with a lane mask, but for the
// spans whose pixels are all among overwritten (bit x - tileX0 for pixel x).
void shadeRow(const TriangleSetup& t, TileContext& ctx, int y, int xl, int xr,
              uint64_t overwritten) {
    SpanFunction span = t.state->span;
    for (int xs = xl & ~7; xs <= xr; xs += 8) {
        uint32_t mask = 0xff;
        if (xs < xl) {
            mask &= 0xffu << (xl - xs);
        }
        if (xs + 7 > xr) {
            mask &= 0xffu >> (xs + 7 - xr);
        }
        if ((mask & ~(uint32_t)(overwritten >> (xs - ctx.tileX0))) == 0) {
            continue;
        }
        span(t, ctx, xs, y, mask);
    }
}

// rejected: no pixel can pass the stencil test here, so only the tile counters are kept.
// overwritten: null, or the triangle's rows from its first in the tile (see findOverwritten).
void fillTriangle(const TriangleSetup& t, TileContext& ctx, bool rejected,
                  const uint64_t* overwritten) {
    int x0 = std::max(t.minX, ctx.tileX0), x1 = std::min(t.maxX, ctx.tileX1 - 1);
    int y0 = std::max(t.minY, ctx.tileY0), y1 = std::min(t.maxY, ctx.tileY1 - 1);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    bool full =
        x0 == ctx.tileX0 && x1 == ctx.tileX1 - 1 && y0 == ctx.tileY0 && y1 == ctx.tileY1 - 1;
    RowCoverage rows(t.a, t.b, t.c, x0, x1, y0, y1);
    if (rows.missed()) {
        return;
    }
    if (rejected) {
        if (full && rows.whole()) {
            ++ctx.counters->fullTiles;
        }
        return;
    }
    // A state with a row routine gets all the rows at once, the others span by span.
    RowRun run;
    const bool batched = t.state->row != nullptr;
    auto emit = [&](int y, int lo, int hi) {
        if (batched) {
            run.xl[y - y0] = (int16_t)lo;
            run.xr[y - y0] = (int16_t)hi;
        } else if (lo <= hi) {
            shadeRow(t, ctx, y, lo, hi, overwritten ? overwritten[y - y0] : 0);
        }
    };
    if (rows.whole()) {
        for (int y = y0; y <= y1; ++y) {
            emit(y, x0, x1);
        }
    } else {
        for (int y = y0; y <= y1; ++y) {
            int64_t lo, hi;
            rows.next(lo, hi);
            if (lo > hi) {
                full = false;
                emit(y, 1, 0);
                continue;
            }
            if (lo != x0 || hi != x1) {
                full = false;
            }
            emit(y, (int)lo, (int)hi);
        }
    }
    if (batched) {
        run.y0 = y0;
        run.count = y1 - y0 + 1;
        run.overwritten = overwritten;
        run.x0 = ctx.tileX0;
        t.state->row(t, ctx, run);
    }
    if (full) {
        ++ctx.counters->fullTiles;
    }
}

// Wireframe: each edge is stepped along its major axis, one pixel per integer position, the
// minor coordinate rounded; only the pixels in this tile and the triangle's range are drawn.
void wireTriangle(const TriangleSetup& t, TileContext& ctx) {
    int cx0 = std::max(t.minX, ctx.tileX0), cx1 = std::min(t.maxX, ctx.tileX1 - 1);
    int cy0 = std::max(t.minY, ctx.tileY0), cy1 = std::min(t.maxY, ctx.tileY1 - 1);
    for (int e = 0; e < 3; ++e) {
        if (!(t.wireEdges >> e & 1)) {
            continue;
        }
        float ax = t.vx[e], ay = t.vy[e], bx = t.vx[(e + 1) % 3], by = t.vy[(e + 1) % 3];
        float dx = bx - ax, dy = by - ay;
        bool xMajor = std::fabs(dx) >= std::fabs(dy);
        float from = xMajor ? std::min(ax, bx) : std::min(ay, by);
        float to = xMajor ? std::max(ax, bx) : std::max(ay, by);
        int s0 = (int)std::ceil(from), s1 = (int)std::floor(to);
        s0 = std::max(s0, xMajor ? cx0 : cy0);
        s1 = std::min(s1, xMajor ? cx1 : cy1);
        for (int s = s0; s <= s1; ++s) {
            int px, py;
            if (xMajor) {
                px = s;
                py = (int)std::floor(ay + (dx != 0.f ? (s - ax) * dy / dx : 0.f) + 0.5f);
            } else {
                py = s;
                px = (int)std::floor(ax + (dy != 0.f ? (s - ay) * dx / dy : 0.f) + 0.5f);
            }
            if (px < cx0 || px > cx1 || py < cy0 || py > cy1) {
                continue;
            }
            t.state->span(t, ctx, px & ~7, py, 1u << (px & 7));
        }
    }
}

void renderCommands(TileContext& ctx, const OverwriteScratch& s) {
    for (uint32_t i = 0; i < s.count; ++i) {
        const Command& command = *s.commands[i];
        if (command.kind == Command::kClear) {
            const auto& c = *static_cast<const ClearCommand*>(command.data);
            clearTile(ctx, c);
            noteStencilClear(*ctx.stencilZero, c, ctx.tileX0, ctx.tileY0, ctx.tileX1, ctx.tileY1);
            continue;
        }
        const auto& t = *static_cast<const TriangleSetup*>(command.data);
        // A mirror's reflection skips every tile off the mirror.
        bool rejected = noteStencilDraw(*ctx.stencilZero, *t.state);
        if (t.wireframe) {
            if (!rejected) {
                wireTriangle(t, ctx);
            }
        } else {
            fillTriangle(t, ctx, rejected,
                         s.first[i] == OverwriteScratch::kNone ? nullptr : &s.rows[s.first[i]]);
        }
    }
}

} // namespace

void renderTile(TileContext& ctx, TileCursor& at, const Segment* first, uint32_t upTo) {
    if (at.done >= upTo) {
        return;
    }
    if (at.done == 0) {
        ++ctx.counters->tiles;
    }
    ctx.pixels = 0;
    // The piece is looked at before it is drawn, for the pixels that it overwrites.
    OverwriteScratch& s = *ctx.scratch;
    while (at.done < upTo) {
        s.count = 0;
        while (at.done < upTo && s.count < OverwriteScratch::kCommands) {
            if (!at.segment || at.inSegment == at.segment->count) {
                // Every segment up to the published count is linked.
                at.segment = at.segment ? at.segment->next : first;
                at.chunk = at.segment->head;
                at.index = 0;
                at.inSegment = 0;
            } else if (at.index == at.chunk->capacity) {
                at.chunk = at.chunk->next;
                at.index = 0;
            }
            uint32_t n = std::min({at.chunk->capacity - at.index, at.segment->count - at.inSegment,
                                   upTo - at.done, OverwriteScratch::kCommands - s.count});
            for (uint32_t k = 0; k < n; ++k) {
                s.commands[s.count++] = &at.chunk->commands()[at.index + k];
            }
            at.index += n;
            at.inSegment += n;
            at.done += n;
        }
        findOverwritten(ctx, s);
        renderCommands(ctx, s);
    }
    ctx.counters->pixels += ctx.pixels;
}

} // namespace kelvarn::sw
