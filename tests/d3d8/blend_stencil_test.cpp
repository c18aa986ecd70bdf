// Alpha blending, the alpha test and the stencil buffer.
#include "tests/d3d8/d3d8_test_util.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvarn::test {
namespace {

using BlendTest = DeviceTest;

// Source (r 200, g 100, b 40, a 96) over destination (r 60, g 120, b 240); the back buffer has
// no alpha, so destination alpha reads as 1.
TEST_F(BlendTest, BlendFactors) {
    const double S[4] = {200 / 255., 100 / 255., 40 / 255., 96 / 255.};
    const double Dst[3] = {60 / 255., 120 / 255., 240 / 255.};
    auto factor = [&](DWORD f, int c, bool src) -> double {
        double As = S[3], Ad = 1.0;
        switch (f) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 1;
        case D3DBLEND_SRCCOLOR:
            return S[c];
        case D3DBLEND_INVSRCCOLOR:
            return 1 - S[c];
        case D3DBLEND_SRCALPHA:
            return As;
        case D3DBLEND_INVSRCALPHA:
            return 1 - As;
        case D3DBLEND_DESTALPHA:
            return Ad;
        case D3DBLEND_INVDESTALPHA:
            return 1 - Ad;
        case D3DBLEND_DESTCOLOR:
            return Dst[c];
        case D3DBLEND_INVDESTCOLOR:
            return 1 - Dst[c];
        case D3DBLEND_SRCALPHASAT:
            return std::min(As, 1 - Ad);
        case D3DBLEND_BOTHSRCALPHA:
            return src ? As : 1 - As;
        case D3DBLEND_BOTHINVSRCALPHA:
            return src ? 1 - As : As;
        }
        return 0;
    };
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    for (DWORD sf = D3DBLEND_ZERO; sf <= D3DBLEND_BOTHINVSRCALPHA; ++sf) {
        for (DWORD df : {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCALPHA,
                         D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR}) {
            // As the source factor, BOTH* sets the destination's too, whatever DESTBLEND says.
            DWORD d = sf >= D3DBLEND_BOTHSRCALPHA ? sf : df;
            dev->SetRenderState(D3DRS_SRCBLEND, sf);
            dev->SetRenderState(D3DRS_DESTBLEND, df);
            clear(0x003c78f0);
            rect(0, 0, 8, 8, 0x60c86428);
            uint32_t p = pixel(2, 2);
            for (int c = 0; c < 3; ++c) {
                double expect = S[c] * factor(sf, c, true) + Dst[c] * factor(d, c, false);
                int shift = 16 - 8 * c;
                EXPECT_NEAR((p >> shift) & 0xff, 255 * std::min(1.0, expect), 1.01)
                    << "src " << sf << " dst " << d << " channel " << c;
            }
        }
    }
}

TEST_F(BlendTest, AlphaTestFunctions) {
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
    struct Case {
        DWORD func;
        bool below, equal, above;
    } cases[] = {{D3DCMP_LESS, true, false, false},
                 {D3DCMP_EQUAL, false, true, false},
                 {D3DCMP_GREATEREQUAL, false, true, true},
                 {D3DCMP_NEVER, false, false, false},
                 {D3DCMP_ALWAYS, true, true, true}};
    for (const Case& c : cases) {
        dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        clear();
        rect(0, 0, 4, 4, 0x7fffffff);
        rect(4, 0, 8, 4, 0x80ffffff);
        rect(8, 0, 12, 4, 0x81ffffff);
        EXPECT_EQ(pixel(1, 1) != 0, c.below) << c.func;
        EXPECT_EQ(pixel(5, 1) != 0, c.equal) << c.func;
        EXPECT_EQ(pixel(9, 1) != 0, c.above) << c.func;
    }
    // A pixel that fails the alpha test leaves the depth buffer alone.
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    clear();
    rect(0, 0, 8, 8, 0x10ff0000, 0.1f); // rejected
    rect(0, 0, 8, 8, 0xff00ff00, 0.5f); // still passes the depth test
    EXPECT_EQ(pixel(2, 2), 0x00ff00u);
}

class StencilTest : public DeviceTest {
protected:
    // The stencil value at a pixel, probed by drawing with EQUAL against each candidate.
    int stencilAt(int x, int y) {
        const D3DRENDERSTATETYPE touched[] = {
            D3DRS_STENCILENABLE, D3DRS_STENCILFUNC,  D3DRS_STENCILREF, D3DRS_STENCILPASS,
            D3DRS_STENCILFAIL,   D3DRS_STENCILZFAIL, D3DRS_ZENABLE,    D3DRS_STENCILMASK};
        DWORD saved[8];
        for (int i = 0; i < 8; ++i) {
            dev->GetRenderState(touched[i], &saved[i]);
        }
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        dev->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        dev->SetRenderState(D3DRS_STENCILMASK, 0xff);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        int found = -1;
        for (int s = 0; s < 256 && found < 0; ++s) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
            dev->SetRenderState(D3DRS_STENCILREF, (DWORD)s);
            rect((float)x, (float)y, x + 1.f, y + 1.f, 0xffffffff);
            if (pixel(x, y)) {
                found = s;
            }
        }
        for (int i = 0; i < 8; ++i) {
            dev->SetRenderState(touched[i], saved[i]);
        }
        return found;
    }
};

// The mirror pattern: mark with INCR where the mirror is drawn (depth writes off), then draw
// only where the stencil equals 1.
TEST_F(StencilTest, MarkingAndEqualityTest) {
    clear(0, 1.f, 0);
    dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    rect(4, 4, 12, 12, 0xff202020);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    dev->SetRenderState(D3DRS_STENCILREF, 1);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    rect(0, 0, 16, 16, 0xffff0000);
    EXPECT_EQ(pixel(3, 8), 0u);
    EXPECT_EQ(pixel(4, 8), 0xff0000u);
    EXPECT_EQ(pixel(11, 11), 0xff0000u);
    EXPECT_EQ(pixel(12, 8), 0u);
    // A stencil-only clear removes the mark and keeps the picture.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.f, 0), D3D_OK);
    EXPECT_EQ(pixel(8, 8), 0xff0000u);
    EXPECT_EQ(stencilAt(8, 8), 0);
}

// Tiles that know their stencil values are all 0 skip draws whose test fails on 0; each way a
// tile's values stop or start being all 0 must be seen. Two 64 x 64 tiles side by side.
// The probe is drawn both pretransformed and through the transforms: a transformed draw over
// tiles whose stencil values are all 0 is dropped before its vertices are lit, so the marks and
// clears must be known the same way when the draw is binned.
TEST_F(StencilTest, EqualityTestAcrossTilesAfterMarksAndClears) {
    open(128, 64);
    bool transformed = false;
    // The probe covers the columns [from, to) of the screen.
    auto markedRed = [&](int x, int y, float from = 0.f, float to = 128.f) {
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        dev->SetRenderState(D3DRS_STENCILREF, 1);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
        if (!transformed) {
            rect(from, 0, to, 64, 0xffff0000);
        } else {
            // Identity transforms: clip space is the screen, (-1, 1) its top-left corner.
            struct V {
                float x, y, z;
                DWORD c;
            } v[4] = {{from / 64 - 1, 1, .5f, 0xffff0000},
                      {to / 64 - 1, 1, .5f, 0xffff0000},
                      {from / 64 - 1, -1, .5f, 0xffff0000},
                      {to / 64 - 1, -1, .5f, 0xffff0000}};
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
        }
        return pixel(x, y) == 0xff0000u;
    };
    for (bool t : {false, true}) {
        transformed = t;
        SCOPED_TRACE(t ? "transformed" : "pretransformed");
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        clear(0, 1.f, 0);
        ASSERT_EQ(ResetDeviceCounters(dev), D3D_OK);
        EXPECT_FALSE(markedRed(10, 10));
        if (t) {
            DeviceCounters n;
            ASSERT_EQ(GetDeviceCounters(dev, &n), D3D_OK);
            EXPECT_EQ(n.trianglesCulled, 2u) << "the draw over unmarked tiles is dropped";
        }
        // A mark drawn in the left tile.
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        dev->SetRenderState(D3DRS_STENCILREF, 1);
        rect(8, 8, 24, 24, 0xff202020);
        EXPECT_TRUE(markedRed(10, 10));
        EXPECT_FALSE(markedRed(70, 10));
        // A partial clear to 0 leaves the rest of the mark.
        ASSERT_EQ(dev->Clear(1, std::array<D3DRECT, 1>{{{8, 8, 16, 24}}}.data(), D3DCLEAR_STENCIL,
                             0, 1.f, 0),
                  D3D_OK);
        EXPECT_FALSE(markedRed(10, 10));
        EXPECT_TRUE(markedRed(20, 10));
        // A clear to 1 over part of the right tile marks it; a full clear to 0 removes every
        // mark.
        ASSERT_EQ(dev->Clear(1, std::array<D3DRECT, 1>{{{64, 0, 80, 16}}}.data(), D3DCLEAR_STENCIL,
                             0, 1.f, 1),
                  D3D_OK);
        EXPECT_TRUE(markedRed(70, 10));
        EXPECT_FALSE(markedRed(90, 10));
        clear(0, 1.f, 0);
        EXPECT_FALSE(markedRed(20, 10));
        EXPECT_FALSE(markedRed(70, 10));
        // Known tile by tile: a clear to 1 in the right tile marks it for a probe over it alone.
        ASSERT_EQ(dev->Clear(1, std::array<D3DRECT, 1>{{{64, 0, 80, 16}}}.data(), D3DCLEAR_STENCIL,
                             0, 1.f, 1),
                  D3D_OK);
        EXPECT_TRUE(markedRed(70, 10, 66.f, 126.f));
        EXPECT_FALSE(markedRed(20, 10, 2.f, 62.f));

        // A mark drawn through a perspective (w = z) with one vertex behind the eye: clipped at
        // the near plane (z = 0.5), it reaches well into the right tile, where neither vertex in
        // front of the eye (both at x 12.8) lies.
        clear(0, 1.f, 0);
        D3DMATRIX perspective = identityMatrix();
        perspective._33 = 1.f;
        perspective._34 = 1.f;
        perspective._43 = -.5f;
        perspective._44 = 0.f;
        dev->SetTransform(D3DTS_PROJECTION, &perspective);
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        dev->SetRenderState(D3DRS_STENCILREF, 1);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        struct V {
            float x, y, z;
            DWORD c;
        } mark[3] = {{-.8f, .6f, 1.f, 0xff202020},
                     {-.8f, -.6f, 1.f, 0xff202020},
                     {3.f, 0.f, -1.f, 0xff202020}};
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, mark, sizeof(V)), D3D_OK);
        D3DMATRIX identity = identityMatrix();
        dev->SetTransform(D3DTS_PROJECTION, &identity);
        EXPECT_TRUE(markedRed(70, 32, 66.f, 126.f));
        EXPECT_FALSE(markedRed(100, 32, 66.f, 126.f));
    }
}

TEST_F(StencilTest, OperationsReferenceAndMasks) {
    struct Case {
        const char* name;
        DWORD op;
        DWORD start, ref, writeMask, expected;
    } cases[] = {
        {"keep", D3DSTENCILOP_KEEP, 5, 9, 0xff, 5},
        {"zero", D3DSTENCILOP_ZERO, 5, 9, 0xff, 0},
        {"replace", D3DSTENCILOP_REPLACE, 5, 9, 0xff, 9},
        {"incrsat at top", D3DSTENCILOP_INCRSAT, 255, 0, 0xff, 255},
        {"incr wraps", D3DSTENCILOP_INCR, 255, 0, 0xff, 0},
        {"incr", D3DSTENCILOP_INCR, 5, 0, 0xff, 6},
        {"decrsat at bottom", D3DSTENCILOP_DECRSAT, 0, 0, 0xff, 0},
        {"decr wraps", D3DSTENCILOP_DECR, 0, 0, 0xff, 255},
        {"invert", D3DSTENCILOP_INVERT, 0x0f, 0, 0xff, 0xf0},
        {"write mask", D3DSTENCILOP_REPLACE, 0x05, 0xfa, 0x0f, 0x0a},
    };
    for (const Case& c : cases) {
        clear(0, 1.f, c.start);
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        dev->SetRenderState(D3DRS_STENCILPASS, c.op);
        dev->SetRenderState(D3DRS_STENCILREF, c.ref);
        dev->SetRenderState(D3DRS_STENCILWRITEMASK, c.writeMask);
        rect(0, 0, 4, 4, 0xffffffff);
        dev->SetRenderState(D3DRS_STENCILWRITEMASK, 0xff);
        EXPECT_EQ(stencilAt(1, 1), (int)c.expected) << c.name;
        EXPECT_EQ(stencilAt(8, 8), (int)c.start) << c.name << " outside";
    }
}

TEST_F(StencilTest, FailAndDepthFailOperationsAndReadMask) {
    // Stencil 3 everywhere; the test (ref & mask) == (stencil & mask) with mask 0x01 passes for
    // ref 1; the depth test fails on the right half.
    clear(0, 1.f, 3);
    dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    rect(8, 0, 16, 16, 0xff000000, 0.1f); // depth 0.1 on the right half
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILMASK, 0x01);
    dev->SetRenderState(D3DRS_STENCILREF, 1);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    dev->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_ZERO);
    dev->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
    rect(0, 0, 16, 8, 0xffffffff, 0.5f);
    EXPECT_EQ(stencilAt(2, 2), 4);  // passed both
    EXPECT_EQ(stencilAt(12, 2), 0); // passed stencil, failed depth
    dev->SetRenderState(D3DRS_STENCILREF, 0);
    dev->SetRenderState(D3DRS_STENCILMASK, 0xff);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILREF, 7);
    rect(0, 8, 8, 16, 0xffffffff, 0.5f); // stencil 3 != 7: fails, REPLACE writes 7
    EXPECT_EQ(stencilAt(2, 12), 7);
}

} // namespace
} // namespace kelvarn::test
