// Triangle setup, on the thread that runs its job: three ScreenVertex become a TriangleSetup in the
// arena of that thread, with culling by winding, fixed-point edge functions under the top-left fill
// rule, and attribute planes; then it is binned (sw_bin.cpp).
#include "platform/d3d8/software/sw_frontend.h"

#include "platform/d3d8/software/sw_vertex_io.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kelvarn::sw {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int32_t snap(float v) {
    float s = v * (float)kSubpixel;
    // +-2^29 subpixels (33 million pixels): edge differences stay within 2^30 and the
    // doubled area of a triangle within 2^61.
    s = std::clamp(s, -536870912.f, 536870912.f);
    return (int32_t)std::lrint(s);
}

void clearPlanes(TriangleSetup& t, int from, int count) {
    for (int k = from; k < from + count; ++k) {
        t.vBase[k] = t.vDx[k] = t.vDy[k] = 0.f;
    }
}

} // namespace

void FrontEnd::setupAndBin(const ScreenVertex* v[3], unsigned edges) {
    const RasterState* state = raster_;
    int32_t X[3], Y[3];
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(v[k]->x) || !std::isfinite(v[k]->y)) {
            ++culled;
            return;
        }
        X[k] = snap(v[k]->x);
        Y[k] = snap(v[k]->y);
    }
    // Snapped coordinates reach +-2^29, so their differences need 64 bits as well.
    int64_t area = ((int64_t)X[1] - X[0]) * ((int64_t)Y[2] - Y[0]) -
                   ((int64_t)X[2] - X[0]) * ((int64_t)Y[1] - Y[0]);
    const CullMode cull = vx_->cull;
    // On screen (y down) a clockwise triangle has a positive area.
    if (area == 0 || (cull == CullMode::Clockwise && area > 0) ||
        (cull == CullMode::CounterClockwise && area < 0)) {
        ++culled;
        return;
    }
    int i0 = 0, i1 = 1, i2 = 2;
    if (area < 0) {
        std::swap(i1, i2);
        area = -area;
    }
    const int idx[3] = {i0, i1, i2};

    int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // Pixel centres sit on integer coordinates: pixel i is sampled at i * 16 subpixels.
    int px0 = (int)std::max<int64_t>(-floorDiv(-minX, kSubpixel), vx_->viewport.x);
    int py0 = (int)std::max<int64_t>(-floorDiv(-minY, kSubpixel), vx_->viewport.y);
    int px1 = (int)std::min<int64_t>(floorDiv(maxX, kSubpixel),
                                     (int64_t)vx_->viewport.x + vx_->viewport.width - 1);
    int py1 = (int)std::min<int64_t>(floorDiv(maxY, kSubpixel),
                                     (int64_t)vx_->viewport.y + vx_->viewport.height - 1);
    if (px0 > px1 || py0 > py1) {
        return;
    }

    auto* t = arena_.makeUnset<TriangleSetup>();
    t->state = state;
    for (int e = 0; e < 3; ++e) {
        int a = idx[e], b = idx[(e + 1) % 3];
        int64_t ea = (int64_t)Y[a] - Y[b];
        int64_t eb = (int64_t)X[b] - X[a];
        int64_t ec = (int64_t)X[a] * Y[b] - (int64_t)X[b] * Y[a];
        // Top-left rule: pixels exactly on a left edge (ea > 0) or a top edge (horizontal,
        // running in +x) belong to the triangle; on any other edge they do not.
        bool topLeft = ea > 0 || (ea == 0 && eb > 0);
        t->a[e] = ea;
        t->b[e] = eb;
        t->c[e] = ec - (topLeft ? 0 : 1);
    }
    t->minX = px0;
    t->minY = py0;
    t->maxX = px1;
    t->maxY = py1;
    t->wireframe = vx_->wireframe;
    // Edge e of the set-up runs from v[idx[e]] to v[idx[e + 1]]: with v[1] and v[2] swapped,
    // its edges 0, 1 and 2 are the given edges 2, 1 and 0.
    t->wireEdges =
        (uint8_t)(i1 == 1 ? edges : ((edges >> 2) & 1) | (edges & 2) | ((edges & 1) << 2));
    t->flat = false;

    // Attribute planes from the snapped positions, in double so that long thin triangles keep
    // their precision.
    double x0 = X[i0] / (double)kSubpixel, y0 = Y[i0] / (double)kSubpixel;
    double x1 = X[i1] / (double)kSubpixel, y1 = Y[i1] / (double)kSubpixel;
    double x2 = X[i2] / (double)kSubpixel, y2 = Y[i2] / (double)kSubpixel;
    for (int k = 0; k < 3; ++k) {
        t->vx[k] = (float)(X[idx[k]] / (double)kSubpixel);
        t->vy[k] = (float)(Y[idx[k]] / (double)kSubpixel);
    }
    double inv = 1.0 / ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
    auto plane = [&](double f0, double f1, double f2, float& base, float& dx, float& dy) {
        base = (float)f0;
        dx = (float)(((f1 - f0) * (y2 - y0) - (f2 - f0) * (y1 - y0)) * inv);
        dy = (float)(((f2 - f0) * (x1 - x0) - (f1 - f0) * (x2 - x0)) * inv);
    };
    t->x0 = (float)x0;
    t->y0 = (float)y0;
    const ScreenVertex &s0 = *v[i0], &s1 = *v[i1], &s2 = *v[i2];
    plane(std::clamp(s0.z, 0.f, 1.f), std::clamp(s1.z, 0.f, 1.f), std::clamp(s2.z, 0.f, 1.f),
          t->zBase, t->zDx, t->zDy);
    // 1/w and the varyings, which follow it in a ScreenVertex, two planes at a time, with
    // plane()'s operations in plane()'s order.
    constexpr int kPlanes = 1 + kVaryingCount;
    static_assert(kPlanes % 2 == 0 &&
                  offsetof(ScreenVertex, var) == offsetof(ScreenVertex, q) + sizeof(float));
    float dxs[kPlanes], dys[kPlanes];
    {
        const Doubles2 ey1 = {y1 - y0, y1 - y0}, ey2 = {y2 - y0, y2 - y0};
        const Doubles2 ex1 = {x1 - x0, x1 - x0}, ex2 = {x2 - x0, x2 - x0};
        const Doubles2 invs = {inv, inv};
        for (int k = 0; k < kPlanes; k += 2) {
            size_t at = offsetof(ScreenVertex, q) + sizeof(float) * (size_t)k;
            Doubles2 f0 = loadPair(&s0, at), f1 = loadPair(&s1, at), f2 = loadPair(&s2, at);
            Doubles2 d1 = f1 - f0, d2 = f2 - f0;
            Doubles2 dx = (d1 * ey2 - d2 * ey1) * invs;
            Doubles2 dy = (d2 * ex1 - d1 * ex2) * invs;
            dxs[k] = (float)dx[0], dxs[k + 1] = (float)dx[1];
            dys[k] = (float)dy[0], dys[k + 1] = (float)dy[1];
        }
    }
    t->wBase = s0.q;
    t->wDx = dxs[0];
    t->wDy = dys[0];
    std::memcpy(t->vBase, s0.var, sizeof t->vBase);
    std::memcpy(t->vDx, dxs + 1, sizeof t->vDx);
    std::memcpy(t->vDy, dys + 1, sizeof t->vDy);
    // The planes of varyings no one reads are zero: the colour is always read, the specular
    // colour only when it is added, the coordinates only of the stages in use.
    if (!state->specular) {
        clearPlanes(*t, kVarSR, 3);
    }
    for (int st = state->stageCount; st < kMaxStages; ++st) {
        clearPlanes(*t, kVarU0 + 2 * st, 2);
    }
    ++binned;
    bin(Command{Command::kTriangle, t}, px0, py0, px1, py1);
}

} // namespace kelvarn::sw
