// Clipping in homogeneous space, on the thread that runs its job: a triangle of ClipVertex that
// crosses a plane (near, far, the guard band, the user planes) is cut into a convex polygon and
// handed to triangle setup as a fan of ScreenVertex; one wholly outside a plane is culled.
#include "platform/d3d8/software/sw_frontend.h"

#include <utility>

namespace kelvarn::sw {

// Clipping in homogeneous space: near (z >= 0), far (z <= w), the guard band around the
// viewport, and the enabled user planes (distance >= 0 is kept).
FrontEnd::ClipPlanes FrontEnd::clipPlanes() const {
    // Guard band: 4096 pixels either side of the viewport's centre keeps snapped coordinates
    // and edge functions well inside their integer ranges.
    return ClipPlanes{4096.f / ((float)vx_->viewport.width * 0.5f),
                      4096.f / ((float)vx_->viewport.height * 0.5f), vx_->userPlaneBits};
}

float FrontEnd::ClipPlanes::distance(const ClipVertex& v, int plane) const {
    switch (plane) {
    case 0:
        return v.z;
    case 1:
        return v.w - v.z;
    case 2:
        return gx * v.w + v.x;
    case 3:
        return gx * v.w - v.x;
    case 4:
        return gy * v.w + v.y;
    case 5:
        return gy * v.w - v.y;
    default:
        return v.clip[plane - 6];
    }
}

void FrontEnd::clipAndEmit(const ClipVertex* tri[3]) {
    const ClipPlanes planes = clipPlanes();
    constexpr int planeCount = 6 + (int)kMaxClipPlanes;
    uint32_t outAll = ~0u, outAny = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t code = planes.outcode(*tri[k]);
        outAll &= code;
        outAny |= code;
    }
    if (outAll) {
        ++culled;
        return;
    }
    if (!outAny) {
        ScreenVertex s[3];
        for (int k = 0; k < 3; ++k) {
            project(*tri[k], s[k]);
        }
        const ScreenVertex* v[3] = {&s[0], &s[1], &s[2]};
        setupAndBin(v);
        return;
    }
    ++clipped;
    // Each plane adds at most one vertex to a convex polygon. Rounding can leave the polygon a
    // hair from convex, with vertices on both sides of a later plane (one equal to an earlier
    // plane, say), so the buffers have room for twice that; a polygon that would outgrow even
    // those is dropped rather than written past them.
    constexpr int kCapacity = 2 * (3 + planeCount);
    ClipVertex bufA[kCapacity], bufB[kCapacity];
    ClipVertex* in = bufA;
    ClipVertex* out = bufB;
    int n = 3;
    for (int k = 0; k < 3; ++k) {
        in[k] = *tri[k];
    }
    for (int p = 0; p < planeCount && n >= 3; ++p) {
        if (!(outAny >> p & 1)) {
            continue;
        }
        int m = 0;
        for (int k = 0; k < n; ++k) {
            const ClipVertex& a = in[k];
            const ClipVertex& b = in[(k + 1) % n];
            float da = planes.distance(a, p), db = planes.distance(b, p);
            bool ina = da >= 0.f, inb = db >= 0.f;
            if (m + (int)ina + (int)(ina != inb) > kCapacity) {
                ++culled;
                return;
            }
            if (ina) {
                out[m++] = a;
            }
            if (ina != inb) {
                float t = da / (da - db);
                ClipVertex& c = out[m++];
                c.x = a.x + (b.x - a.x) * t;
                c.y = a.y + (b.y - a.y) * t;
                c.z = a.z + (b.z - a.z) * t;
                c.w = a.w + (b.w - a.w) * t;
                for (DWORD j = 0; j < kMaxClipPlanes; ++j) {
                    c.clip[j] = a.clip[j] + (b.clip[j] - a.clip[j]) * t;
                }
                for (int j = 0; j < kVaryingCount; ++j) {
                    c.var[j] = a.var[j] + (b.var[j] - a.var[j]) * t;
                }
            }
        }
        std::swap(in, out);
        n = m;
    }
    if (n < 3) {
        return;
    }
    ScreenVertex s[kCapacity];
    for (int k = 0; k < n; ++k) {
        project(in[k], s[k]);
    }
    // The polygon is drawn as a fan from s[0]. In wireframe, only the polygon's own edges are
    // drawn: s[0]-s[1], each s[k]-s[k + 1] and s[n - 1]-s[0], not the fan's diagonals.
    for (int k = 1; k + 1 < n; ++k) {
        const ScreenVertex* v[3] = {&s[0], &s[k], &s[k + 1]};
        unsigned edges = 2u | (k == 1 ? 1u : 0u) | (k + 2 == n ? 4u : 0u);
        setupAndBin(v, edges);
    }
}

} // namespace kelvarn::sw
