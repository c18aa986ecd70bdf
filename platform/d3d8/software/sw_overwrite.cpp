// Overdraw that never shows. The world is drawn in its BSP order with the depth test ALWAYS, so
// a pixel is painted by every surface behind the one that ends up in front of it; inside a
// mirror the same happens within the mirror's stencil mark. A pass over a tile's commands from
// the last to the first finds, for each triangle, the pixels that a later command paints over,
// colour and depth, before anything reads them; the rasterizer then skips the spans that keep
// no other pixel. A span that is shaded keeps its whole coverage, so what a span routine
// decides from it (the mip level, from its first pixel) does not change.
#include "platform/d3d8/software/sw_coverage.h"
#include "platform/d3d8/software/sw_raster.h"

#include <algorithm>

namespace kelvarn::sw {

namespace {

// Bits lo..hi of a tile row, 0 <= lo <= hi < 64.
uint64_t rowBits(int lo, int hi) {
    uint64_t upToHi = hi == 63 ? ~0ull : (2ull << hi) - 1;
    return upToHi & (~0ull << lo);
}

// Writes the colour and the depth of every pixel it covers whatever they were, where its
// stencil test passes if it has one.
bool paints(const TriangleSetup& t) {
    const RasterState& s = *t.state;
    return !t.wireframe && !s.blend && !s.alphaTest && s.colorWriteMask == 0xffffffffu &&
           s.zEnable && s.zWrite && s.zFunc == CompareFunc::Always && !s.stencilWrites;
}

// A stencil test: with the stencil values unchanged, two triangles with the same test pass on
// the same pixels.
struct StencilTest {
    CompareFunc func = CompareFunc::Never;
    uint8_t ref = 0, mask = 0;
    bool operator==(const StencilTest&) const = default;
};

StencilTest stencilTest(const RasterState& s) {
    return StencilTest{s.stencilFunc, s.stencilRef, s.stencilMask};
}

// A triangle's box in the tile, inclusive, relative to the tile's corner; empty when x0 > x1.
struct Box {
    int x0, x1, y0, y1;
};

Box boxOf(const TileContext& ctx, const TriangleSetup& t) {
    return Box{
        std::max(t.minX, ctx.tileX0) - ctx.tileX0, std::min(t.maxX, ctx.tileX1 - 1) - ctx.tileX0,
        std::max(t.minY, ctx.tileY0) - ctx.tileY0, std::min(t.maxY, ctx.tileY1 - 1) - ctx.tileY0};
}

// Boxes of up to 64 x 64 pixels, in a word.
uint32_t packBox(const Box& b) {
    return (uint32_t)b.x0 | (uint32_t)b.x1 << 8 | (uint32_t)b.y0 << 16 | (uint32_t)b.y1 << 24;
}

Box unpackBox(uint32_t p) {
    return Box{(int)(p & 0xff), (int)(p >> 8 & 0xff), (int)(p >> 16 & 0xff), (int)(p >> 24)};
}

constexpr uint32_t kNoBox = 0x0000003f; // x0 63 > x1 0

bool meet(const Box& a, const Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1 && a.x0 <= a.x1 &&
           b.x0 <= b.x1;
}

// Which of its pixels pass may depend on the depth already there, and so may a pixel that
// shows: a span's mip level comes from its first pixel that passes. The colour already there
// matters to nothing but the same pixel's colour, which a later overwrite replaces in any case.
bool readsDepth(const RasterState& s) {
    return s.zEnable && s.zFunc != CompareFunc::Always;
}

// Changes nothing but colour and depth, which a later overwrite undoes.
bool undone(const TriangleSetup& t) {
    return !t.wireframe && !t.state->stencilWrites;
}

} // namespace

void findOverwritten(const TileContext& ctx, OverwriteScratch& s) {
    const uint32_t n = s.count;
    std::fill(s.first.get(), s.first.get() + n, OverwriteScratch::kNone);
    // before[i]: the box around the triangles before command i that a later paint may hide. A
    // paint that meets none of them need not be followed.
    Box around{kTileSize, -1, kTileSize, -1};
    for (uint32_t i = 0; i < n; ++i) {
        s.before[i] = around.x0 <= around.x1 ? packBox(around) : kNoBox;
        const Command& command = *s.commands[i];
        if (command.kind == Command::kTriangle) {
            const auto& t = *static_cast<const TriangleSetup*>(command.data);
            Box b = boxOf(ctx, t);
            if (b.x0 <= b.x1 && b.y0 <= b.y1 && undone(t)) {
                around = Box{std::min(around.x0, b.x0), std::max(around.x1, b.x1),
                             std::min(around.y0, b.y0), std::max(around.y1, b.y1)};
            }
        }
    }
    if (n < 2 || s.before[n - 1] == kNoBox) {
        return; // nothing to hide
    }
    uint32_t used = 0; // of s.rows
    // Pixels that the commands after the current one overwrite: later for every command, and
    // laterIn for one that has the stencil test inTest, where painters with that test overwrite
    // every pixel they cover that it could draw as long as the stencil values stay the same.
    uint64_t later[kTileSize] = {}, laterIn[kTileSize] = {};
    StencilTest inTest;
    bool any = false;
    for (uint32_t i = n; i-- > 0;) {
        const Command& command = *s.commands[i];
        if (command.kind == Command::kClear) {
            const auto& c = *static_cast<const ClearCommand*>(command.data);
            int x0 = std::max(c.x0, ctx.tileX0), x1 = std::min(c.x1, ctx.tileX1);
            int y0 = std::max(c.y0, ctx.tileY0), y1 = std::min(c.y1, ctx.tileY1);
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
            uint64_t bits = rowBits(x0 - ctx.tileX0, x1 - 1 - ctx.tileX0);
            for (int y = y0; y < y1; ++y) {
                if ((c.flags & (kClearColor | kClearDepth)) ==
                    (kClearColor | kClearDepth)) { // colour and depth
                    later[y - ctx.tileY0] |= bits;
                    any = true;
                }
                if (c.flags & kClearStencil) {
                    laterIn[y - ctx.tileY0] &= ~bits;
                }
            }
            continue;
        }
        const auto& t = *static_cast<const TriangleSetup*>(command.data);
        const Box b = boxOf(ctx, t);
        if (b.x0 > b.x1 || b.y0 > b.y1) {
            continue;
        }
        const int x0 = b.x0 + ctx.tileX0, x1 = b.x1 + ctx.tileX0;
        const int y0 = b.y0 + ctx.tileY0, y1 = b.y1 + ctx.tileY0;
        const int r0 = b.y0, r1 = b.y1;
        const uint64_t box = rowBits(b.x0, b.x1);
        const RasterState& state = *t.state;
        const bool sameTest = state.stencilEnable && stencilTest(state) == inTest;
        uint32_t count = (uint32_t)(r1 - r0 + 1);
        if (any && undone(t) && used + count <= OverwriteScratch::kRows) {
            uint64_t* out = s.rows.get() + used;
            uint64_t hit = 0;
            for (int r = r0; r <= r1; ++r) {
                out[r - r0] = later[r] | (sameTest ? laterIn[r] : 0);
                hit |= out[r - r0] & box;
            }
            if (hit) {
                s.first[i] = used;
                used += count;
            }
        }
        if (readsDepth(state) || state.stencilWrites) {
            for (int r = r0; r <= r1; ++r) {
                laterIn[r] &= ~box;
                if (readsDepth(state)) {
                    later[r] &= ~box;
                }
            }
        }
        if (paints(t) && meet(b, unpackBox(s.before[i]))) {
            uint64_t* into = later;
            if (state.stencilEnable) {
                if (!sameTest) {
                    std::fill(laterIn, laterIn + kTileSize, 0);
                    inTest = stencilTest(state);
                }
                into = laterIn;
            }
            RowCoverage rows(t.a, t.b, t.c, x0, x1, y0, y1);
            if (rows.missed()) {
                continue;
            }
            any = true;
            for (int r = r0; r <= r1; ++r) {
                int64_t lo = x0, hi = x1;
                if (!rows.whole()) {
                    rows.next(lo, hi);
                }
                if (lo <= hi) {
                    into[r] |= rowBits((int)lo - ctx.tileX0, (int)hi - ctx.tileX0);
                }
            }
        }
    }
}

} // namespace kelvarn::sw
