// Pixels that a later draw paints over are not shaded: what shows must be what drawing every
// pixel in order gives, whatever comes between the draws.
#include "tests/d3d8/d3d8_test_util.h"

#include <functional>

namespace kelvarn::test {
namespace {

// Runs small sequences of draws and clears on one Direct3D 8 device and checks chosen pixels of
// the finished picture. The helpers set render states or clear the stencil, and those states stay
// set until something changes them, even into the next case. Each case therefore sets up its state
// through paint() or paintInMark() before its first draw. Between two overlapping paints a case
// puts something that reads or changes colour, depth or stencil, so skipping work of the first
// paint wrongly would alter a probed pixel.
struct OverwriteTest : DeviceTest {
    // Colour and depth written wherever it covers: the world's state.
    void paint() {
        // The test is made to pass rather than turned off, because Direct3D writes no depth while
        // ZENABLE is false.
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    }
    // The same inside the stencil mark of value 1.
    void paintInMark() {
        // Must come first: paint() switches the stencil test off again.
        paint();
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        // Earlier steps may have left INCR here, which would move the mark off 1 as soon as
        // something was drawn in it.
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        dev->SetRenderState(D3DRS_STENCILREF, 1);
    }
    void clearStencil(LONG x0, LONG x1, DWORD value) {
        D3DRECT r{x0, 0, x1, 16};
        dev->Clear(1, &r, D3DCLEAR_STENCIL, 0, 1.f, value);
    }
    // Changes the blending only, so the depth and stencil states of the preceding paint() still
    // apply.
    void add() {
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
};

TEST_F(OverwriteTest, WhatShowsIsWhatDrawingInOrderGives) {
    struct Probe {
        int x, y;
        // Plain RGB with the top byte zero, since the pixel read back is masked to 24 bits before
        // the comparison.
        uint32_t color;
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Probe> probes;
    } cases[] = {
        {"a later paint hides an earlier one, to the pixel",
         [&] {
             paint();
             rect(0, 0, 16, 16, 0xffff0000);
             rect(0, 0, 7, 16, 0xff00ff00); // all but the last pixel of a span
         },
         {{0, 0, 0x00ff00}, {6, 5, 0x00ff00}, {7, 5, 0xff0000}, {15, 15, 0xff0000}}},
        {"a blend between the paints adds to the first",
         [&] {
             paint();
             rect(0, 0, 16, 16, 0xffff0000);
             add();
             // Red plus 0x40 of blue gives 0xff0040; the two paints below miss the top left
             // quarter, so the sum still shows at (2, 2).
             rect(0, 0, 8, 16, 0xff000040);
             paint();
             rect(8, 0, 16, 16, 0xff00ff00);
             rect(0, 8, 16, 16, 0xff00ff00);
         },
         {{2, 2, 0xff0040}, {12, 2, 0x00ff00}, {2, 12, 0x00ff00}}},
        {"a depth test between the paints reads the first one's depth",
         [&] {
             paint();
             rect(0, 0, 8, 16, 0xffff0000, 0.2f);
             // Marks the stencil where the first paint's depth makes it fail.
             dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
             dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
             dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
             dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR);
             // On the left 0.5 fails against 0.2 and the stencil goes from 0 to 1; on the right it
             // passes and the stencil stays 0. Without the first paint's depth there would be no
             // mark, and (2, 2) would end green instead of blue.
             rect(0, 0, 16, 16, 0xffffffff, 0.5f);
             paint();
             rect(0, 0, 16, 16, 0xff00ff00, 0.9f);
             paintInMark();
             // The draw below cannot fail its depth test, so this matters only to later cases,
             // which inherit the state.
             dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
             rect(0, 0, 16, 16, 0xff0000ff);
         },
         {{2, 2, 0x0000ff}, {12, 2, 0x00ff00}}},
        {"a clear of the colour alone keeps the depth of the paint before it",
         [&] {
             paint();
             rect(0, 0, 16, 16, 0xffff0000, 0.2f);
             dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000ff, 1.f, 0);
             dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
             rect(0, 0, 16, 16, 0xffffffff, 0.5f); // fails against 0.2
         },
         {{4, 4, 0x0000ff}, {15, 15, 0x0000ff}}},
        {"a painted stencil mark outlives the paint over it",
         [&] {
             paint();
             dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
             dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
             dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
             // Raises the stencil from 0 to 1 in columns 0 to 7, a result that must survive
             // although the next paint hides this red completely.
             rect(0, 0, 8, 16, 0xffff0000);
             paint();
             rect(0, 0, 16, 16, 0xff00ff00);
             paintInMark();
             rect(0, 0, 16, 16, 0xff0000ff);
         },
         {{2, 2, 0x0000ff}, {12, 2, 0x00ff00}}},
        {"a clear of colour and depth hides the paint before it",
         [&] {
             paint();
             rect(0, 0, 16, 16, 0xffff0000, 0.2f);
             dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000000ff, 1.f, 0);
             dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
             // Passes because the clear put the depth back to 1; against the old 0.2 it would fail
             // and leave blue.
             rect(0, 0, 16, 16, 0xffffffff, 0.5f);
         },
         {{4, 4, 0xffffff}}},
        {"inside a stencil mark, a later paint hides an earlier one and nothing outside",
         [&] {
             paint();
             rect(0, 0, 16, 16, 0xff0000ff);
             clearStencil(0, 8, 1);
             paintInMark();
             rect(0, 0, 16, 16, 0xffff0000);
             rect(0, 0, 7, 16, 0xff00ff00);
         },
         {{6, 5, 0x00ff00}, {7, 5, 0xff0000}, {12, 5, 0x0000ff}}},
        {"a stencil draw between paints inside a mark changes where the second passes",
         [&] {
             clearStencil(0, 16, 1);
             paintInMark();
             rect(0, 0, 16, 16, 0xffff0000);
             dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
             dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
             dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
             dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE); // the colour stays
             // Takes the stencil from 1 to 2 in the right half, so the green paint, which needs 1,
             // leaves the red there.
             rect(8, 0, 16, 16, 0xffffffff);
             paintInMark();
             rect(0, 0, 16, 16, 0xff00ff00);
         },
         {{2, 2, 0x00ff00}, {12, 2, 0xff0000}}},
        {"a stencil clear between paints inside a mark changes where the second passes",
         [&] {
             clearStencil(0, 16, 1);
             paintInMark();
             rect(0, 0, 16, 16, 0xffff0000);
             // Touches no render state, so the next rectangle still tests for 1 and is turned away
             // where the stencil is now 2.
             clearStencil(8, 16, 2);
             rect(0, 0, 16, 16, 0xff00ff00);
         },
         {{2, 2, 0x00ff00}, {12, 2, 0xff0000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases count on starting with stencil 0, as their INCR steps must arrive at exactly 1.
        clear();
        c.draw();
        auto px = read();
        for (const Probe& p : c.probes) {
            EXPECT_EQ(px[p.y * 16 + p.x] & 0xffffff, p.color) << p.x << "," << p.y;
        }
    }
}

} // namespace
} // namespace kelvarn::test
