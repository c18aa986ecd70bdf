/*
 * Gives each non-empty polygon list of a BSP tree a square lightmap layout: the world position
 * each used texel samples, and the vertices' uv1. LayOutLightmaps hands each side of a node to
 * LayOutList, which flattens the polygons onto the node's plane, groups near ones into charts,
 * packs these into a square and then fills in samples and coordinates. If the charts do not fit,
 * the texel size doubles and grouping and packing start over. Texel colours are only zeroed here.
 * Samples and uv1 must share one texel mapping, or light would land shifted on the surface.
 */
#include "tools/scene/Lightmap.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvarn::scenec {

namespace {

// An orthonormal frame in a plane. Project drops the offset along the normal, so Point undoes it
// only for points that lie in the plane.
struct Basis {
    Vec3 origin, u, v;
    Vec2 Project(const Vec3& p) const { return {Dot(p - origin, u), Dot(p - origin, v)}; }
    Vec3 Point(const Vec2& q) const { return origin + u * q.x + v * q.y; }
};

// Grid axes follow the world axes that lie nearest the plane.
Basis PlaneBasis(const Plane& plane) {
    Vec3 n = plane.n;
    double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
    Vec3 a, b;
    // Takes the two world axes other than the one nearest the normal, so neither is parallel to it
    // and the projections below cannot shrink to zero. Ties go to z, then x.
    if (az >= ax && az >= ay)
        a = {1, 0, 0}, b = {0, 1, 0};
    else if (ax >= ay)
        a = {0, 1, 0}, b = {0, 0, 1};
    else
        a = {1, 0, 0}, b = {0, 0, 1};
    Basis basis;
    // The point of the plane nearest the world origin, given Dot(n, p) + d = 0 and a unit normal.
    // For n = (0, 0, 1) and d = -5 it is (0, 0, 5).
    basis.origin = n * -plane.d;
    basis.u = Normalize(a - n * Dot(a, n));
    Vec3 w = b - n * Dot(b, n) - basis.u * Dot(b, basis.u);
    basis.v = Normalize(w);
    return basis;
}

// A group of polygons placed as one block. lo and hi are in plane units; w, h, x and y are in
// texels, and w and h include the padding.
struct Chart {
    std::vector<size_t> polygons;
    Vec2 lo, hi;
    int w = 0, h = 0;
    int x = 0, y = 0;
};

struct Box {
    // Starts inside out, so that the first Add sets both corners.
    Vec2 lo{1e300, 1e300}, hi{-1e300, -1e300};
    void Add(const Vec2& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
};

// Finds the root of i's set in the union-find array, shortening the path on the way by pointing
// entries at their grandparents.
size_t Find(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// Compares bounding boxes, not exact outlines, and joining carries over: if A is near B and B near
// C, all three share a chart even when A and C are far apart.
std::vector<Chart> MakeCharts(const std::vector<std::vector<Vec2>>& polys, double texel) {
    std::vector<Box> boxes(polys.size());
    for (size_t i = 0; i < polys.size(); ++i)
        for (const Vec2& p : polys[i])
            boxes[i].Add(p);
    std::vector<size_t> parent(polys.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<size_t> order(polys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return boxes[a].lo.x < boxes[b].lo.x; });
    // Sweep along u: footprints closer than a texel join one chart.
    for (size_t a = 0; a < order.size(); ++a)
        for (size_t b = a + 1; b < order.size(); ++b) {
            const Box &p = boxes[order[a]], &q = boxes[order[b]];
            // Boxes are sorted by their low u edge, so the remaining ones start at least as far
            // away.
            if (q.lo.x > p.hi.x + texel)
                break;
            if (q.lo.y <= p.hi.y + texel && p.lo.y <= q.hi.y + texel)
                parent[Find(parent, order[a])] = Find(parent, order[b]);
        }
    std::vector<Chart> charts;
    std::vector<int> chartOf(polys.size(), -1);
    for (size_t i = 0; i < polys.size(); ++i) {
        size_t root = Find(parent, i);
        if (chartOf[root] < 0) {
            chartOf[root] = static_cast<int>(charts.size());
            charts.emplace_back();
        }
        Chart& c = charts[chartOf[root]];
        c.polygons.push_back(i);
    }
    for (Chart& c : charts) {
        Box box;
        for (size_t i : c.polygons) {
            box.Add(boxes[i].lo);
            box.Add(boxes[i].hi);
        }
        c.lo = box.lo;
        c.hi = box.hi;
        // The added 1 covers the sample at the far end, and 1e-9 keeps rounding from adding a
        // texel at exact multiples. A width of 3 at texel size 0.5 gives 6 + 1 = 7, plus padding
        // on both sides.
        c.w = static_cast<int>(std::ceil((c.hi.x - c.lo.x) / texel - 1e-9)) + 1 + 2 * kPadding;
        c.h = static_cast<int>(std::ceil((c.hi.y - c.lo.y) / texel - 1e-9)) + 1 + 2 * kPadding;
    }
    return charts;
}

// Shelf packing, tallest first; returns the square's size or 0 when nothing up to maxSize fits.
uint32_t Pack(std::vector<Chart>& charts, uint32_t maxSize) {
    std::vector<Chart*> order;
    double area = 0;
    int widest = 0;
    for (Chart& c : charts) {
        order.push_back(&c);
        area += double(c.w) * c.h;
        widest = std::max({widest, c.w, c.h});
    }
    std::sort(order.begin(), order.end(), [](const Chart* a, const Chart* b) {
        return a->h != b->h ? a->h > b->h : a->w > b->w;
    });
    // Starts at the smallest power of two, from 4 up, that could hold the longest side and the
    // total area: charts of 10 by 10 and 6 by 3 start at 16. A chart is therefore never too wide
    // for an empty shelf.
    uint32_t size = 4;
    while (size < static_cast<uint32_t>(widest) || double(size) * size < area)
        size *= 2;
    for (; size <= maxSize; size *= 2) {
        int x = 0, y = 0, shelf = 0;
        bool fits = true;
        for (Chart* c : order) {
            if (x + c->w > int(size)) {
                y += shelf;
                x = 0;
                shelf = 0;
            }
            if (y + c->h > int(size)) {
                fits = false;
                break;
            }
            c->x = x;
            c->y = y;
            x += c->w;
            shelf = std::max(shelf, c->h);
        }
        if (fits)
            return size;
    }
    return 0;
}

Vec2 NearestOnSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return {a.x + t * dx, a.y + t * dy};
}

// Works for convex outlines of either winding: p is outside once two edges see it on opposite
// sides. An edge whose line passes through p does not rule it out.
bool Inside(const Vec2& p, const std::vector<Vec2>& poly) {
    int sign = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vec2& a = poly[i];
        const Vec2& b = poly[(i + 1) % poly.size()];
        double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
        if (s != 0) {
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
    }
    return true;
}

void LayOutList(BspList& list, const Plane& plane, bool front, const LightmapOptions& options,
                ListLightmap& map, LightmapStats* stats) {
    Basis basis = PlaneBasis(plane);
    std::vector<std::vector<Vec2>> polys;
    for (const Polygon& p : list.polygons) {
        std::vector<Vec2> q;
        for (size_t k = 0; k < RingSize(p); ++k)
            q.push_back(basis.Project(p.v[k].position));
        polys.push_back(std::move(q));
    }
    double texel = options.texelSize;
    std::vector<Chart> charts;
    uint32_t size = 0;
    // Charts are rebuilt each round because the texel size sets both their size and how near
    // polygons must be to join.
    for (;;) {
        charts = MakeCharts(polys, texel);
        size = Pack(charts, options.maxSize);
        if (size)
            break;
        texel *= 2;
        if (stats)
            stats->coarsened++;
    }
    map.size = size;
    map.texelSize = texel;
    map.normal = front ? plane.n : -plane.n;
    map.samples.assign(size_t(size) * size, {});
    map.texels.assign(size_t(size) * size * 4, 0);

    // Squared distance from each texel to the polygon that supplies its sample so far. 1e300 means
    // unclaimed; 0 means covered, which no border sample can replace.
    std::vector<double> best(size_t(size) * size, 1e300);
    for (const Chart& c : charts) {
        for (size_t pi : c.polygons) {
            const std::vector<Vec2>& poly = polys[pi];
            Box box;
            for (const Vec2& p : poly)
                box.Add(p);
            // Texel i samples at lo + (i - kPadding) * texel, so the range reaches at least
            // kPadding + 1 texels past the polygon on both sides before it is clamped to the
            // chart.
            int i0 = std::max(0, int(std::floor((box.lo.x - c.lo.x) / texel)) - 1);
            int i1 =
                std::min(c.w - 1, int(std::ceil((box.hi.x - c.lo.x) / texel)) + 2 * kPadding + 1);
            int j0 = std::max(0, int(std::floor((box.lo.y - c.lo.y) / texel)) - 1);
            int j1 =
                std::min(c.h - 1, int(std::ceil((box.hi.y - c.lo.y) / texel)) + 2 * kPadding + 1);
            Vec2 centroid;
            for (const Vec2& p : poly)
                centroid = {centroid.x + p.x / poly.size(), centroid.y + p.y / poly.size()};
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    Vec2 q{c.lo.x + (i - kPadding) * texel, c.lo.y + (j - kPadding) * texel};
                    size_t at = size_t(c.y + j) * size + (c.x + i);
                    TexelSample& s = map.samples[at];
                    if (Inside(q, poly)) {
                        best[at] = 0;
                        s.position = basis.Point(q);
                        s.used = s.covered = true;
                        continue;
                    }
                    Vec2 nearest = poly[0];
                    double d2 = 1e300;
                    for (size_t k = 0; k < poly.size(); ++k) {
                        Vec2 n = NearestOnSegment(q, poly[k], poly[(k + 1) % poly.size()]);
                        double e = (n.x - q.x) * (n.x - q.x) + (n.y - q.y) * (n.y - q.y);
                        if (e < d2)
                            d2 = e, nearest = n;
                    }
                    // Uncovered texels borrow from the nearest polygon within this distance, so
                    // filtering at an edge has a border to read. Farther ones stay unused.
                    double reach = (kPadding + 1.5) * texel;
                    if (d2 < best[at] && d2 <= reach * reach) {
                        best[at] = d2;
                        // A hair inside the polygon, so the sample sees what the polygon sees.
                        Vec2 in = Lerp(nearest, centroid, 1e-3);
                        s.position = basis.Point(in);
                        s.used = true;
                    }
                }
        }
    }
    std::vector<const Chart*> chartOf(list.polygons.size());
    for (const Chart& c : charts)
        for (size_t i : c.polygons)
            chartOf[i] = &c;
    for (size_t i = 0; i < list.polygons.size(); ++i) {
        const Chart* chart = chartOf[i];
        Polygon& p = list.polygons[i];
        // Runs over the whole vertex array, while the outline above took just the first
        // RingSize(p) entries.
        for (size_t k = 0; k < p.v.size(); ++k) {
            const Vec2 q = basis.Project(p.v[k].position);
            // The 0.5 aims at texel centres. With size 32, chart x 8, texel size 0.5 and q.x 1.5
            // past lo.x, the result is (8 + kPadding + 0.5 + 3) / 32, the centre of column 11 +
            // kPadding, whose sample point has that same q.x.
            p.v[k].uv1 = {(chart->x + kPadding + 0.5 + (q.x - chart->lo.x) / texel) / size,
                          (chart->y + kPadding + 0.5 + (q.y - chart->lo.y) / texel) / size};
        }
    }
    if (stats) {
        stats->lightmaps++;
        stats->charts += charts.size();
        stats->texelsAllocated += size_t(size) * size;
        for (const TexelSample& s : map.samples) {
            stats->texelsUsed += s.used;
            stats->texelsCovered += s.covered;
        }
    }
}

} // namespace

std::vector<ListLightmap> LayOutLightmaps(BspTree& tree, const LightmapOptions& options,
                                          LightmapStats* stats) {
    std::vector<ListLightmap> maps;
    ForEachNode(*tree.root, [&](BspBuildNode& node, size_t) {
        for (int side = 0; side < 2; ++side) {
            BspList& list = side == 0 ? node.front : node.back;
            if (list.polygons.empty())
                continue;
            // Taken before the map is added, so it is the index of this list's own entry in the
            // returned vector. Empty lists keep the value they had.
            list.lightmap = static_cast<int>(maps.size());
            maps.emplace_back();
            LayOutList(list, node.plane, side == 0, options, maps.back(), stats);
        }
    });
    return maps;
}

} // namespace kelvarn::scenec
