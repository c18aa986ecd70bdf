// Row coverage of a triangle over a rectangle of pixels, in exact integer arithmetic.
//
// A pixel (x, y) is inside when A * x + B * y + c >= 0 on each of the three edges, where
// A = 16a and B = 16b come from the set-up edge (see TriangleSetup). On row y, with
// r = B * y + c, an edge bounds x from one side: x >= ceil(-r / A) when A > 0, x <= floor(r / -A)
// when A < 0, and an edge with A == 0 empties the row when r < 0.
//
// RowCoverage gives for every row the same range as solving those with one division per edge
// and row, but it divides only when it starts: from one row to the next it steps each edge's
// quotient and remainder by the quotient and remainder of B. Before that it looks at the
// rectangle's corners (an edge function is linear, so its least and greatest values over the
// rectangle lie there): an edge that holds on all of them is dropped, and one that fails on all
// of them means no pixel of the rectangle is inside. An edge with A == 0 keeps a run of rows,
// found with one division.
//
// Limits: |a|, |b| <= 2^31, |c| <= 2^60 and pixel coordinates in [0, 2^16), as set-up gives
// (snapped positions within +-2^29 subpixels, buffers of at most 8192 pixels a side); every
// product and sum then stays far inside 64 bits.
#pragma once

#include "platform/d3d8/software/sw_raster.h"

#include <algorithm>
#include <cstdint>

namespace kelvarn::sw {

// q = floor(n / d) and m = n - q * d (0 <= m < d), for d > 0.
struct FloorQuotient {
    int64_t q, m;
};

inline FloorQuotient floorDivMod(int64_t n, int64_t d) {
    int64_t q = n / d, m = n % d;
    if (m < 0) {
        --q;
        m += d;
    }
    return {q, m};
}

class RowCoverage {
public:
    // Rows y0..y1 and columns x0..x1 (inclusive, not empty) of the triangle with the edges
    // a * 16x + b * 16y + c >= 0. Small enough to live in registers once inlined, which is
    // why the edges sit in fixed slots with constant indices.
    [[gnu::always_inline]] RowCoverage(const int64_t a[3], const int64_t b[3], const int64_t c[3],
                                       int x0, int x1, int y0, int y1)
        : x0_(x0), x1_(x1), y_(y0), first_(y0), last_(y1), whole_(true) {
        int64_t rowStart[3], rowStep[3];
        bool bounds[3]; // the edge bounds the columns of some row
#pragma GCC unroll 3
        for (Edge& edge : edge_) {
            edge = Edge{0, 0, 1, 0, 0, kHolds};
        }
#pragma GCC unroll 3
        for (int e = 0; e < 3; ++e) {
            int64_t A = a[e] * kSubpixel, B = b[e] * kSubpixel;
            // The edge function's least and greatest values over the rectangle's corners.
            int64_t ax0 = A * x0, ax1 = A * x1, by0 = B * y0 + c[e], by1 = B * y1 + c[e];
            int64_t least = std::min(ax0, ax1) + std::min(by0, by1);
            int64_t most = std::max(ax0, ax1) + std::max(by0, by1);
            rowStart[e] = c[e];
            rowStep[e] = B;
            bounds[e] = most >= 0 && least < 0 && A != 0;
            if (most < 0) {
                last_ = first_ - 1;
                return;
            }
            if (least < 0 && A == 0) { // B != 0, or the corners would agree
                if (B > 0) {
                    first_ = std::max<int64_t>(first_, -floorDivMod(c[e], B).q);
                } else {
                    last_ = std::min<int64_t>(last_, floorDivMod(c[e], -B).q);
                }
                whole_ = false;
            } else if (bounds[e]) {
                edge_[e].kind = A > 0 ? kLower : kUpper;
                edge_[e].d = A > 0 ? A : -A;
                whole_ = false;
            }
        }
        if (first_ > last_) {
            return;
        }
        bool stepped = last_ > first_;
#pragma GCC unroll 3
        for (int e = 0; e < 3; ++e) {
            if (!bounds[e]) {
                continue;
            }
            Edge& edge = edge_[e];
            FloorQuotient start = floorDivMod(rowStep[e] * first_ + rowStart[e], edge.d);
            edge.q = start.q;
            edge.m = start.m;
            FloorQuotient step = stepped ? stepOf(rowStep[e], edge.d) : FloorQuotient{0, 0};
            edge.dq = step.q;
            edge.dm = step.m;
        }
    }

    // No pixel of the rectangle is inside.
    bool missed() const {
        return first_ > last_;
    }
    // Every pixel of the rectangle is inside: each row is [x0, x1].
    bool whole() const {
        return whole_ && !missed();
    }

    // The covered columns [lo, hi] of the next row, from y0 on (lo > hi when none).
    [[gnu::always_inline]] void next(int64_t& lo, int64_t& hi) {
        int64_t y = y_++;
        lo = x0_;
        hi = x1_;
        if (y < first_ || y > last_) { // cut by an edge with A == 0
            hi = lo - 1;
            return;
        }
#pragma GCC unroll 3
        for (int e = 0; e < 3; ++e) {
            Edge& edge = edge_[e];
            if (edge.kind == kLower) {
                lo = std::max(lo, -edge.q); // ceil(-r / A)
                edge.step();
            } else if (edge.kind == kUpper) {
                hi = std::min(hi, edge.q);
                edge.step();
            }
        }
    }

private:
    enum Kind : uint8_t {
        kHolds, // on every pixel of the rectangle, or cuts rows only (A == 0)
        kLower, // A > 0: x >= -q
        kUpper, // A < 0: x <= q
    };
    // floor(r / d) on the current row, stepped by r += B.
    struct Edge {
        int64_t q, m, d, dq, dm;
        Kind kind;
        // Without a branch: whether the remainders carry follows the edge's slope, row by
        // row, and would be mispredicted about as often as not.
        void step() {
            m += dm - d;
            int64_t borrow = m >> 63; // -1 when m + dm < d
            m += d & borrow;
            q += dq + 1 + borrow;
        }
    };

    // floorDivMod(B, d) without the division when the edge is steep (|B| <= d), the usual case.
    static FloorQuotient stepOf(int64_t B, int64_t d) {
        if (B >= 0 && B < d) {
            return {0, B};
        }
        if (B < 0 && B >= -d) {
            return {-1, B + d};
        }
        return floorDivMod(B, d);
    }

    int64_t x0_, x1_;
    int64_t y_;            // the row next() gives
    int64_t first_, last_; // the rows that edges with A == 0 leave; the others are empty
    Edge edge_[3];
    bool whole_; // no edge cuts into the rectangle
};

} // namespace kelvarn::sw
