// RowCoverage against the plain solve with one division per edge and row, over edges through
// points at and near a rectangle's corners and pixel centres and far out at the snapping limit.
#include "platform/d3d8/software/sw_coverage.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvarn::sw {
namespace {

struct Edge {
    int64_t a, b, c;
};

struct Rect {
    int x0, x1, y0, y1; // inclusive
};

int64_t floorDiv(int64_t n, int64_t d) {
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The covered columns of row y, or false when the row is empty.
bool solveRow(const Edge e[3], const Rect& r, int y, int64_t& lo, int64_t& hi) {
    lo = r.x0;
    hi = r.x1;
    for (int k = 0; k < 3; ++k) {
        int64_t A = e[k].a * kSubpixel, rest = e[k].b * kSubpixel * y + e[k].c;
        if (A > 0) {
            lo = std::max(lo, -floorDiv(rest, A));
        } else if (A < 0) {
            hi = std::min(hi, floorDiv(rest, -A));
        } else if (rest < 0) {
            return false;
        }
    }
    return lo <= hi;
}

// Compares every row; returns false after the first difference.
bool sameRows(const Edge e[3], const Rect& r) {
    int64_t a[3] = {e[0].a, e[1].a, e[2].a}, b[3] = {e[0].b, e[1].b, e[2].b},
            c[3] = {e[0].c, e[1].c, e[2].c};
    RowCoverage rows(a, b, c, r.x0, r.x1, r.y0, r.y1);
    bool missed = rows.missed(), whole = rows.whole();
    for (int y = r.y0; y <= r.y1; ++y) {
        int64_t lo, hi, wantLo, wantHi;
        bool want = solveRow(e, r, y, wantLo, wantHi);
        if (missed || whole) {
            lo = missed ? 1 : r.x0;
            hi = missed ? 0 : r.x1;
        } else {
            rows.next(lo, hi);
        }
        bool got = lo <= hi;
        EXPECT_EQ(got, want) << "row " << y;
        if (got && want) {
            EXPECT_EQ(lo, wantLo) << "row " << y;
            EXPECT_EQ(hi, wantHi) << "row " << y;
        }
        if (got != want || (got && (lo != wantLo || hi != wantHi))) {
            return false;
        }
    }
    return true;
}

// Edges through pairs of points in subpixels, both ways round, with and without the fill-rule
// bias, as set-up makes them.
std::vector<Edge> edgesAround(const Rect& r) {
    constexpr int64_t kFar = 1 << 29; // snapping limit
    std::vector<std::pair<int64_t, int64_t>> points;
    for (int64_t x : {r.x0, r.x1, (r.x0 + r.x1) / 2}) {
        for (int64_t y : {r.y0, r.y1, (r.y0 + r.y1 + 1) / 2}) {
            for (int64_t d : {0, 1, -7, 9}) {
                points.push_back({x * kSubpixel + d, y * kSubpixel - d / 2});
            }
        }
    }
    for (auto p : std::vector<std::pair<int64_t, int64_t>>{{kFar, kFar},
                                                           {-kFar, kFar},
                                                           {kFar, -kFar},
                                                           {-kFar, -kFar},
                                                           {kFar, r.y0 * kSubpixel + 3},
                                                           {r.x1 * kSubpixel - 5, -kFar},
                                                           {-kFar, r.y1 * kSubpixel},
                                                           {r.x0 * kSubpixel, kFar}}) {
        points.push_back(p);
    }
    std::vector<Edge> edges;
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = 0; j < points.size(); ++j) {
            auto [x0, y0] = points[i];
            auto [x1, y1] = points[j];
            if (i == j) {
                continue;
            }
            for (int64_t bias : {0, 1}) {
                edges.push_back({y0 - y1, x1 - x0, x0 * y1 - x1 * y0 - bias});
            }
        }
    }
    // Limits of the coefficients themselves, and edges that hold or fail everywhere.
    edges.push_back({1 << 30, -(1 << 30), 0});
    edges.push_back({-(1 << 30), 1, (int64_t)1 << 60});
    edges.push_back({0, 0, 0});
    edges.push_back({0, 0, -1});
    return edges;
}

TEST(RowCoverageTest, MatchesOneDivisionPerRowForEdgesNearAndFar) {
    const Rect rects[] = {
        {0, 63, 0, 63},           // a whole tile
        {8128, 8191, 8128, 8191}, // the last tile of the largest buffer
        {70, 70, 5, 5},           // one pixel
        {130, 190, 77, 77},       // one row
        {640, 640, 0, 1023},      // one column, many rows
        {1000, 1299, 2000, 2299}, // larger than a tile: long stepping
    };
    const Edge holds{0, 0, 0};
    for (const Rect& r : rects) {
        std::vector<Edge> edges = edgesAround(r);
        SCOPED_TRACE(testing::Message()
                     << "rect " << r.x0 << ".." << r.x1 << " x " << r.y0 << ".." << r.y1);
        // Each edge alone, then triples drawn from the table.
        for (const Edge& e : edges) {
            Edge three[3] = {holds, e, holds};
            ASSERT_TRUE(sameRows(three, r)) << e.a << " " << e.b << " " << e.c;
        }
        uint32_t seed = 12345;
        auto pick = [&] {
            seed = seed * 1664525u + 1013904223u;
            return edges[(seed >> 8) % edges.size()];
        };
        int triples = r.y1 - r.y0 > 100 ? 3000 : 20000;
        for (int i = 0; i < triples; ++i) {
            Edge three[3] = {pick(), pick(), pick()};
            ASSERT_TRUE(sameRows(three, r))
                << three[0].a << " " << three[0].b << " " << three[0].c << " / " << three[1].a
                << " " << three[1].b << " " << three[1].c << " / " << three[2].a << " "
                << three[2].b << " " << three[2].c;
        }
    }
}

} // namespace
} // namespace kelvarn::sw
